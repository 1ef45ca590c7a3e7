#include "front/view.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/args.h"
#include "core/print.h"
#include "front/process.h"
#include "render/plan.h"
#include "render/render.h"
#include "view/html.h"
#include "view/text.h"
#include "wave/file.h"
#include "wave/header.h"
#include "wave/output.h"
#include "wave/source.h"

static const char view_help[] =
    "\n"
    "Draws the output that a notes file (segmix-batch's lines) has made into one\n"
    "SVG picture: FILE (.svg), or <outfile>.svg when -o is left out. It renders\n"
    "nothing and changes no other file: each line is planned as its run plans it\n"
    "and placed where the runs placed it, and <outfile>.whd and .dat are read.\n"
    "Every line must name the same outfile. With -o FILE.html it writes a page\n"
    "instead: the picture at the window's width, zoom in time (buttons, the wheel),\n"
    "and a player for the joined WAVE beside it (<outfile>, as segjoin joins it by\n"
    "default, or --audio FILE.wav; --embed-audio puts the audio in the page) with a\n"
    "cursor over the waveform; a click on a note or a finding plays from there.\n"
    "The lines are read as segmix-batch reads them, split by the rules of --quoting\n"
    "posix or --quoting windows, by default windows on Windows and posix elsewhere\n"
    "(see segmix-batch --help).\n"
    "\n"
    "The picture: the waveform (per pixel column the lowest and highest sample,\n"
    "200 columns a second, rows of 8 s); each note as a band with its line number,\n"
    "its source and its envelope (hover for its line and its plan); violet where\n"
    "it mixes into the output before it, grey for gaps and rests, red ticks where\n"
    "samples are at full scale (+-32767); the findings marked in their lane and\n"
    "listed below (a note cut short by its source's end, a click, another rate\n"
    "than the output's, ignored parameters, a likely typo, clipping); the lines\n"
    "that changed nothing listed last. --findings prints the findings on standard\n"
    "output, tab-separated (or as JSON lines), and draws only with -o.\n"
    "\n"
    "Exit status: 0 when the picture was written (or the findings printed); 1 when\n"
    "not, after one line that says why; 2 when the arguments are wrong.\n"
    "\n"
    "Example:\n"
    "  segmix-view phrase.txt -o phrase.svg\n";

view::NoteFacts note_facts(const char *const *argv, const ArgsSeen &seen, const NotePlan &plan,
                           const Volumes &volumes, const std::array<double, pt::count> &source_at,
                           bool rest, std::int32_t source_rate, std::int32_t output_rate)
{
    view::NoteFacts f;
    f.plan = plan;
    f.gains = {0, volumes.v1, volumes.v2, volumes.v5, volumes.v3, volumes.v4, 0};
    f.source_at = source_at;
    f.rest = rest;
    f.source_rate = source_rate;
    f.output_rate = output_rate;
    f.words = seen.argc - 1;
    f.unread = unread_words(seen.argc);
    for (std::size_t k = 0; k < seen.word.size(); ++k) {
        const WordSeen &w = seen.word[k];
        if (w.read && !w.whole)
            f.typos.push_back({params[k].name, argv[k], w.number, w.value});
    }
    return f;
}

namespace {

using view::LineView;
using view::NoteView;

// segmix-view's lines on standard error begin with its name.
constexpr char prefix[] = "segmix-view: ";

// A picture of more columns than this (about 5.8 hours) is not drawn.
constexpr std::int64_t max_columns = std::int64_t{1} << 22;
constexpr std::size_t block_bytes = std::size_t{1} << 20;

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
    if (w.report.code == Code::file_too_large)
        return report(Code::view_bad_header, name);
    if (!w)
        return w.report;
    if (check_output_header(w.value.bytes(), name, h) || h->sample_rate <= 0 || h->sample_rate > max_rate)
        return report(Code::view_bad_header, name);
    return {};
}

// A line as its run would take it: refused (into *refused), or planned.
bool plan_line(const NoteLine &l, const FmtRecord &fmt, std::int32_t rate, NoteView *note, LineView *refused)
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
    static_cast<view::NoteFacts &>(*note) =
        note_facts(argv.data(), args_seen(static_cast<int>(argv.size()), argv.data(), args), note->plan, volumes_of(args), source_at_points(src, note->plan), s.missing,
                   src.sample_rate, rate);
    return true;
}

// Reads the data file in blocks into the reducer.
Report read_data(const std::string &name, std::int32_t rate, std::vector<std::int64_t> marks,
                 view::Picture *p, std::vector<std::int64_t> *clipped_before,
                 std::vector<view::Reducer::Around> *around)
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
    *around = r.around();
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

