#include "front/batch.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/print.h"
#include "core/run.h"
#include "front/batch_run.h"
#include "front/process.h"
#include "front/view.h"
#include "messages.h"
#include "wave/file.h"

static const char batch_help[] =
    "\n"
    "Runs one segmix note per line of FILE, or of standard input when FILE is - or\n"
    "left out, in order, in one process: the same files and the same standard\n"
    "output as one segmix run per line. Each line runs as soon as it is read.\n"
    "\n"
    "A line holds a run's parameters in segmix's order (see segmix --help), split\n"
    "into words as a command line is: by the rules of --quoting posix or --quoting\n"
    "windows, by default windows on Windows and posix elsewhere. Either way spaces\n"
    "and tabs separate words, a # that begins a word outside quotes begins a\n"
    "comment, a line whose quotes do not close is refused, and nothing is expanded.\n"
    "  posix    as a POSIX shell splits them: '...' and \"...\" quote, a backslash\n"
    "           escapes.\n"
    "  windows  as a program on Windows splits its command line: \"...\" quotes, and\n"
    "           \"\" in it is a quote; a backslash is itself except before a quote,\n"
    "           where \\\" is a quote and \\\\\" a backslash and a quote that quotes.\n"
    "           So C:\\voices\\a.wav needs no quotes, and \"C:\\out dir\\\\\" ends in \\.\n"
    "\n"
    "On standard error: lines that cannot be read, a progress bar on a terminal,\n"
    "and a summary: the runs, the failed ones, the notes rendered as silence\n"
    "because their source is missing, the notes at another rate than their\n"
    "output's, those with samples clipped as they were rendered, those cut short\n"
    "by their source's end, with a hard edge, with parameters that are not read\n"
    "or with a likely typo in a number, each with its line numbers.\n"
    "\n"
    "  --fresh      start each output anew (its .whd and .dat removed, under its\n"
    "               lock) before its first line runs\n"
    "  --join       after the runs, join each output into <outfile> as segjoin\n"
    "               does; --join=FILE.wav into FILE.wav (one output only)\n"
    "  --rate N     the sample rate of new outputs, as the samples variable sets\n"
    "               it (the option wins)\n"
    "  --view FILE  then draw the phrase as segmix-view does: FILE.svg, or a page\n"
    "               FILE.html that plays the joined output (FILE.wav of --join=)\n"
    "  --quoting R  split the lines by the rules R, posix or windows (above)\n"
    "\n"
    "Exit status: 0 when every run returned 0; 1 when one did not, a line could\n"
    "not be read or the picture not drawn; 2 when the arguments are wrong or FILE\n"
    "cannot be read.\n"
    "\n"
    "Example:\n"
    "  segmix-batch --fresh --join --view phrase.html phrase.txt\n"
    "where phrase.txt holds lines such as\n"
    "  out/phrase voice.wav 20 480@160+25 25 50 80 100 85 80 70 0 60 60 85\n";

namespace {

// A sample rate as --rate takes it: digits alone, from 1 to max_rate.
bool parse_rate(const char *text, std::int32_t *rate)
{
    std::int64_t v = 0;
    if (!*text)
        return false;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || v > max_rate)
            return false;
        v = v * 10 + (*p - '0');
    }
    if (v < 1 || v > max_rate)
        return false;
    *rate = static_cast<std::int32_t>(v);
    return true;
}

// The command line read into *a: Code::ok, Code::unknown_option for a word
// that begins with - and is none of the options (named in the report), or
// Code::batch_usage for any other wrong command line (an option given twice,
// an option without its value, two inputs). A file whose name begins with -
// is named ./-name.
Report parse_args(int argc, const char *const *argv, BatchArgs *a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--view") {
            if (a->view || i + 1 == argc)
                return report(Code::batch_usage);
            a->view = argv[++i];
        } else if (arg == "--fresh") {
            if (a->fresh)
                return report(Code::batch_usage);
            a->fresh = true;
        } else if (arg == "--join" || arg.starts_with("--join=")) {
            if (a->join)
                return report(Code::batch_usage);
            a->join = true;
            if (arg.size() > 7)
                a->join_to = argv[i] + 7;
        } else if (arg == "--rate") {
            if (a->rate_text || i + 1 == argc)
                return report(Code::batch_usage);
            a->rate_text = argv[++i];
        } else if (arg == "--quoting") {
            if (a->quoting_given || i + 1 == argc || !quoting_named(argv[++i], &a->quoting))
                return report(Code::batch_usage);
            a->quoting_given = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return report(Code::unknown_option, argv[i]);
        } else if (a->named) {
            return report(Code::batch_usage);
        } else {
            a->input = argv[i];
            a->named = true;
        }
    }
    return {};
}

