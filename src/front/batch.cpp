#include "front/batch.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "front/notes.h"
#include "front/print.h"
#include "front/process.h"
#include "front/run.h"
#include "front/text.h"
#include "front/view.h"
#include "messages.h"
#include "wave/file.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

std::string progress_count(long done)
{
    return std::to_string(done) + " lines";
}

std::string progress_bar(long done, long total, int width)
{
    const long filled = total > 0 ? done * width / total : width;
    std::string bar = "[";
    for (long i = 0; i < width; ++i)
        bar += i < filled ? '#' : '.';
    bar += "] ";
    const std::string of = std::to_string(total);
    const std::string at = std::to_string(done);
    bar.append(of.size() > at.size() ? of.size() - at.size() : 0, ' ');
    return bar + at + "/" + of;
}

const char batch_usage[] = "segmix-batch [--view FILE.svg] [FILE|-]\n";

static const char batch_help[] =
    "\n"
    "Runs one segmix note per line of FILE, or of standard input when FILE is - or\n"
    "left out, in order, in one process: the same files and the same standard\n"
    "output as one segmix run per line. Each line runs as soon as it is read.\n"
    "\n"
    "A line holds a run's parameters in segmix's order (see segmix --help), split\n"
    "as a POSIX shell splits words: spaces and tabs separate them, '...' and\n"
    "\"...\" quote, a backslash escapes, # begins a comment; nothing is expanded.\n"
    "\n"
    "On standard error: lines that cannot be read, a progress bar on a terminal,\n"
    "and a summary: the runs, the failed ones, the notes rendered as silence\n"
    "because their source is missing, the notes at another rate than their\n"
    "output's, and the notes with clipped samples, each with its line numbers.\n"
    "\n"
    "With --view FILE.svg it then draws the phrase, as segmix-view does.\n"
    "\n"
    "Exit status: 0 when every run returned 0; 1 when one did not, a line could\n"
    "not be read or the picture not drawn; 2 when the arguments are wrong or FILE\n"
    "cannot be read.\n"
    "\n"
    "Example:\n"
    "  segmix-batch phrase.txt\n"
    "where phrase.txt holds lines such as\n"
    "  out/phrase voice.wav 20 480@160+25 25 50 80 100 85 80 70 0 60 60 85\n";

