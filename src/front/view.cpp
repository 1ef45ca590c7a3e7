#include "front/view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "front/args.h"
#include "front/print.h"
#include "front/process.h"
#include "render/plan.h"
#include "wave/file.h"
#include "wave/header.h"
#include "wave/output.h"
#include "wave/source.h"

const char view_usage[] = "segmix-view NOTES [-o FILE.svg]\n";

static const char view_help[] =
    "\n"
    "Draws the output that a notes file (segmix-batch's lines) has made into one\n"
    "SVG picture: FILE.svg, or <outfile>.svg when -o is left out. It renders\n"
    "nothing and changes no other file: each line is planned as its run plans it\n"
    "and placed where the runs placed it, and <outfile>.whd and .dat are read.\n"
    "Every line must name the same outfile.\n"
    "\n"
    "The picture: the waveform (per pixel column the lowest and highest sample,\n"
    "200 columns a second, rows of 8 s); each note as a band with its line number,\n"
    "its source and its envelope (hover for its line and its plan); violet where\n"
    "it mixes into the output before it, grey for gaps and rests, red ticks where\n"
    "samples clip (at +-32767); the lines that changed nothing listed below.\n"
    "\n"
    "Exit status: 0 when the picture was written; 1 when it was not, after one\n"
    "line that says why; 2 when the arguments are wrong.\n"
    "\n"
    "Example:\n"
    "  segmix-view phrase.txt -o phrase.svg\n";

