// Files written and read whole: a scratch file of the writer's own renamed
// into place, the one whole-file reader, and the key by which two spellings
// of a name are compared.
#include "wave/file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "wave/file_platform.h"

namespace {

// Scratch files made by this process so far: with the process's id, a part
// of a scratch name that no other writer on this system can have.
std::atomic<std::uint64_t> scratch_count{0};

// Bits that a writer on another system (a network folder) will not pick too.
std::uint32_t random_bits()
{
    try {
        return std::random_device{}();
    } catch (...) {
        // No source of randomness: the clock's nanoseconds stand in.
        return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}

std::string hex(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

std::string name_key(const std::string &path)
{
    std::string key, part;
    const auto flush = [&] {
        if (!part.empty() && part != ".")
            key += "/" + part;
        part.clear();
    };
    for (const char c : path) {
        if (const char n = sys_name_char(c); n == '/')
            flush();
        else
            part += n;
    }
    flush();
    return (!path.empty() && sys_name_char(path[0]) == '/' ? "/" : "") + key;
}

std::string scratch_name(const std::string &target)
{
    return target + "." + hex(sys_process_id()) + "-" + hex(++scratch_count) + "-" + hex(random_bits()) +
           ".tmp";
}

Report write_whole(const std::string &target, bool replace,
                   const std::function<Report(File &)> &write, int mode)
{
    // A name of its own, made exclusively: a name that is taken (a scratch
    // file of a writer that died, or a collision of the random part) is left
    // to whoever has it, and another is made.
    std::string scratch;
    Result<File> made;
    for (int tries = 0; tries < scratch_tries; ++tries) {
        scratch = scratch_name(target);
        made = create_file(scratch, mode);
        if (made || made.report.code != Code::file_failed || made.report.error != EEXIST)
            break;
    }
    if (!made)
        return made.report;
    Report own = write(made.value);
    Report r = made.value.finish(scratch);
    if (own)
        r = std::move(own);
    if (!r)
        r = rename_file(scratch, target, replace);
    // Only this writer's own scratch file is ever removed, and only by it.
    if (r)
        remove_file(scratch);
    return r;
}

Result<Block> read_whole_file(const std::string &path, Links links)
{
    Result<Block> w;
    Result<File> o = open_file(path, "rb", links);
    if (!o) {
        w.report = std::move(o.report);
        return w;
    }
    File &f = o.value;
    std::int64_t length = 0;
    if (!f.length(&length)) {
        w.report = f.first_failure(path);
        return w;
    }
    if (length > max_file_bytes) {
        w.report = report(Code::file_too_large, path);
        return w;
    }
    // Not zeroed: the read fills every byte.
    const auto bytes = static_cast<std::size_t>(length);
    w.value.data.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (!w.value.data) {
        w.report = report(Code::no_memory_file, path);
        return w;
    }
    w.value.size = bytes;
    if (!f.read(w.value.data.get(), bytes)) {
        w.value = Block{};
        w.report = f.first_failure(path);
    }
    return w; // read-only: the quiet close loses nothing
}
