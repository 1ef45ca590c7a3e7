/*
 * Sends text to a Sink one line per call of put and splits many-line text into those calls. The
 * two stream sinks' put writes each line plus '\n' with one write_text. format measures printf's
 * output first, then writes it.
 */
#include "core/sink.h"

#include <cstdarg>

void Sink::line(std::string_view text) const
{
    if (!put)
        return;
    const std::string whole(text); // put is promised a NUL after the line
    put(context, whole.c_str(), whole.size());
}

void Sink::lines(std::string_view text) const
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        // A last line with no '\n' is still sent, and end + 1 skips each newline: "a\n\nb" gives
        // "a", "" and "b".
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

void Sink::flush() const
{
    if (stream)
        std::fflush(stream);
}

namespace {

void print_line(void *context, const char *line, std::size_t size)
{
    std::string text(line, size);
    text += '\n';
    write_text(static_cast<std::FILE *>(context), text);
}

} // namespace

Sink stream_sink(std::FILE *stream)
{
    return {print_line, stream, stream, Words::printed};
}

Sink text_sink(std::FILE *stream)
{
    return {print_line, stream, stream, Words::text};
}

std::string format(const char *fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    // args is used up by this sizing call, so the copy made above feeds the second vsnprintf.
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}