namespace {

// Every line of the notes file that is not blank, split by the quoting rules
// given, or why the file cannot be read.
Report read_notes(const std::string &notes_path, Quoting quoting, std::vector<NoteLine> *lines)
{
    Result<File> in = open_stream(notes_path);
    int error = in.report.error;
    if (in) {
        NotesReader reader(in.value, quoting);
        for (NoteLine l; reader.next(&l);)
            if (!l.blank())
                lines->push_back(std::move(l));
        if (!reader.failed())
            return {};
        error = in.value.error();
    }
    Report r = report(Code::notes_unreadable, notes_path);
    r.error = error;
    return r;
}

} // namespace

PhraseRead read_phrase(const std::string &notes_path, Quoting quoting)
{
    std::vector<NoteLine> lines;
    if (Report r = read_notes(notes_path, quoting, &lines)) {
        PhraseRead out;
        out.error = std::move(r);
        return out;
    }
    return read_phrase_lines(lines, notes_path);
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
        s.runs = plan_line(*l, fmt, p.rate, &n, &r);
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
    std::vector<view::Reducer::Around> around;
    if ((out.error = read_data(names.data, p.rate, sorted, &p, &before, &around)))
        return out;
    const auto index = [&](std::int64_t s) {
        return static_cast<std::size_t>(std::ranges::lower_bound(sorted, s) - sorted.begin());
    };
    // Where a click is said already: every hard edge, and every note's start.
    view::Taken taken;
    for (const NoteView &n : p.notes) {
        taken.starts.push_back(n.where.note.from / 2);
        for (const view::Finding &f : view::note_findings(n, n.where.note.from / 2))
            if (f.kind == view::Kind::click)
                taken.edges.push_back(f.from);
    }
    std::ranges::sort(taken.starts);
    std::ranges::sort(taken.edges);
    for (std::size_t k = 0; k < p.notes.size(); ++k) {
        NoteView &n = p.notes[k];
        const std::int64_t from = n.where.note.from / 2, to = n.where.note.to / 2;
        n.clipped = before[index(to)] - before[index(from)];
        n.edges = {around[index(from)].before, around[index(from)].at, around[index(to)].before, around[index(to)].at};
        for (view::Finding &f : view::all_findings(n, from, to, n.edges, n.clipped, taken))
            p.findings.push_back({n.line, k, std::move(f)});
    }

    const std::int64_t held = p.samples * 2;
    const auto warn = [&](Code code, long long count, long long total, const std::string &file = {}) {
        Report w = report(code, file);
        w.count = count;
        w.total = total;
        p.warning += (p.warning.empty() ? "" : "; ") + report_text(w);
    };
    if (held != placed.data_bytes)
        warn(Code::view_data_not_theirs, held, placed.data_bytes);
    else if (header.data_size != held)
        warn(Code::view_header_disagrees, header.data_size, held);
    // A journal means a run was cut short: the files are not yet as the next
    // run will find them once it has undone that run. It is in the lock file,
    // or (left by an earlier version) in a file of its own.
    std::int64_t pending = 0;
    if (Result<File> lock = open_file(names.lock, "rb"); lock && lock.value.length(&pending) && pending > 0)
        warn(Code::view_journal_pending, 0, 0, names.lock);
    else if (open_file(names.journal, "rb"))
        warn(Code::view_journal_left, 0, 0, names.journal);
    return out;
}

std::string findings_text(const view::Picture &p, ViewOptions::Findings format)
{
    using view::decimal;
    const auto seconds = [&](std::int64_t samples) {
        return decimal((samples * 1000000 + p.rate / 2) / p.rate, 6);
    };
    const bool json = format == ViewOptions::Findings::json;
    std::string t = json ? "" : "line\tnote\tsource\twhat\tfrom\tto\tdetail\n";
    for (const view::Listed &x : p.findings) {
        const view::Finding &f = x.finding;
        const std::string note = decimal(static_cast<std::int64_t>(x.note + 1), 0);
        const std::string &source = p.notes[x.note].source;
        if (json)
            t += "{\"line\":" + decimal(x.line, 0) + ",\"note\":" + note + ",\"source\":" + view::json_string(source) +
                 ",\"what\":\"" + view::kind_name(f.kind) + "\",\"from\":" + seconds(f.from) + ",\"to\":" +
                 seconds(f.to) + ",\"detail\":" + view::json_string(f.detail) + "}\n";
        else
            t += decimal(x.line, 0) + "\t" + note + "\t" + view::tsv_field(source) + "\t" + view::kind_name(f.kind) +
                 "\t" + seconds(f.from) + "\t" + seconds(f.to) + "\t" + view::tsv_field(f.detail) + "\n";
    }
    return t;
}

