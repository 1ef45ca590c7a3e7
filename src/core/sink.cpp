#include "core/sink.h"

#include <algorithm>
#include <cstdarg>

#ifdef _WIN32
#include <io.h>
#endif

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
    return {print_line, stream, stream};
}

#ifdef _WIN32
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
#else
// fwrite hands a stream without a buffer (standard error) the whole text in
// one write.
void write_text(std::FILE *stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}
#endif

std::string format(const char *fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}
