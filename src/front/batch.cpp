#include "front/batch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "core/join_output.h"
#include "core/notes.h"
#include "core/print.h"
#include "front/process.h"
#include "core/run.h"
#include "core/text.h"
#include "front/view.h"
#include "messages.h"
#include "view/findings.h"
#include "wave/file.h"
#include "wave/output.h"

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

const char batch_usage[] =
    "segmix-batch [--fresh] [--join[=FILE.wav]] [--rate N] [--view FILE] [FILE|-]\n";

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
// failed runs' line numbers ("(lines 3, 7, 12)") before the seconds.
constexpr char summary_line[] = "segmix-batch: %ld %s, %ld failed, %.3f s\n";
constexpr char summary_failed_line[] = "segmix-batch: %ld %s, %ld failed %s, %.3f s\n";
// What the summary adds, when it is so: a count and the first line numbers.
constexpr char silent_line[] =
    "segmix-batch: notes rendered as silence, their source missing or unreadable: %ld %s\n";
constexpr char rates_line[] =
    "segmix-batch: notes at another sample rate than their output, which play at the wrong speed: %ld %s\n";
constexpr char clipped_line[] =
    "segmix-batch: notes with samples clipped as they were rendered: %ld %s, %lld samples in all\n";
constexpr char cut_line[] = "segmix-batch: notes cut short by their source's end: %ld %s\n";
constexpr char edge_line[] = "segmix-batch: notes with a hard edge, which clicks: %ld %s\n";
constexpr char ignored_line[] = "segmix-batch: notes with parameters that are not read: %ld %s\n";
constexpr char typo_line[] = "segmix-batch: notes with a likely typo in a number: %ld %s\n";
constexpr char findings_line[] = "segmix-batch: findings in the picture: %ld %s\n";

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

// Line numbers of one kind: how many, and the first ten, so that however
// many there are the summary holds a few bytes.
struct Lines {
    long count = 0;
    std::string first; // "3, 7, 12", then ", ..."
    long last = 0;     // the last line added

    void add(long number)
    {
        last = number;
        if (count < 10)
            first += (first.empty() ? "" : ", ") + std::to_string(number);
        else if (count == 10)
            first += ", ...";
        ++count;
    }

    // "(line 7)", "(lines 3, 7, 12)".
    std::string listed() const { return (count == 1 ? "(line " : "(lines ") + first + ")"; }
};

// What the runs came to, for the summary.
struct Tally {
    long runs = 0;
    Lines failed, silent, rates, clipped, cut, edge, ignored, typo;
    long long clipped_samples = 0;

    void add(long number, int status, const RunFacts &f, const std::vector<std::string> &words)
    {
        ++runs;
        if (status != 0) {
            failed.add(number);
            return;
        }
        if (f.silent)
            silent.add(number);
        if (f.clipped > 0) {
            clipped.add(number);
            clipped_samples += f.clipped;
        }
        // The findings that the run knows by itself, each kind once a note
        // (clipping is counted above, from the run's own facts).
        // Its words as the run read them, read again by the same reader.
        const std::vector<const char *> argv = argv_of(words);
        const int argc = static_cast<int>(argv.size());
        NoteArgs args;
        TimePoints tp;
        read_note_args(argc, argv.data(), &args, &tp);
        const view::NoteFacts facts = view::note_facts(argv.data(), args_seen(argc, argv.data(), args), f.plan, f.volumes,
                                                 f.source_at, f.silent, f.source_rate, f.output_rate);
        for (const view::Finding &x : view::note_findings(facts, 0))
            if (Lines *l = list_of(x.kind); l && (l->count == 0 || l->last != number))
                l->add(number);
    }

    Lines *list_of(view::FindingKind k)
    {
        switch (k) {
        case view::FindingKind::cut: return &cut;
        case view::FindingKind::click: return &edge;
        case view::FindingKind::ignored: return &ignored;
        case view::FindingKind::typo: return &typo;
        case view::FindingKind::rate: return &rates;
        case view::FindingKind::clipping: break;
        }
        return nullptr;
    }
};

