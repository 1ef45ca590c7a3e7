// A notes file: one run's parameters per line, segmix-batch's input and
// segmix-view's. One reader for both, so that the two read every line alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "wave/file.h"

// The longest line read: a run's parameters are a few hundred bytes, and
// memory must stay bounded whatever the input holds. The line_long message
// names it.
inline constexpr std::size_t max_line = std::size_t{1} << 20;

// Splits a line (without its newline) into words as a POSIX shell splits a
// command: spaces and tabs separate words; '...' keeps everything inside as it
// is; "..." does too, except that a backslash before $ ` " or \ stands for
// that character; elsewhere a backslash stands for the character after it;
// quoted and unquoted parts next to each other make one word; a '#' that
// begins a word starts a comment. Nothing is expanded ($, ~, * are plain
// characters). One '\r' at the end of the line is dropped, so files with CRLF
// line ends read the same. Returns line_open_quote for a quote that is never
// closed and line_open_escape for a backslash with nothing after it; *words is
// set only when the line splits (no words: a blank or comment line).
Code split_line(std::string_view line, std::vector<std::string> *words);

// One line of a notes file, as every tool takes it.
struct NoteLine {
    long number = 0;                // from 1
    std::string text;               // UTF-8, without its line end; empty for a line too long
    Code refused = Code::ok;        // why it cannot be run: a line_... code
    std::vector<std::string> words; // a run's parameters, in the command line's order

    bool blank() const { return refused == Code::ok && words.empty(); }
};

// A line as read (kind as File::read_line gave it, raw its bytes), made a
// NoteLine: a UTF-8 byte-order mark before the first line skipped; a line too
// long or with no memory for it, or one with a NUL byte (which would end the
// word it is in as a C string ends), refused; on Windows a line that is not
// UTF-8 read in the ANSI code page, as older programs write; then split.
NoteLine note_line(long number, LineRead kind, std::string raw);

// Reads a notes file line by line, each as soon as it has been read, holding
// only that line.
class NotesReader {
public:
    explicit NotesReader(File &in) : in_(in) {}
    // The next line; false at the end, or when a read fails (failed() tells).
    bool next(NoteLine *line);
    bool failed() const { return failed_; }

private:
    File &in_;
    long number_ = 0;
    bool done_ = false, failed_ = false;
};

// An argument vector for a run: the program's name, then the words.
std::vector<const char *> argv_of(const std::vector<std::string> &words);
