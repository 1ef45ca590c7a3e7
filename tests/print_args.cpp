// print_args: writes the words of its command line after its own name, as the
// C runtime on Windows splits them, one a line in UTF-8, into the file that
// the environment variable SEGMIX_WORDS names. The notes tests hold their
// Windows rules against the runtime's through it. Exit status 2 when the file
// cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

extern "C" int wmain(int argc, wchar_t **argv)
{
    const wchar_t *name = _wgetenv(L"SEGMIX_WORDS");
    std::FILE *f = name ? _wfopen(name, L"wb") : nullptr;
    if (!f)
        return 2;
    for (int i = 1; i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), n, nullptr, nullptr);
        std::fprintf(f, "%s\n", word.c_str());
    }
    return std::fclose(f) == 0 ? 0 : 2;
}