namespace {

using view::LineView;
using view::NoteView;

// segmix-view's lines on standard error begin with its name.
constexpr char prefix[] = "segmix-view: ";

// A picture of more columns than this (about 5.8 hours) is not drawn.
constexpr std::int64_t max_columns = std::int64_t{1} << 22;
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// A line that is a run and gets past the argument count names its outfile.
bool names_outfile(const NoteLine &l)
{
    return l.refused == Code::ok && static_cast<int>(l.words.size()) + 1 >= min_argc;
}

// Why a line changes nothing, as the picture says it: the run's own message
// without its line end, in words where the message is Shift-JIS.
std::string why(const Report &r)
{
    if (r.code == Code::only_16bit)
        return "not 16 bits per sample";
    std::string s = report_text(r);
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

// The header file's sample rate, which a fresh header got from the first run
// and a missing source's stand-in header takes too, and its data_size.
Report read_header_file(const std::string &name, OutputHeader *h)
{
    Result<Block> w = read_whole_file(name);
    if (missing(w.report))
        return report(Code::view_no_output, name);
    if (w.report.code == Code::large_binload)
        return report(Code::view_bad_header, name);
    if (!w)
        return w.report;
    if (check_output_header(w.value.bytes(), name, h) || h->sample_rate <= 0 || h->sample_rate > max_rate)
        return report(Code::view_bad_header, name);
    return {};
}

// A line as its run would take it: refused (into *refused), or planned.
bool plan_line(const NoteLine &l, const FmtRecord &fmt, NoteView *note, LineView *refused)
{
    refused->line = note->line = l.number;
    refused->text = note->text = l.text;
    if (l.refused != Code::ok) {
        refused->why = why(report(l.refused));
        return false;
    }
    if (!names_outfile(l)) {
        refused->why = "too few parameters";
        return false;
    }
    const std::vector<const char *> argv = argv_of(l.words);
    NoteArgs args;
    TimePoints tp;
    if (!read_note_args(static_cast<int>(argv.size()), argv.data(), &args, &tp)) {
        refused->why = "invalid parameters";
        return false;
    }
    SourceInfo src;
    const SourceLoad s = load_source(args.infile, fmt, &src);
    if (s.refusal) {
        refused->why = why(s.refusal);
        return false;
    }
    if (const Report r = plan_note(tp, src, &note->plan)) {
        refused->why = why(r);
        return false;
    }
    note->source = args.infile;
    note->rest = s.missing;
    note->source_rate = src.sample_rate;
    const Volumes v = volumes_of(args);
    note->gains = {0, v.v1, v.v2, v.v5, v.v3, v.v4, 0};
    return true;
}

// Reads the data file in blocks into the reducer.
Report read_data(const std::string &name, std::int32_t rate, std::vector<std::int64_t> marks,
                 view::Picture *p, std::vector<std::int64_t> *clipped_before)
{
    Result<File> o = open_file(name, "rb");
    if (!o)
        return missing(o.report) ? report(Code::view_no_output, name) : o.report;
    File &f = o.value;
    std::int64_t length = 0;
    if (!f.length(&length))
        return f.first_failure(name);
    const std::int64_t samples = length / 2;
    if (length > max_file_bytes || view::columns_for(samples, rate, view::layout::per_second) > max_columns)
        return report(Code::view_too_long, name);
    view::Reducer r(samples, rate, view::layout::per_second, std::move(marks));
    std::vector<unsigned char> block(block_bytes);
    for (std::size_t got = 0;;) {
        if (!f.read_some(block.data(), block.size(), &got))
            return f.first_failure(name);
        if (got == 0)
            break;
        r.feed({block.data(), got});
    }
    p->samples = samples;
    p->columns = r.columns();
    p->peak = r.peak();
    p->clipped = r.clipped();
    *clipped_before = r.clipped_before();
    return {};
}

// The one outfile that the lines name, or why there is none.
Report the_outfile(const std::vector<NoteLine> &lines, const std::string &notes_name,
                   std::string *outfile)
{
    const NoteLine *first = nullptr;
    for (const NoteLine &l : lines) {
        if (!names_outfile(l))
            continue;
        if (!first) {
            first = &l;
        } else if (l.words[0] != first->words[0]) {
            Report r = report(Code::view_outfiles, notes_name);
            r.first = first->words[0];
            r.other = l.words[0];
            r.line = l.number;
            return r;
        }
    }
    if (!first)
        return report(Code::view_no_outfile, notes_name);
    *outfile = first->words[0];
    return {};
}

} // namespace

PhraseRead read_phrase(const std::string &notes_path)
{
    PhraseRead out;
    Result<File> in = open_stream(notes_path);
    std::vector<NoteLine> lines;
    if (in) {
        NotesReader reader(in.value);
        for (NoteLine l; reader.next(&l);)
            if (!l.blank())
                lines.push_back(std::move(l));
        if (!reader.failed())
            return read_phrase_lines(lines, notes_path);
    }
    out.error = report(Code::notes_unreadable, notes_path);
    return out;
}

PhraseRead read_phrase_lines(const std::vector<NoteLine> &all, const std::string &notes_name)
{
    PhraseRead out;
    view::Picture &p = out.picture;
    std::vector<const NoteLine *> lines;
    for (const NoteLine &l : all)
        if (!l.blank())
            lines.push_back(&l);
    if ((out.error = the_outfile(all, notes_name, &p.outfile)))
        return out;
    const OutputNames names = output_names(p.outfile);
    out.svg_path = p.outfile + ".svg";
    OutputHeader header;
    if ((out.error = read_header_file(names.header, &header)))
        return out;
    p.rate = header.sample_rate;

    // Every line planned as its run plans it, at the output's rate for a
    // missing source, as the runs that made it had.
    const FmtRecord fmt = format_at_rate(p.rate);
    std::vector<view::Step> steps;
    std::vector<NoteView> planned;
    std::vector<LineView> refused;
    for (const NoteLine *l : lines) {
        NoteView n;
        LineView r;
        view::Step s;
        s.runs = plan_line(*l, fmt, &n, &r);
        s.plan = n.plan;
        steps.push_back(s);
        planned.push_back(std::move(n));
        refused.push_back(std::move(r));
    }
    const view::PlacedPhrase placed = view::place_notes(steps);
    std::vector<std::int64_t> marks;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const view::Placed &w = placed.notes[k];
        if (w.fate == view::Fate::landed) {
            planned[k].where = w;
            p.notes.push_back(std::move(planned[k]));
            marks.push_back(w.note.from / 2);
            marks.push_back(w.note.to / 2);
            continue;
        }
        if (w.fate == view::Fate::too_large)
            refused[k].why = "output would exceed 2 GiB";
        p.refused.push_back(std::move(refused[k]));
    }

