// Where the lines a tool or a run prints go. Every line goes through a Sink
// once, whole: printed on a stream with one write, or handed to a caller's
// function (the library's entries that report instead of printing).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

struct Sink {
    // Called once per line with the line without its line end (line[size] is
    // a NUL); null sends the lines nowhere.
    void (*put)(void *context, const char *line, std::size_t size) = nullptr;
    void *context = nullptr;
    // The stream the lines are printed on, when they are: names are shown in
    // its code page (shown_name), and it is flushed where what was printed
    // must be out (before a commit). Null for a caller's function, which gets
    // names as they are, UTF-8.
    std::FILE *stream = nullptr;

    // One line, without its line end.
    void line(std::string_view text) const;
    // Text made of whole lines, each ending in '\n': one call of put a line.
    void lines(std::string_view text) const;
    // What was printed goes out now (the stream's buffer is written).
    void flush() const;
};

// The lines printed on stream, each with one write (write_text).
Sink stream_sink(std::FILE *stream);

// Writes text on stream with one write where the stream would write it
// piecemeal: the C runtime of Windows leaves standard output and standard
// error unbuffered on a console or another character device, and writes
// them byte by byte there. Elsewhere the text goes into the stream's buffer,
// as any write to it does.
void write_text(std::FILE *stream, std::string_view text);

// printf's formatting, into a string.
#if defined(__MINGW_PRINTF_FORMAT)
#define SEGMIX_PRINTF(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define SEGMIX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define SEGMIX_PRINTF(f, a)
#endif
std::string format(const char *fmt, ...) SEGMIX_PRINTF(1, 2);