// The command line: [--fresh] [--join[=FILE.wav]] [--rate N] [--view FILE]
// [--quoting posix|windows] [FILE|-].
struct BatchArgs {
    const char *input = "-";
    bool named = false;         // FILE was given
    const char *view = nullptr; // the picture to write after the runs
    bool fresh = false;         // start each output anew
    bool join = false;          // join each output after the runs
    const char *join_to = nullptr; // --join=FILE.wav: the one output's join
    std::int32_t rate = 0;      // --rate: new outputs' sample rate (0: the environment's)
    const char *rate_text = nullptr;
    Quoting quoting = native_quoting; // how the lines split
    bool quoting_given = false;       // --quoting was given
};

// The outputs that the lines name, in the order they first appear, when the
// batch starts them anew or joins them; the names a batch cannot run alone
// grow only with outputs, not with lines.
class Outputs {
public:
    // Before a line runs: starts its output anew when asked and not done yet
    // (an output spelled two ways is one output, found by its lock file);
    // why the line must not run, if so.
    Report before(const NoteLine &line, const BatchArgs &args, std::FILE *err);

    struct Named {
        std::string outfile;
        long line = 0;     // where it is first named
        bool started = false;
        FileId lock;       // its lock file, once started anew
        Report failed;     // why it could not be started anew
    };
    const std::vector<Named> &named() const { return named_; }

private:
    std::vector<Named> named_;
    std::map<std::string, std::size_t> index_; // named_ by outfile
};

// Starts an output anew: under its lock, with a killed run undone first, its
// header and data files removed, so that its first run finds a fresh output.
Report start_fresh(Outputs::Named *o, const std::vector<Outputs::Named> &done, std::FILE *err)
{
    Output out;
    Report notice;
    Report r = settle_output(o->outfile, &out, &notice);
    print_report(err, notice, prefix);
    if (r)
        return r;
    const Result<FileId> lock = file_id(out.names.lock);
    if (!lock)
        return lock.report;
    o->lock = lock.value;
    o->started = true;
    for (const Outputs::Named &d : done)
        if (&d != o && d.started && d.lock == o->lock)
            return {};
    for (const std::string *name : {&out.names.header, &out.names.data})
        if (Report gone = remove_file(*name); gone && !missing(gone))
            return gone;
    return {};
}

Report Outputs::before(const NoteLine &line, const BatchArgs &args, std::FILE *err)
{
    if ((!args.fresh && !args.join) || !view::names_outfile(line))
        return {};
    const std::string &outfile = line.words[0];
    const auto [at, added] = index_.try_emplace(outfile, named_.size());
    if (added) {
        named_.push_back({outfile, line.number, false, {}, {}});
        if (args.fresh)
            named_.back().failed = start_fresh(&named_.back(), named_, err);
    }
    return named_[at->second].failed;
}

// What a batch holds beside its lines.
struct Batch {
    BatchArgs args;
    Outputs outputs;
    std::FILE *err = nullptr;
    const InputGuard *guard = nullptr; // the picture's, for lines read from a pipe
    Report refused;                    // the picture is an input: nothing more runs
};

// A line that cannot be run: its message on standard error, after whatever
// the runs before it printed.
void refuse_line(const NoteLine &line, Progress *progress, const Sink &out, const Report &why)
{
    out.flush();
    clear(progress);
    const std::string at = std::string(prefix) + "line " + std::to_string(line.number) + ": ";
    print_report(progress->err, why, at.c_str());
}