    // The clips counted at each note's ends, so a note's count is a difference.
    std::vector<std::int64_t> sorted = marks;
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::int64_t> before;
    if ((out.error = read_data(names.data, p.rate, sorted, &p, &before)))
        return out;
    const auto count_at = [&](std::int64_t s) {
        const auto it = std::ranges::lower_bound(sorted, s);
        return before[static_cast<std::size_t>(it - sorted.begin())];
    };
    for (NoteView &n : p.notes)
        n.clipped = count_at(n.where.note.to / 2) - count_at(n.where.note.from / 2);

    const std::int64_t held = p.samples * 2;
    if (held != placed.data_bytes)
        p.warning = "the data file holds " + std::to_string(held) + " bytes, these notes make " +
                    std::to_string(placed.data_bytes) + ": it is not (or not only) their output";
    else if (header.data_size != held)
        p.warning = "the header file says " + std::to_string(header.data_size) +
                    " data bytes, the data file holds " + std::to_string(held);
    // A journal means a run was cut short: the files are not yet as the next
    // run will find them once it has undone that run. It is in the lock file,
    // or (left by an earlier version) in a file of its own.
    std::int64_t pending = 0;
    if (Result<File> lock = open_file(names.lock, "rb"); lock && lock.value.length(&pending) && pending > 0)
        p.warning += (p.warning.empty() ? "" : "; ") + names.lock +
                     " holds the journal of a run cut short, which the next run undoes first";
    else if (open_file(names.journal, "rb"))
        p.warning += (p.warning.empty() ? "" : "; ") + names.journal +
                     " is left by a run cut short, which the next run undoes first";
    return out;
}

namespace {

// Writes the document whole through a scratch file beside it; a failure names
// the picture, whose name the user gave.
Report write_svg(const std::string &path, const std::string &svg)
{
    Report r = write_whole(final_path(path), true, [&](File &f) {
        f.write(svg.data(), svg.size());
        return Report{};
    });
    if (r.code == Code::file_failed)
        r.file = path;
    return r;
}

int draw(const PhraseRead &r, const char *svg_path, std::FILE *err)
{
    if (r.error) {
        print_report(err, r.error, prefix);
        return 1;
    }
    if (!r.picture.warning.empty()) {
        Report w = report(Code::view_mismatch);
        w.other = r.picture.warning;
        print_report(err, w, prefix);
    }
    const Report written = write_svg(svg_path ? svg_path : r.svg_path, view::phrase_svg(r.picture));
    print_report(err, written, prefix);
    return written ? 1 : 0;
}

// Only an allocation can throw here (a string, a vector, a block).
int out_of_memory(std::FILE *err)
{
    print_report(err, report(Code::view_memory), prefix);
    return 1;
}

} // namespace

int view_phrase(const char *notes_path, const char *svg_path, std::FILE *err) noexcept
{
    try {
        return draw(read_phrase(notes_path), svg_path, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_notes(const std::vector<NoteLine> &lines, const char *notes_name, const char *svg_path,
               std::FILE *err) noexcept
{
    try {
        return draw(read_phrase_lines(lines, notes_name), svg_path, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err) noexcept
{
    if (answer_flag(argc, argv, {"segmix-view", view_usage, view_help}, stream_sink(out)))
        return 0;
    const char *notes = nullptr, *svg = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-o") == 0 && k + 1 < argc && !svg) {
            svg = argv[++k];
        } else if (argv[k][0] != '-' && !notes) {
            notes = argv[k];
        } else {
            notes = nullptr;
            break;
        }
    }
    if (!notes) {
        write_text(err, view_usage);
        return 2;
    }
    return view_phrase(notes, svg, err);
}
