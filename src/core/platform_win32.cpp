// The platform's primitives on Windows: code pages, the console, and the
// command line's rules as the C runtime splits it.
#include "core/platform.h"
#include "core/platform_win32.h"

#include <io.h>

#include <algorithm>

#include "core/notes.h"
#include "win32.h"

const Quoting native_quoting = Quoting::windows;

Code terminal_hint()
{
    return Code::batch_hint_keyboard;
}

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

bool is_terminal(std::FILE *f)
{
    return _isatty(_fileno(f)) != 0;
}

static bool is_console(std::FILE *f)
{
    DWORD mode = 0;
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::string shown_text(std::FILE *out, const std::string &utf8)
{
    const UINT code_page = is_console(out) ? GetConsoleOutputCP() : GetACP();
    return narrow_of(wide_of(utf8, CP_UTF8), code_page);
}

std::string utf8_of_ansi(const std::string &text)
{
    return narrow_of(wide_of(text, CP_ACP), CP_UTF8);
}

// The runtime gives a stream on a character device (a console, NUL) no
// buffer, and its fwrite then writes every byte with a call of its own. Such
// a stream gets the text straight through its descriptor, which makes the
// same line ends (CR LF in text mode) in one write, after whatever the stream
// still holds.
void write_text(std::FILE *stream, std::string_view text)
{
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd)) {
        std::fwrite(text.data(), 1, text.size(), stream);
        return;
    }
    std::fflush(stream);
    while (!text.empty()) {
        const int n = _write(fd, text.data(), static_cast<unsigned>(text.size()));
        if (n <= 0)
            return;
        // The count of the text's own bytes, without the CRs put in.
        text.remove_prefix(std::min(static_cast<std::size_t>(n), text.size()));
    }
}
