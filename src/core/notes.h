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

// How a line is split into words: as the command lines of one platform or
// the other are, so that a line holds what follows the program's name on a
// command line there.
enum class Quoting {
    posix,   // as a POSIX shell splits a command
    windows, // as the C runtime on Windows splits a program's command line
};

// The rules a notes file is read by unless --quoting says otherwise: those of
// this platform's own command lines (defined in its platform file).
extern const Quoting native_quoting;

// The rules named "posix" or "windows" (--quoting's value); false for any
// other name.
bool quoting_named(const char *name, Quoting *quoting);

// Splits a line (without its newline) into words. Under both rules spaces
// and tabs separate words, quoted and unquoted parts next to each other make
// one word, a '#' that begins a word outside quotes starts a comment, and
// nothing is expanded ($, ~, * are plain characters).
//   posix: '...' keeps everything inside as it is; "..." does too, except
//   that a backslash before $ ` " or \ stands for that character; elsewhere
//   a backslash stands for the character after it.
//   windows: inside "..." spaces and tabs are part of the word, and "" stands
//   for a quote; a backslash is itself, inside quotes or not, except in a run
//   of backslashes before a quote, where 2n of them stand for n and the quote
//   quotes, and 2n+1 stand for n backslashes and the quote itself. So
//   C:\voices\a.wav needs no quotes, and a quoted folder ends in two
//   backslashes: "C:\out dir\\" is C:\out dir\.
// Returns line_open_quote for a quote that is never closed (where the C
// runtime would end it with the line: in a notes file it is a typo), and
// line_open_escape for a POSIX backslash with nothing after it; *words is set
// only when the line splits (no words: a blank or comment line).
Code split_line(std::string_view line, Quoting quoting, std::vector<std::string> *words);

// One line of a notes file, as every tool takes it.
struct NoteLine {
    long number = 0;                // from 1
    std::string text;               // UTF-8, without its line end; empty for a line too long
    Code refused = Code::ok;        // why it cannot be run: a line_... code
    std::vector<std::string> words; // a run's parameters, in the command line's order

    bool blank() const { return refused == Code::ok && words.empty(); }
};

// A line as read (kind as File::read_line gave it, raw its bytes without the
// '\n'), made a NoteLine: a UTF-8 byte-order mark before the first line
// skipped; a line too long or with no memory for it, or one with a NUL byte
// (which would end the word it is in as a C string ends), refused; on Windows
// a line that is not UTF-8 read in the ANSI code page, as older programs
// write; one '\r' at its end dropped, so that files with CR LF line ends read
// the same; then split by the quoting rules given.
NoteLine note_line(long number, LineRead kind, std::string raw, Quoting quoting);

// Reads a notes file line by line, each as soon as it has been read, holding
// only that line. A file that begins with a UTF-16 byte-order mark (what
// Notepad calls "Unicode", little-endian, or big-endian) is read as UTF-16
// text: each line made UTF-8, its length capped as a UTF-8 line's is, and a
// line with an unpaired surrogate, or the odd byte at the end of the file,
// refused. Every other file is read as bytes.
class NotesReader {
public:
    explicit NotesReader(File &in, Quoting quoting = native_quoting) : in_(in), quoting_(quoting) {}
    // The next line; false at the end, or when a read fails (failed() tells).
    bool next(NoteLine *line);
    bool failed() const { return failed_; }

private:
    enum class Form { unknown, bytes, utf16le, utf16be };

    bool start();
    LineRead byte_line(std::string *raw);
    LineRead utf16_line(std::string *text, Code *refused);
    bool ahead(std::size_t n);

    File &in_;
    Quoting quoting_;
    long number_ = 0;
    bool done_ = false, failed_ = false;
    Form form_ = Form::unknown;
    std::string head_;      // bytes read to look for a byte-order mark, not yet in a line
    std::string ahead_;     // UTF-16: bytes read and not yet taken
    std::size_t taken_ = 0; // of ahead_
    bool ended_ = false;    // UTF-16: the file's end reached
};

// An argument vector for a run: the program's name, then the words.
std::vector<const char *> argv_of(const std::vector<std::string> &words);