// Runs one line of the input, as read, through the same guard as the C API's.
void run_line(const NoteLine &line, Batch *batch, Progress *progress, const Sink &out, Tally *tally)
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
        refuse_line(line, progress, out, report(line.refused));
        tally->add(line.number, -1, {}, {});
        return;
    }
    if (Report r = batch->outputs.before(line, batch->args, batch->err)) {
        refuse_line(line, progress, out, r);
        tally->add(line.number, -1, {}, {});
        return;
    }
    const std::vector<const char *> argv = argv_of(line.words);
    RunFacts facts;
    // --rate stands for the environment's samples, as a record's rate does.
    const RunRate rate = batch->args.rate > 0 ? RunRate{false, batch->args.rate} : RunRate{};
    const int status = run_guarded(static_cast<int>(argv.size()), argv.data(), out, &facts, rate);
    tally->add(line.number, status, facts, line.words);
}

// Runs every line of the input in order, each as soon as it has been read and
// split by the batch's quoting rules; keeps the lines in *kept when given (for
// a picture of notes that came from standard input), and then first makes sure
// that the picture is none of the line's inputs. False when the input fails to
// read on the way.
bool run_lines(File &in, Batch *batch, Progress *progress, const Sink &out, Tally *tally,
               view::PhraseReader *kept)
{
    NotesReader reader(in, batch->args.quoting);
    for (NoteLine line; reader.next(&line);) {
        if (batch->guard && (batch->refused = batch->guard->check_line(line)))
            return true;
        run_line(line, batch, progress, out, tally);
        if (progress->shown) {
            if (progress->erase)
                out.flush();
            draw(progress, line.number);
        }
        if (kept)
            kept->add(line);
    }
    return !reader.failed();
}

void print_lines(std::FILE *err, const char *line, const Lines &l)
{
    if (l.count > 0)
        write_text(err, format(line, l.count, l.listed().c_str()));
}

const char *runs_word(long n)
{
    return n == 1 ? "run" : "runs";
}

void print_summary(std::FILE *err, const Tally &t, double seconds)
{
    if (t.failed.count == 0)
        write_text(err, format(summary_line, t.runs, runs_word(t.runs), t.failed.count, seconds));
    else
        write_text(err, format(summary_failed_line, t.runs, runs_word(t.runs), t.failed.count,
                               t.failed.listed().c_str(), seconds));
    print_lines(err, silent_line, t.silent);
    print_lines(err, rates_line, t.rates);
    if (t.clipped.count > 0)
        write_text(err, format(clipped_line, t.clipped.count, t.clipped.listed().c_str(), t.clipped_samples));
    print_lines(err, cut_line, t.cut);
    print_lines(err, edge_line, t.edge);
    print_lines(err, ignored_line, t.ignored);
    print_lines(err, typo_line, t.typo);
}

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

bool parse_args(int argc, const char *const *argv, BatchArgs *a)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--view") {
            if (a->view || i + 1 == argc)
                return false;
            a->view = argv[++i];
        } else if (arg == "--fresh" && !a->fresh) {
            a->fresh = true;
        } else if ((arg == "--join" || arg.starts_with("--join=")) && !a->join) {
            a->join = true;
            if (arg.size() > 7)
                a->join_to = argv[i] + 7;
        } else if (arg == "--rate") {
            if (a->rate_text || i + 1 == argc)
                return false;
            a->rate_text = argv[++i];
        } else if (arg == "--quoting") {
            if (a->quoting_given || i + 1 == argc || !quoting_named(argv[++i], &a->quoting))
                return false;
            a->quoting_given = true;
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

// segmix-batch's own lines on standard error, each after its name, for what
// reports through a sink (the join).
void put_own_line(void *err, const char *line, std::size_t size)
{
    write_text(static_cast<std::FILE *>(err), std::string(prefix).append(line, size).append(1, '\n'));
}

// Joins each output after the runs, as segjoin joins it (join_output: under
// its lock, a killed run undone first); each join's file named on err. False
// when one fails.
bool join_outputs(const Batch &b, std::FILE *err)
{
    const auto &named = b.outputs.named();
    if (b.args.join_to && named.size() > 1) {
        Report r = report(Code::batch_join_several, b.args.join_to);
        r.first = named[0].outfile;
        r.other = named[1].outfile;
        r.line = named[1].line;
        print_report(err, r, prefix);
        return false;
    }
    const Sink own{put_own_line, err, err};
    bool all = true;
    for (const Outputs::Named &o : named) {
        const bool joined = join_output(o.outfile.c_str(), b.args.join_to, own) >= 0;
        if (joined)
            print_report(err, report(Code::batch_joined, b.args.join_to ? b.args.join_to : o.outfile), prefix);
        all = all && joined;
    }
    return all;
}

// The picture's findings, in one line after it is drawn.
void print_findings(std::FILE *err, const std::vector<view::Listed> &found)
{
    Lines notes;
    long last = 0;
    for (const view::Listed &f : found)
        if (f.line != last)
            notes.add(last = f.line);
    if (!found.empty())
        write_text(err, format(findings_line, static_cast<long>(found.size()), notes.listed().c_str()));
}

// The picture's refusal before any line runs, where the notes are a file that
// can be read twice: the picture is the notes file, or an input a line names.
Report picture_refused(const InputGuard &guard, const char *name, bool again, Quoting quoting)
{
    if (Report r = guard.check_notes())
        return r;
    if (!again)
        return {};
    Result<File> in = open_stream(name);
    if (!in)
        return {};
    NotesReader reader(in.value, quoting);
    for (NoteLine l; reader.next(&l);)
        if (Report r = guard.check_line(l))
            return r;
    return {};
}

} // namespace