// The options, each checked; 0, or the exit status (2) after saying what is
// wrong.
int read_options(int argc, const char *const *argv, BatchArgs *args, std::FILE *err)
{
    if (Report wrong = parse_args(argc, argv, args)) {
        if (wrong.code == Code::unknown_option)
            print_report(err, wrong, batch_prefix);
        print_report(err, report(Code::batch_usage));
        return 2;
    }
    if (args->rate_text && !parse_rate(args->rate_text, &args->rate)) {
        print_report(err, report(Code::batch_bad_rate, args->rate_text), batch_prefix);
        return 2;
    }
    return 0;
}

// Why the notes cannot be read: the input's name and the system's reason.
void unreadable(std::FILE *err, const char *name, int error)
{
    Report r = report(Code::notes_unreadable, name);
    r.error = error;
    print_report(err, r, batch_prefix);
}

// The notes, opened: a file, or standard input ("-"), with the hint of how
// to end them when they are typed at a terminal.
struct Notes {
    const char *name = "-";
    bool from_stdin = false;
    bool again = false; // a regular file, which can be read twice
    Result<File> in;
};

bool open_notes(const BatchArgs &args, std::FILE *err, Notes *n)
{
    n->name = args.input;
    n->from_stdin = std::strcmp(n->name, "-") == 0;
    if (n->from_stdin) {
        n->in.value = File::standard_input();
        if (!args.named && is_terminal(stdin)) {
            print_report(err, report(terminal_hint()), batch_prefix);
        }
    } else {
        n->in = open_stream(n->name);
    }
    if (!n->in) {
        unreadable(err, n->name, n->in.report.error);
        return false;
    }
    if (!n->from_stdin)
        if (const Result<PathKind> kind = path_kind(n->name))
            n->again = kind.value == PathKind::regular;
    return true;
}

// The phrase drawn after the runs, its findings counted on err; false when
// it could not be drawn.
bool draw_phrase(const BatchArgs &args, const Notes &n, view::PhraseReader &kept, std::FILE *err)
{
    std::fflush(err);
    ViewOptions o;
    o.picture = args.view;
    // The page plays what this command joined, or says that it has no audio.
    o.audio = {args.join ? view::PageAudio::From::joined : view::PageAudio::From::none, args.join_to};
    std::vector<view::Listed> found;
    o.findings_out = &found;
    o.quoting = args.quoting;
    const int drawn = n.again ? view_phrase(n.name, o, nullptr, err) : view_read(kept, n.name, o, nullptr, err);
    print_findings(err, found);
    return drawn == 0;
}

} // namespace

int batch_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err)
{
    const Sink runs = stream_sink(out);
    if (answer_flag(argc, argv, {"segmix-batch", batch_usage, batch_help}, runs))
        return 0;
    BatchArgs args;
    if (const int wrong = read_options(argc, argv, &args, err))
        return wrong;
    const auto start = std::chrono::steady_clock::now();
    Notes notes;
    if (!open_notes(args, err, &notes))
        return 2;
    Batch batch(args);
    batch.err = err;
    TargetGuards guards(notes.from_stdin ? "-" : notes.name);
    if (Report r = guard_targets(args, notes.name, notes.again, &guards)) {
        print_report(err, r, batch_prefix);
        return 2;
    }
    if (!notes.again && !guards.empty())
        batch.guards = &guards;
    Progress progress;
    progress.err = err;
    progress.shown = is_terminal(err);
    progress.erase = progress.shown && is_terminal(out);
    if (progress.shown)
        progress.total = count_lines(notes.name);
    Tally tally;
    // Notes that cannot be read again (standard input, a pipe) are read for
    // the picture as they run: a note costs a bounded number of bytes, a line
    // that changes nothing a count.
    view::PhraseReader kept(notes.name, true);
    const bool read = run_lines(notes.in.value, &batch, &progress, runs, &tally,
                                args.view && !notes.again ? &kept : nullptr);
    std::fflush(out);
    clear_progress(&progress);
    if (!read)
        unreadable(err, notes.name, notes.in.value.error());
    print_summary(err, tally, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (batch.refused) {
        print_report(err, batch.refused, batch_prefix);
        return 2;
    }
    if (!read)
        return 2;
    int status = tally.failed.count == 0 ? 0 : 1;
    if (args.join && !join_outputs(batch.outputs, args.join_to, err))
        status = 1;
    if (args.view && !draw_phrase(args, notes, kept, err))
        status = 1;
    return status;
}
