// What happened, as every layer says it: a code and the operands its message
// names. The layers return a Report; only the spines of the tools print one,
// through the one table below, where each code's text is written once.
//
// A text names its operands in braces: {op} the operation that failed
// ("open", "read", ...), {file} a name, {first} and {other} two more names,
// {line} a line number, {reason} the system's reason for a failed
// operation (": Permission denied"), which is left out when there is none,
// {count} and {total} two numbers, {lines} a list of line numbers ("(lines 3,
// 7)"), {seconds} a time in seconds (three decimals), and {one|many} the word
// one when {total} is 1, else many.
// The two Japanese messages are Shift-JIS (code page 932) bytes, written as
// escapes so that the source file's own encoding cannot change them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// clang-format off
#define SEGMIX_MESSAGES(X)                                                                         \
    /* The run's refusals of its command line and environment; usage: fewer than six parameters, */ \
    /* and segmix's usage line. */                                                                 \
    X(usage, "segmix <outfile> <infile> offset length p1 p2 p3 v1 v2 v3 v4 ovr p4 p5 v5\n")       \
    /* "パラメーターが不正です": the parameters are invalid. */                                     \
    X(bad_params, "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x81\x5b\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\n") \
    X(bad_samples, "samples must be a rate from 0 to 1073741823\n")                               \
    /* A line of notes too short to be a run, as a summary or a picture says it (the run itself */ \
    /* prints the usage line). */                                                                  \
    X(too_few_params, "too few parameters\n")                                                      \
    /* A record that a program gave the library: {other} names the field and its value. */        \
    X(bad_record, "not a record this library reads: {other}\n")                                   \
    /* The source. "16ビットフォーマットのみに対応しています。": only the 16-bit format. */          \
    X(not_riff, "not a wave file\n")                                                               \
    X(not_wave, "not WAVE format\n")                                                               \
    X(only_16bit, "\x31\x36\x83\x72\x83\x62\x83\x67\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xcc" \
                  "\x82\xdd\x82\xc9\x91\xce\x89\x9e\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n") \
    X(source_short, "infile too short for its header\n")                                           \
    X(bad_fmt_size, "fmt_size out of range in infile\n")                                           \
    X(no_data, "data chunk not found\n")                                                           \
    X(bad_block_align, "block_align too small for channels in infile\n")                           \
    X(negative_rate, "negative sample_rate in infile\n")                                           \
    X(note_range, "note out of range\n")                                                           \
    /* A file read whole (a source, a header file, a journal): empty, too large to hold (2 GiB or */ \
    /* more), or no memory for it. These name no file: a source's lines say the source's size. */  \
    X(file_empty, "read error at binload\n")                                                       \
    X(file_too_large, "file too large at binload\n")                                               \
    X(no_memory_file, "malloc error at binload\n")                                                 \
    /* No memory for the note's samples, or for the output's bytes that the note overwrites and */ \
    /* the journal keeps. */                                                                       \
    X(no_memory_note, "malloc error at segment buffer\n")                                          \
    X(no_memory_journal, "malloc error at apply_overlap\n")                                        \
    /* The two lines every run prints of what it found: its sample rate ({count}) and its */      \
    /* source's riff_size ({count}). */                                                             \
    X(run_rate, "samples/sec:{count}\n")                                                           \
    X(run_infile_size, "infile_size:{count}\n")                                                    \
    /* The output. */                                                                              \
    X(header_short, "header file too short: {file}\n")                                             \
    X(header_negative, "negative data_size in header file: {file}\n")                              \
    X(riff_range, "riff_size out of range in header file: {file}\n")                              \
    X(data_short, "data file shorter than its header says: {file}\n")                              \
    X(data_long, "data file longer than its header says: {file}\n")                                \
    X(output_large, "output would exceed 2 GiB: {file}\n")                                         \
    X(file_failed, "{op} failed on {file}{reason}\n")                                              \
    /* A file that another program held through every try (a sharing violation on Windows). */   \
    X(file_in_use, "{op} failed on {file}: another program is using it\n")                         \
    /* {file} holds a character that Windows takes in no name (" * ? < > |, say). */            \
    X(name_invalid, "not a valid name on Windows: {file}\n")                                       \
    /* A file on disk that shrank while it was read (another program writing it). */               \
    X(file_changed, "file changed while it was read: {file}\n")                                    \
    /* {file} is the journal: it describes a run on files that have since been replaced. */        \
    X(journal_stale, "journal does not fit the output, removed: {file}\n")                         \
    /* {file} is the journal's name: a file there that is not a journal is never removed. */       \
    X(journal_foreign, "not a journal, remove it to go on: {file}\n")                              \
    /* {file} is the journal's name: a later run must be able to read it back. */                  \
    X(journal_large, "journal would exceed 2 GiB: {file}\n")                                       \
    /* {file} is a FIFO, a device or a socket. */                                                  \
    X(not_regular, "not a regular file: {file}\n")                                                 \
    /* {file} is the outfile: another run kept it past the wait. */                                \
    X(output_busy, "output busy: {file}\n")                                                        \
    /* {file} is the outfile: <outfile>.lock passes the file system's limit on a name. */         \
    X(name_too_long, "outfile name too long: {file}.lock passes the file system's limit on a name\n") \
    /* {file} is the outfile: its folder is missing or cannot be written. */                       \
    X(output_folder, "cannot create files for the output: {file}{reason}\n")                      \
    /* {file} is the join's output: it is the same file as one of the inputs. */                   \
    X(join_same, "output is one of the inputs: {file}\n")                                          \
    /* {other} is what the name was to name ("the outfile", "the joined file"). */                 \
    X(empty_name, "{other} has an empty name\n")                                                    \
    /* A notes file (segmix-batch's and segmix-view's input), and a line of it that cannot be      \
       run; the tools put their name, and the line's number, before these. */                      \
    X(notes_unreadable, "cannot read {file}{reason}\n")                                            \
    X(line_open_quote, "unbalanced quote\n")                                                       \
    X(line_open_escape, "backslash at the end of the line\n")                                      \
    /* A NUL byte in a file without a UTF-16 byte-order mark, or a NUL character. */             \
    X(line_nul, "NUL byte: save the notes as UTF-8\n")                                             \
    /* A notes file in UTF-16 (it begins with a byte-order mark) that is not text. */              \
    X(line_surrogate, "unpaired UTF-16 surrogate: save the notes as UTF-8\n")                      \
    X(line_odd_byte, "odd byte at the end of UTF-16 text: save the notes as UTF-8\n")              \
    X(line_long, "longer than 1048576 bytes\n")                                                    \
    X(line_no_memory, "no memory for the line\n")                                                  \
    /* segmix-view: why there is no picture, or (view_mismatch) what the picture warns of: the */   \
    /* warnings below, joined by "; ", {count} and {total} two sizes in bytes, {file} a journal. */ \
    X(view_no_outfile, "{file} names no outfile\n")                                                \
    X(view_outfiles, "{file} names several outfiles ({first}, then {other} on line {line}): draw one phrase at a time\n") \
    X(view_no_output, "no output to draw: {file} is missing\n")                                    \
    X(view_bad_header, "not an output's header file: {file}\n")                                    \
    X(view_too_long, "too long to draw: {file}\n")                                                 \
    X(view_memory, "out of memory\n")                                                              \
    X(view_mismatch, "{other}\n")                                                                   \
    X(view_data_not_theirs, "the data file holds {count} bytes, these notes make {total}: it is not (or not only) their output") \
    X(view_header_disagrees, "the header file says {count} data bytes, the data file holds {total}") \
    X(view_journal_pending, "{file} holds the journal of a run cut short, which the next run undoes first") \
    X(view_journal_left, "{file} is left by a run cut short, which the next run undoes first")   \
    X(view_audio_missing, "{file} is missing: the page plays the phrase it draws (join it, or --embed-audio)\n") \
    X(view_audio_old, "{file} is older than {other}: the page plays the phrase it draws (join it again, or --embed-audio)\n") \
    X(view_journal_foreign, "{file} holds what is not a journal: runs on this output refuse it until it is removed") \
    /* {file} is a picture (or a join) that would be written over one of its inputs, {other} */   \
    /* which one ("the notes file", "the source on line 3"). */                                  \
    X(picture_is_input, "{file} is {other}: a picture never replaces an input, choose another name\n") \
    X(join_is_input, "{file} is {other}: a join never replaces an input, choose another name\n") \
    /* segmix-batch: the join after its runs, and its options. */                                 \
    X(batch_joined, "joined into {file}\n")                                                        \
    X(batch_join_several, "--join={file} joins one output, and the notes name several ({first}, then {other} on line {line})\n") \
    X(batch_bad_rate, "--rate takes a sample rate from 1 to 1073741823, not {file}\n")           \
    /* {file} is a word of a tool's command line that begins with - and is none of its options. */ \
    X(unknown_option, "unknown option: {file}\n")                                                   \
    /* segmix-batch reading its notes from a terminal: how to end them, on POSIX and on Windows. */ \
    X(batch_hint_terminal, "reading notes from the terminal, one per line; Ctrl-D to end (segmix-batch --help)\n") \
    X(batch_hint_keyboard, "reading notes from the keyboard, one per line; Ctrl-Z and Enter to end (segmix-batch --help)\n") \
    /* segmix-batch's summary: {total} runs, {count} failed (their {lines}), in {seconds}; then */ \
    /* each failed line's reason (a message of this table after line_of), and each kind of */       \
    /* note that a listener should know of, {count} notes (their {lines}). */                       \
    X(batch_summary, "{total} {run|runs}, {count} failed, {seconds} s\n")                          \
    X(batch_summary_failed, "{total} {run|runs}, {count} failed {lines}, {seconds} s\n")           \
    X(batch_silent, "notes rendered as silence, their source missing or unreadable: {count} {lines}\n") \
    X(batch_rates, "notes at another sample rate than their output, which play at the wrong speed: {count} {lines}\n") \
    /* {total}: the samples clipped in all. */                                                     \
    X(batch_clipped, "notes with samples clipped as they were rendered: {count} {lines}, {total} samples in all\n") \
    X(batch_cut, "notes cut short by their source's end: {count} {lines}\n")                        \
    X(batch_edge, "notes with a hard edge, which clicks: {count} {lines}\n")                        \
    X(batch_ignored, "notes with parameters that are not read: {count} {lines}\n")                  \
    X(batch_typo, "notes with a likely typo in a number: {count} {lines}\n")                        \
    X(batch_findings, "findings in the picture: {count} {lines}\n")                                 \
    /* What a message about one line of a notes file begins with, before the message. */          \
    X(line_of, "line {line}: ")                                                                     \
    /* The other tools' usage lines (segmix's is usage). */                                        \
    X(segjoin_usage, "segjoin <outfile> [<wavfile>]\n")                                            \
    X(batch_usage, "segmix-batch [--fresh] [--join[=FILE.wav]] [--rate N] [--view FILE]\n"                 \
                    "             [--quoting posix|windows] [FILE|-]\n") \
    X(view_usage, "segmix-view NOTES [-o FILE] [--audio WAV] [--embed-audio] [--findings[=json]]\n"      \
                   "            [--quoting posix|windows]\n")