int batch_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err)
{
    const Sink runs = stream_sink(out);
    if (answer_flag(argc, argv, {"segmix-batch", batch_usage, batch_help}, runs))
        return 0;
    Batch batch;
    batch.err = err;
    BatchArgs &args = batch.args;
    if (!parse_args(argc, argv, &args)) {
        write_text(err, batch_usage);
        return 2;
    }
    if (args.rate_text && !parse_rate(args.rate_text, &args.rate)) {
        print_report(err, report(Code::batch_bad_rate, args.rate_text), prefix);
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
    // Notes that cannot be read again (standard input, a pipe) are kept for the
    // picture: the one case where the batch holds more than a line.
    Result<PathKind> kind;
    if (!from_stdin)
        kind = path_kind(name);
    const bool again = !from_stdin && kind && kind.value == PathKind::regular;
    // The picture is none of the inputs: looked for in every line before any
    // runs where the notes can be read twice, else in each line before it runs.
    std::optional<InputGuard> guard;
    if (args.view) {
        guard.emplace(args.view, from_stdin ? "-" : name);
        if (Report r = picture_refused(*guard, name, again, args.quoting)) {
            print_report(err, r, prefix);
            return 2;
        }
        if (!again)
            batch.guard = &*guard;
    }
    Progress progress;
    progress.err = err;
    progress.shown = is_terminal(err);
    progress.erase = progress.shown && is_terminal(out);
    if (progress.shown)
        progress.total = count_lines(name);
    Tally tally;
    view::PhraseReader kept(name, true);
    const bool read = run_lines(in.value, &batch, &progress, runs, &tally, args.view && !again ? &kept : nullptr);
    std::fflush(out);
    clear(&progress);
    if (!read)
        unreadable(err, name, in.value.error());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_summary(err, tally, seconds);
    if (batch.refused) {
        print_report(err, batch.refused, prefix);
        return 2;
    }
    if (!read)
        return 2;
    int status = tally.failed.count == 0 ? 0 : 1;
    if (args.join && !join_outputs(batch, err))
        status = 1;
    if (args.view) {
        std::fflush(err);
        ViewOptions o;
        o.picture = args.view;
        o.audio = {args.join ? view::PageAudio::From::joined : view::PageAudio::From::none, args.join_to};
        std::vector<view::Listed> found;
        o.findings_out = &found;
        o.quoting = args.quoting;
        const int drawn = again ? view_phrase(name, o, nullptr, err) : view_read(kept, name, o, nullptr, err);
        print_findings(err, found);
        if (drawn != 0)
            status = 1;
    }
    return status;
}