namespace {

bool ends_with(const std::string &s, std::string_view end)
{
    if (s.size() < end.size())
        return false;
    for (std::size_t k = 0; k < end.size(); ++k) {
        char c = s[s.size() - end.size() + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[k])
            return false;
    }
    return true;
}

bool is_page(const std::string &path)
{
    return ends_with(path, ".html") || ends_with(path, ".htm");
}

bool is_absolute(const std::string &p)
{
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
}

// The current folder, as an absolute name; "." where it cannot be told.
std::string current_folder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec)
        return ".";
    const std::u8string u = here.u8string();
    return std::string(u.begin(), u.end());
}

// A path's parts: "." and empty ones left out, ".." taking back the part
// before it where there is one.
std::vector<std::string> parts(const std::string &path, bool absolute)
{
    std::vector<std::string> found;
    std::string part;
    const auto flush = [&] {
        if (part == ".." && absolute && !found.empty())
            found.pop_back();
        else if (!part.empty() && part != "." && !(part == ".." && absolute))
            found.push_back(part);
        part.clear();
    };
    for (const char c : path) {
        if (c == '/' || c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    return found;
}

std::string folder_of(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Where the page finds the audio: a path relative to the page's folder, or a
// file: URL where the two have no folder in common to go from.
std::string audio_url(const std::string &page, const std::string &audio)
{
    std::vector<std::string> from = parts(folder_of(page), false), to = parts(audio, false);
    const bool lexical = !is_absolute(page) && !is_absolute(audio) && std::ranges::count(from, "..") == 0;
    if (!lexical) {
        const auto absolute = [](const std::string &p) { return is_absolute(p) ? p : current_folder() + "/" + p; };
        const std::string a = absolute(audio);
        from = parts(folder_of(absolute(page)), true);
        to = parts(a, true);
        if (from.empty() || to.empty() || from[0] != to[0]) {
            std::string url;
            for (const std::string &x : to)
                url += "/" + x;
            return "file://" + view::url_path(url);
        }
    }
    std::size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string rel;
    for (std::size_t k = common; k < from.size(); ++k)
        rel += "../";
    for (std::size_t k = common; k < to.size(); ++k)
        rel += to[k] + (k + 1 < to.size() ? "/" : "");
    return view::url_path(rel);
}

// Streams the joined WAVE (the header file as it is, then the samples the
// picture holds) into the page as base64.
Report embed_audio(File &page, const PhraseRead &r)
{
    const OutputNames names = output_names(r.picture.outfile);
    Result<Block> header = read_whole_file(names.header);
    if (!header)
        return std::move(header.report);
    Result<File> data = open_file(names.data, "rb");
    if (!data)
        return std::move(data.report);
    view::Base64 b64;
    std::string chunk = b64.feed(header.value.data.get(), header.value.size);
    page.write(chunk.data(), chunk.size());
    std::vector<unsigned char> block(block_bytes);
    for (std::int64_t left = r.picture.samples * 2; left > 0 && page.ok();) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, block_bytes));
        if (!data.value.read(block.data(), want))
            return data.value.first_failure(names.data);
        chunk = b64.feed(block.data(), want);
        page.write(chunk.data(), chunk.size());
        left -= static_cast<std::int64_t>(want);
    }
    chunk = b64.finish();
    page.write(chunk.data(), chunk.size());
    return {};
}

// Writes the picture whole through a scratch file beside it; a failure names
// the picture, whose name the user gave.
Report write_picture(const std::string &path, const PhraseRead &r, const ViewOptions &o)
{
    Report own;
    Report w;
    if (is_page(path)) {
        const view::Page page = view::phrase_page(r.picture);
        const std::string audio = o.audio ? o.audio : r.picture.outfile;
        w = write_whole(final_path(path), true, [&](File &f) {
            f.write(page.head.data(), page.head.size());
            if (o.embed_audio) {
                static constexpr char scheme[] = "data:audio/wav;base64,";
                f.write(scheme, sizeof scheme - 1);
                if ((own = embed_audio(f, r)))
                    return own;
            } else {
                const std::string url = view::xml_text(audio_url(path, audio));
                f.write(url.data(), url.size());
            }
            f.write(page.tail.data(), page.tail.size());
            return Report{};
        });
    } else {
        const std::string svg = view::phrase_svg(r.picture);
        w = write_whole(final_path(path), true, [&](File &f) {
            f.write(svg.data(), svg.size());
            return Report{};
        });
    }
    if (w.code == Code::file_failed && !own)
        w.file = path;
    return w;
}

