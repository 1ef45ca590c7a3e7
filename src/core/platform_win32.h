// Windows' own: text between a code page and UTF-16, for the files that call
// the wide API (platform_win32.cpp, entry_win32.cpp, the Windows tests).
#pragma once

#include <string>

std::wstring wide_of(const std::string &text, unsigned code_page);
std::string narrow_of(const std::wstring &wide, unsigned code_page);
