// Where the lines a tool or a run prints go. Every line goes through a Sink
// once, whole: printed on a stream with one write, or handed to a caller's
// function (the library's entries that report instead of printing).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/platform.h"

// How the message table's own words are written in a line.
enum class Words {
    // As text: UTF-8, and on a stream as the stream shows text (on Windows
    // its code page). A tool's own lines, the library's.
    text,
    // The table's bytes, as segmix prints them on its standard output: the
    // two Japanese messages in Shift-JIS. The runs' lines on a stream.
    printed,
};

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
    Words words = Words::text;

    // One line, without its line end.
    void line(std::string_view text) const;
    // Text made of whole lines, each ending in '\n': one call of put a line.
    void lines(std::string_view text) const;
    // What was printed goes out now (the stream's buffer is written).
    void flush() const;
};

// The runs' lines printed on stream as segmix prints them (Words::printed),
// each with one write (write_text).
Sink stream_sink(std::FILE *stream);

// A tool's own lines printed on stream as text (Words::text), each with one
// write.
Sink text_sink(std::FILE *stream);

// printf's formatting, into a string.
#if defined(__MINGW_PRINTF_FORMAT)
#define SEGMIX_PRINTF(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#elif defined(__GNUC__)
#define SEGMIX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define SEGMIX_PRINTF(f, a)
#endif
std::string format(const char *fmt, ...) SEGMIX_PRINTF(1, 2);