// Why the picture must not be written at path: an input's name, or a device
// or a pipe, which a picture written whole would replace.
Report refuse_picture(const std::string &path, const std::vector<NoteLine> &lines, const std::string &notes_name)
{
    const InputGuard guard(path, notes_name);
    if (Report r = guard.check_notes())
        return r;
    for (const NoteLine &l : lines)
        if (Report r = guard.check_line(l))
            return r;
    if (const Result<PathKind> kind = path_kind(path); kind && kind.value == PathKind::other)
        return report(Code::not_regular, path);
    return {};
}

int draw(const std::vector<NoteLine> &lines, const std::string &notes_name, const ViewOptions &o,
         std::FILE *out, std::FILE *err)
{
    const PhraseRead r = read_phrase_lines(lines, notes_name);
    if (r.error) {
        print_report(err, r.error, prefix);
        return 1;
    }
    const std::string path = o.picture ? o.picture : r.svg_path;
    if (o.draw)
        if (Report refused = refuse_picture(path, lines, notes_name)) {
            print_report(err, refused, prefix);
            return 1;
        }
    if (!r.picture.warning.empty()) {
        Report w = report(Code::view_mismatch);
        w.other = r.picture.warning;
        print_report(err, w, prefix);
    }
    if (o.findings != ViewOptions::Findings::none && out) {
        const std::string t = findings_text(r.picture, o.findings);
        write_text(out, t);
        std::fflush(out);
    }
    if (o.findings_out)
        *o.findings_out = r.picture.findings;
    if (!o.draw)
        return 0;
    const Report written = write_picture(path, r, o);
    print_report(err, written, prefix);
    return written ? 1 : 0;
}

// Only an allocation can throw here (a string, a vector, a block).
int out_of_memory(std::FILE *err)
{
    print_report(err, report(Code::view_memory), prefix);
    return 1;
}

ViewOptions picture_only(const char *svg_path)
{
    ViewOptions o;
    o.picture = svg_path;
    return o;
}

} // namespace

int view_phrase(const char *notes_path, const ViewOptions &o, std::FILE *out, std::FILE *err) noexcept
{
    try {
        std::vector<NoteLine> lines;
        if (Report r = read_notes(notes_path, o.quoting, &lines)) {
            print_report(err, r, prefix);
            return 1;
        }
        return draw(lines, notes_path, o, out, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_phrase(const char *notes_path, const char *svg_path, std::FILE *err) noexcept
{
    return view_phrase(notes_path, picture_only(svg_path), nullptr, err);
}

int view_notes(const std::vector<NoteLine> &lines, const char *notes_name, const ViewOptions &o,
               std::FILE *out, std::FILE *err) noexcept
{
    try {
        return draw(lines, notes_name, o, out, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_notes(const std::vector<NoteLine> &lines, const char *notes_name, const char *svg_path,
               std::FILE *err) noexcept
{
    return view_notes(lines, notes_name, picture_only(svg_path), nullptr, err);
}

int view_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err) noexcept
{
    if (answer_flag(argc, argv, {"segmix-view", view_usage, view_help}, stream_sink(out)))
        return 0;
    const char *notes = nullptr;
    ViewOptions o;
    bool ok = true, quoting_given = false;
    for (int k = 1; k < argc && ok; ++k) {
        const std::string_view a = argv[k];
        if (a == "-o" && k + 1 < argc && !o.picture) {
            o.picture = argv[++k];
        } else if (a == "--audio" && k + 1 < argc && !o.audio) {
            o.audio = argv[++k];
        } else if (a == "--embed-audio" && !o.embed_audio) {
            o.embed_audio = true;
        } else if ((a == "--findings" || a == "--findings=tsv" || a == "--findings=json") &&
                   o.findings == ViewOptions::Findings::none) {
            o.findings = a == "--findings=json" ? ViewOptions::Findings::json : ViewOptions::Findings::tsv;
        } else if (a == "--quoting" && k + 1 < argc && !quoting_given && quoting_named(argv[k + 1], &o.quoting)) {
            quoting_given = true;
            ++k;
        } else if (argv[k][0] != '-' && !notes) {
            notes = argv[k];
        } else {
            ok = false;
        }
    }
    // The audio goes with a page.
    if ((o.audio || o.embed_audio) && (!o.picture || !is_page(o.picture)))
        ok = false;
    if (!notes || !ok) {
        write_text(err, view_usage);
        return 2;
    }
    o.draw = o.findings == ViewOptions::Findings::none || o.picture;
    return view_phrase(notes, o, out, err);
}
