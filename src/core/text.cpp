#include "core/text.h"

#include "utf8.h"

#ifdef _WIN32
#include <io.h>
#include "win32.h"
#endif

#ifdef _WIN32
std::wstring wide_of(const std::string &text, unsigned code_page)
{
    const int n = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow_of(const std::wstring &wide, unsigned code_page)
{
    const int n = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                            nullptr, nullptr);
    return text;
}

static bool is_console(std::FILE *f)
{
    DWORD mode = 0;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::string shown_name(std::FILE *out, const std::string &name)
{
    const UINT code_page = is_console(out) ? GetConsoleOutputCP() : GetACP();
    return narrow_of(wide_of(name, CP_UTF8), code_page);
}

void line_to_utf8(std::string *line)
{
    if (!is_utf8(*line))
        *line = narrow_of(wide_of(*line, CP_ACP), CP_UTF8);
}
#else
std::string shown_name(std::FILE *, const std::string &name)
{
    return name;
}

void line_to_utf8(std::string *)
{
}
#endif
