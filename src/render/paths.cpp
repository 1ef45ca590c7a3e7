// Which build of the common case's loops this process runs, chosen once from
// what the CPU has and what SEGMIX_CPU allows. This unit is compiled for the
// baseline, as everything is but the wide units themselves: it must run on
// any CPU to find out what that CPU can run.
#include <array>
#include <cstdlib>
#include <cstring>

#include "render/paths.h"

namespace {

constexpr std::array<Path, 2> every_path = {Path::baseline, Path::avx2};

bool cpu_runs(Path p)
{
#if defined(SEGMIX_WIDE_PATHS)
    // Both GCC's and clang's checks also ask the system whether it saves the
    // wide registers, so a CPU whose system does not is told no.
    __builtin_cpu_init();
    switch (p) {
    case Path::baseline:
        return true;
    case Path::avx2:
        return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return p == Path::baseline;
#endif
}

// The widest path SEGMIX_CPU allows; any other value, or none, allows all.
Path widest_allowed()
{
    const char *wanted = std::getenv("SEGMIX_CPU");
    for (const Path p : every_path)
        if (wanted != nullptr && std::strcmp(wanted, path_name(p)) == 0)
            return p;
    return every_path.back();
}

struct Supported {
    std::array<Path, every_path.size()> paths{};
    std::size_t count = 0;
};

// Read once: a program never changes path half way.
const Supported &supported()
{
    static const Supported found = [] {
        Supported s;
        const Path widest = widest_allowed();
        for (const Path p : every_path)
            if (p <= widest && cpu_runs(p))
                s.paths[s.count++] = p;
        return s;
    }();
    return found;
}

} // namespace

const char *path_name(Path p)
{
    switch (p) {
    case Path::baseline:
        return "baseline";
    case Path::avx2:
        return "avx2";
    }
    return "?";
}

std::span<const Path> supported_paths()
{
    const Supported &s = supported();
    return {s.paths.data(), s.count};
}

Path render_path()
{
    return supported_paths().back();
}

const PathCode &path_code(Path p)
{
#if defined(SEGMIX_WIDE_PATHS)
    if (p == Path::avx2)
        return avx2_code;
#endif
    (void)p;
    return baseline_code;
}