// clang-format on

enum class Code {
    ok, // nothing to say
#define SEGMIX_CODE(name, text) name,
    SEGMIX_MESSAGES(SEGMIX_CODE)
#undef SEGMIX_CODE
};

// Each code's text, in the order of Code (ok's text is empty).
inline constexpr const char *message_texts[] = {
    "",
#define SEGMIX_TEXT(name, text) text,
    SEGMIX_MESSAGES(SEGMIX_TEXT)
#undef SEGMIX_TEXT
};

inline constexpr std::size_t message_count = sizeof message_texts / sizeof message_texts[0];

// Each code's name, as the library's callers see it ("output_busy"; ok's is
// empty).
inline constexpr const char *message_names[] = {
    "",
#define SEGMIX_NAME(name, text) #name,
    SEGMIX_MESSAGES(SEGMIX_NAME)
#undef SEGMIX_NAME
};

// The text of a code, with its operands in braces.
inline constexpr const char *text_of(Code code)
{
    const auto k = static_cast<std::size_t>(code);
    return k < message_count ? message_texts[k] : "";
}

// The name of a code.
inline constexpr const char *name_of(Code code)
{
    const auto k = static_cast<std::size_t>(code);
    return k < message_count ? message_names[k] : "";
}

// Whether code's text names n in decimal: a limit and the text that states
// it are tied by a static_assert where the limit is set.
constexpr bool text_names(Code code, long long n)
{
    char digits[24] = {};
    std::size_t k = sizeof digits - 1;
    do {
        digits[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0 && k > 0);
    return std::string_view(text_of(code)).find(std::string_view(digits + k)) != std::string_view::npos;
}

// What a step has to say: a code and the operands its text names.
struct Report {
    Code code = Code::ok;
    const char *op = nullptr; // {op}: "open", "read", "write", ...
    std::string file;         // {file}
    int error = 0;            // {reason}: the system's error number, 0 for none
    std::string first, other; // {first}, {other}
    long line = 0;            // {line}
    long long count = 0;      // {count}
    long long total = 0;      // {total}, and which of {one|many}
    std::string lines;        // {lines}
    double seconds = 0;       // {seconds}

    explicit operator bool() const { return code != Code::ok; }
};

inline Report report(Code code, std::string file = {})
{
    Report r;
    r.code = code;
    r.file = std::move(file);
    return r;
}

// A failed file operation: "open failed on x.wav: Permission denied".
inline Report failure(const char *op, std::string file, int error = 0)
{
    Report r = report(Code::file_failed, std::move(file));
    r.op = op;
    r.error = error;
    return r;
}

// A value, or the report of why there is none.
template <class T>
struct Result {
    T value{};
    Report report;

    explicit operator bool() const { return !report; }
};