namespace {

// segmix-batch's own lines, on standard error so that standard output holds
// exactly what the runs print. The hint is said on a terminal, before the
// notes are read from it.
#ifdef _WIN32
constexpr char batch_hint[] = "segmix-batch: reading notes from the keyboard, one per line; Ctrl-Z and Enter to end (segmix-batch --help)\n";
#else
constexpr char batch_hint[] = "segmix-batch: reading notes from the terminal, one per line; Ctrl-D to end (segmix-batch --help)\n";
#endif
constexpr char prefix[] = "segmix-batch: ";
// The summary: runs, failed runs, then seconds; the second form lists the
// failed runs' line numbers ("3, 7, 12") before the seconds.
constexpr char summary_line[] = "segmix-batch: %ld runs, %ld failed, %.3f s\n";
constexpr char summary_failed_line[] = "segmix-batch: %ld runs, %ld failed (lines %s), %.3f s\n";
// What the summary adds, when it is so: a count and the first line numbers.
constexpr char silent_line[] =
    "segmix-batch: notes rendered as silence, their source missing or unreadable: %ld (lines %s)\n";
constexpr char rates_line[] =
    "segmix-batch: notes at another sample rate than their output, which play at the wrong speed: %ld (lines %s)\n";
constexpr char clipped_line[] =
    "segmix-batch: notes with clipped samples: %ld (lines %s), %lld samples in all\n";

bool is_terminal(std::FILE *f)
{
#ifdef _WIN32
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// The lines of a regular file, for the progress bar's total; counted without
// keeping them. -1 when the input is not a regular file (a pipe, a terminal).
long count_lines(const char *name)
{
    if (std::strcmp(name, "-") == 0)
        return -1;
    if (const Result<PathKind> kind = path_kind(name); !kind || kind.value != PathKind::regular)
        return -1;
    Result<File> o = open_stream(name);
    if (!o)
        return -1;
    long lines = 0;
    char last = '\n';
    char buf[65536];
    for (std::size_t got; o.value.read_some(buf, sizeof buf, &got) && got > 0;) {
        for (std::size_t i = 0; i < got; ++i)
            lines += buf[i] == '\n';
        last = buf[got - 1];
    }
    return lines + (last != '\n');
}

// The progress bar on standard error, drawn only on a terminal.
struct Progress {
    std::FILE *err = nullptr;
    bool shown = false;    // drawn at all
    bool erase = false;    // standard output is a terminal too: clear the bar before each run
    long total = -1;       // lines of the input, -1 when not known (a pipe)
    long drawn = -1;       // percent (or line) last drawn
    std::size_t width = 0; // characters on the screen now, 0 when cleared
};

constexpr int bar_width = 30;

void draw(Progress *p, long done)
{
    // Redrawn once per percent (per line where the total is not known), and
    // whenever it has been cleared.
    const long step = p->total < 0 ? done : p->total > 0 ? done * 100 / p->total : 100;
    if (p->width != 0 && step == p->drawn && done != p->total)
        return;
    const std::string bar = p->total < 0 ? progress_count(done) : progress_bar(done, p->total, bar_width);
    write_text(p->err, std::string(1, '\r').append(bar));
    std::fflush(p->err);
    p->drawn = step;
    p->width = bar.size();
}

void clear(Progress *p)
{
    if (p->width == 0)
        return;
    write_text(p->err, std::string(1, '\r').append(p->width, ' ').append(1, '\r'));
    std::fflush(p->err);
    p->width = 0;
}

// Line numbers of one kind: how many, and the first few.
struct Lines {
    long count = 0;
    std::string first; // "3, 7, 12", then ", ..."
    std::size_t listed = 0;
    bool all = false;   // list every one (the failed runs), else the first few

    void add(long number)
    {
        ++count;
        if (!all && listed >= 10) {
            if (listed++ == 10)
                first += ", ...";
            return;
        }
        first += (first.empty() ? "" : ", ") + std::to_string(number);
        ++listed;
    }
};

// What the runs came to, for the summary.
struct Tally {
    long runs = 0;
    Lines failed{0, "", 0, true}, silent, rates, clipped;
    long long clipped_samples = 0;

    void add(long number, int status, const RunFacts &f)
    {
        ++runs;
        if (status != 0) {
            failed.add(number);
            return;
        }
        if (f.silent)
            silent.add(number);
        else if (f.source_rate != f.output_rate)
            rates.add(number);
        if (f.clipped > 0) {
            clipped.add(number);
            clipped_samples += f.clipped;
        }
    }
};

// A line that cannot be run: its message on standard error, after whatever
// the runs before it printed.
void refuse_line(const NoteLine &line, Progress *progress, const Sink &out)
{
    out.flush();
    clear(progress);
    const std::string at = std::string(prefix) + "line " + std::to_string(line.number) + ": ";
    print_report(progress->err, report(line.refused), at.c_str());
}

// Runs one line of the input, as read, through the same guard as the C API's.
void run_line(const NoteLine &line, Progress *progress, const Sink &out, Tally *tally)
{
    if (line.blank())
        return;
    // A line that splits into words is shown by its run, or by why it cannot
    // be run, with the bar gone; one that was not read whole, by its message.
    const bool split = line.refused == Code::ok || line.refused == Code::line_open_quote ||
                       line.refused == Code::line_open_escape;
    if (progress->erase && split)
        clear(progress);
    if (line.refused != Code::ok) {
        refuse_line(line, progress, out);
        tally->add(line.number, -1, {});
        return;
    }
    const std::vector<const char *> argv = argv_of(line.words);
    RunFacts facts;
    const int status = run_guarded(static_cast<int>(argv.size()), argv.data(), out, &facts);
    tally->add(line.number, status, facts);
}

// Runs every line of the input in order, each as soon as it has been read;
// keeps the lines in *kept when given (for a picture of notes that came from
// standard input). False when the input fails to read on the way.
bool run_lines(File &in, Progress *progress, const Sink &out, Tally *tally,
               std::vector<NoteLine> *kept)
{
    NotesReader reader(in);
    for (NoteLine line; reader.next(&line);) {
        run_line(line, progress, out, tally);
        if (progress->shown) {
            if (progress->erase)
                out.flush();
            draw(progress, line.number);
        }
        if (kept && !line.blank())
            kept->push_back(std::move(line));
    }
    return !reader.failed();
}

void print_lines(std::FILE *err, const char *line, const Lines &l)
{
    if (l.count > 0)
        write_text(err, format(line, l.count, l.first.c_str()));
}

void print_summary(std::FILE *err, const Tally &t, double seconds)
{
    if (t.failed.count == 0)
        write_text(err, format(summary_line, t.runs, t.failed.count, seconds));
    else
        write_text(err, format(summary_failed_line, t.runs, t.failed.count, t.failed.first.c_str(), seconds));
    print_lines(err, silent_line, t.silent);
    print_lines(err, rates_line, t.rates);
    if (t.clipped.count > 0)
        write_text(err, format(clipped_line, t.clipped.count, t.clipped.first.c_str(), t.clipped_samples));
}

// The command line: [--view FILE.svg] [FILE|-].
struct BatchArgs {
    const char *input = "-";
    bool named = false;         // FILE was given
    const char *view = nullptr; // the picture to write after the runs
};

bool parse_args(int argc, const char *const *argv, BatchArgs *a)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--view") == 0) {
            if (a->view || i + 1 == argc)
                return false;
            a->view = argv[++i];
        } else if (a->named) {
            return false;
        } else {
            a->input = argv[i];
            a->named = true;
        }
    }
    return true;
}

