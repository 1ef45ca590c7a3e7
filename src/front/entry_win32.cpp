// A tool's entry on Windows. The char argv there is in the ANSI code page,
// with '?' for whatever it lacks, so the tools start at wmain (linked with
// -municode): the C runtime splits the wide command line, and every word is
// made UTF-8. Splitting it with the system's CommandLineToArgvW instead would
// load shell32, and with it user32 and gdi32, into every note's process.
#include <string>
#include <vector>

#include "front/entry.h"
#include "core/platform_win32.h"
#include "win32.h"

extern "C" int wmain(int argc, wchar_t **argv)
{
    std::vector<std::string> words;
    words.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        words.push_back(narrow_of(argv[i], CP_UTF8));
    std::vector<const char *> pointers;
    for (const std::string &w : words)
        pointers.push_back(w.c_str());
    pointers.push_back(nullptr);
    return tool_main(argc, pointers.data());
}
