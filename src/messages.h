// What happened, as every layer says it: a code and the operands its message
// names. The layers return a Report; only the spines of the tools print one,
// through the one table below, where each code's text is written once.
//
// A text names its operands in braces: {op} the operation that failed
// ("open", "read", ...), {file} a name, {first} and {other} two more names,
// {line} a line number, and {reason} the system's reason for a failed
// operation (": Permission denied"), which is left out when there is none.
// The two Japanese messages are Shift-JIS (code page 932) bytes, written as
// escapes so that the source file's own encoding cannot change them.
#pragma once

#include <cstddef>
#include <string>

// clang-format off
#define SEGMIX_MESSAGES(X)                                                                         \
    /* The run's refusals of its command line and environment; usage: fewer than six parameters. */ \
    X(usage, "segmix <outfile> <infile> offset length p1 p2 p3 v1 v2 v3 v4 ovr p4 p5 v5\n")       \
    /* "パラメーターが不正です": the parameters are invalid. */                                     \
    X(bad_params, "\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x81\x5b\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\n") \
    X(bad_samples, "samples must be a rate from 0 to 1073741823\n")                               \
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
    /* A file read whole: {file} is not named, as these lines always were. */                      \
    X(malloc_binload, "malloc error at binload\n")                                                 \
    X(read_binload, "read error at binload\n")                                                     \
    X(large_binload, "file too large at binload\n")                                                \
    X(malloc_buffer, "malloc error at segment buffer\n")                                           \
    X(malloc_overlap, "malloc error at apply_overlap\n")                                           \
    /* The output. */                                                                              \
    X(header_short, "header file too short: {file}\n")                                             \
    X(header_negative, "negative data_size in header file: {file}\n")                              \
    X(riff_range, "riff_size out of range in header file: {file}\n")                              \
    X(data_short, "data file shorter than its header says: {file}\n")                              \
    X(output_large, "output would exceed 2 GiB: {file}\n")                                         \
    X(file_failed, "{op} failed on {file}{reason}\n")                                              \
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
    /* A notes file (segmix-batch's and segmix-view's input), and a line of it that cannot be      \
       run; the tools put their name, and the line's number, before these. */                      \
    X(notes_unreadable, "cannot read {file}{reason}\n")                                            \
    X(line_open_quote, "unbalanced quote\n")                                                       \
    X(line_open_escape, "backslash at the end of the line\n")                                      \
    X(line_nul, "NUL byte\n")                                                                      \
    X(line_long, "longer than 1048576 bytes\n")                                                    \
    X(line_no_memory, "no memory for the line\n")                                                  \
    /* segmix-view: why there is no picture, or (view_mismatch) what the picture warns of. */      \
    X(view_no_outfile, "{file} names no outfile\n")                                                \
    X(view_outfiles, "{file} names several outfiles ({first}, then {other} on line {line}): draw one phrase at a time\n") \
    X(view_no_output, "no output to draw: {file} is missing\n")                                    \
    X(view_bad_header, "not an output's header file: {file}\n")                                    \
    X(view_too_long, "too long to draw: {file}\n")                                                 \
    X(view_memory, "out of memory\n")                                                              \
    X(view_mismatch, "{other}\n")                                                                   \
    X(view_audio_missing, "{file} is missing: the page plays the phrase it draws (join it, or --embed-audio)\n") \
    X(view_audio_old, "{file} is older than {other}: the page plays the phrase it draws (join it again, or --embed-audio)\n") \
    /* {file} is a picture (or a join) that would be written over one of its inputs, {other} */   \
    /* which one ("the notes file", "the source on line 3"). */                                  \
    X(picture_is_input, "{file} is {other}: a picture never replaces an input, choose another name\n") \
    /* segmix-batch: the join after its runs, and its options. */                                 \
    X(batch_joined, "joined into {file}\n")                                                        \
    X(batch_join_several, "--join={file} joins one output, and the notes name several ({first}, then {other} on line {line})\n") \
    X(batch_bad_rate, "--rate takes a sample rate from 1 to 1073741823, not {file}\n")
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

// What a step has to say: a code and the operands its text names.
struct Report {
    Code code = Code::ok;
    const char *op = nullptr; // {op}: "open", "read", "write", ...
    std::string file;         // {file}
    int error = 0;            // {reason}: the system's error number, 0 for none
    std::string first, other; // {first}, {other}
    long line = 0;            // {line}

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
