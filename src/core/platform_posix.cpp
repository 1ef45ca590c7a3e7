// The platform's primitives on POSIX systems: names are bytes, passed on as
// they are, and a terminal ends its input at Ctrl-D.
#include "core/platform.h"

#include <unistd.h>

#include "core/notes.h"

const Quoting native_quoting = Quoting::posix;

Code terminal_hint()
{
    return Code::batch_hint_terminal;
}

bool is_terminal(std::FILE *f)
{
    return isatty(fileno(f)) != 0;
}

std::string shown_text(std::FILE *, const std::string &utf8)
{
    return utf8;
}

std::string utf8_of_ansi(const std::string &text)
{
    return text;
}

// fwrite hands a stream without a buffer (standard error) the whole text in
// one write.
void write_text(std::FILE *stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}