// Why the notes cannot be read: the input's name and the system's reason.
void unreadable(std::FILE *err, const char *name, int error)
{
    Report r = report(Code::notes_unreadable, name);
    r.error = error;
    print_report(err, r, prefix);
}

} // namespace

int batch_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err)
{
    const Sink runs = stream_sink(out);
    if (answer_flag(argc, argv, {"segmix-batch", batch_usage, batch_help}, runs))
        return 0;
    BatchArgs args;
    if (!parse_args(argc, argv, &args)) {
        write_text(err, batch_usage);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const char *name = args.input;
    const bool from_stdin = std::strcmp(name, "-") == 0;
    Result<File> in;
    if (from_stdin) {
        in.value = File::standard_input();
        if (!args.named && is_terminal(stdin))
            write_text(err, batch_hint);
    } else {
        in = open_stream(name);
    }
    if (!in) {
        unreadable(err, name, in.report.error);
        return 2;
    }
    Progress progress;
    progress.err = err;
    progress.shown = is_terminal(err);
    progress.erase = progress.shown && is_terminal(out);
    if (progress.shown)
        progress.total = count_lines(name);
    Tally tally;
    // Notes that cannot be read again (standard input, a pipe) are kept for the
    // picture: the one case where the batch holds more than a line.
    Result<PathKind> kind;
    if (!from_stdin)
        kind = path_kind(name);
    const bool again = !from_stdin && kind && kind.value == PathKind::regular;
    std::vector<NoteLine> kept;
    const bool read = run_lines(in.value, &progress, runs, &tally, args.view && !again ? &kept : nullptr);
    std::fflush(out);
    clear(&progress);
    if (!read)
        unreadable(err, name, in.value.error());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_summary(err, tally, seconds);
    if (!read)
        return 2;
    int status = tally.failed.count == 0 ? 0 : 1;
    if (args.view) {
        std::fflush(err);
        const int drawn = again ? view_phrase(name, args.view, err) : view_notes(kept, name, args.view, err);
        if (drawn != 0)
            status = 1;
    }
    return status;
}
