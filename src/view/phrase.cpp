#include "view/phrase.h"

#include <algorithm>

#include "core/planned.h"
#include "core/print.h"
#include "render/render.h"
#include "view/text.h"
#include "wave/file.h"
#include "wave/journal.h"

namespace view {

namespace {

// A picture of more columns than this (about 5.8 hours) is not drawn.
constexpr std::int64_t max_columns = std::int64_t{1} << 22;
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// Why a line changes nothing, as the picture says it: the run's own message
// without its line end, in words where the message is Shift-JIS.
std::string refusal_words(const Report &r)
{
    if (r.code == Code::only_16bit)
        return "not 16 bits per sample";
    std::string s = report_text(r);
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

std::string kept(std::string_view text)
{
    return shorten(text, kept_characters);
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

// The samples that a note's own rendering clips: the note rendered alone,
// in memory, as its run renders it; mixed into silence where the run mixes it
// into earlier output, which the picture no longer has as it was.
std::int64_t clipped_alone(const PlannedNote &n)
{
    if (n.load.missing)
        return 0;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(n.plan.buffer_bytes));
    return render_note(n.plan, volumes_of(n.args), n.src, 0, buffer).clipped_samples;
}

// A line as its run would take it: refused (into *refused), or planned.
bool plan_line(const NoteLine &l, std::int32_t rate, NoteView *note, LineView *refused)
{
    refused->line = note->line = l.number;
    refused->text = note->text = kept(l.text);
    const std::vector<const char *> argv = argv_of(l.words);
    const int argc = static_cast<int>(argv.size());
    PlannedNote n;
    plan_numbers(argc, argv[arg::outfile], argv[arg::infile], read_numbers(argc, argv.data()), format_at_rate(rate),
                 &n);
    if (n.refusal) {
        refused->why = n.refusal.code == Code::bad_params ? "invalid parameters" : refusal_words(n.refusal);
        return false;
    }
    note->plan = n.plan;
    note->source = kept(n.args.infile);
    static_cast<NoteFacts &>(*note) =
        note_facts(argv.data(), args_seen(argc, argv.data(), n.args), n.plan, volumes_of(n.args),
                   source_at_points(n.src, n.plan), n.load.missing, n.src.sample_rate, rate);
    note->rendered_clipped = clipped_alone(n);
    return true;
}

// Reads the data file in blocks into the reducer, which counts clips at marks.
Report read_data(const std::string &name, std::int32_t rate, std::vector<std::int64_t> marks, Picture *p,
                 std::vector<std::int64_t> *clipped_before, std::vector<Reducer::Around> *around)
{
    Result<File> o = open_file(name, "rb");
    if (!o)
        return missing(o.report) ? report(Code::view_no_output, name) : o.report;
    File &f = o.value;
    std::int64_t length = 0;
    if (!f.length(&length))
        return f.first_failure(name);
    const std::int64_t samples = length / 2;
    if (length > max_file_bytes || columns_for(samples, rate, layout::per_second) > max_columns)
        return report(Code::view_too_long, name);
    Reducer r(samples, rate, layout::per_second, std::move(marks));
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

// Each note's clips, the samples at its ends and its findings, from the
// output's samples.
Report find_in_output(const std::string &data, Picture *p)
{
    // The clips counted at each note's ends, so a note's count is a difference.
    std::vector<std::int64_t> sorted;
    for (const NoteView &n : p->notes) {
        sorted.push_back(n.where.note.from / 2);
        sorted.push_back(n.where.note.to / 2);
    }
    std::ranges::sort(sorted);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::int64_t> before;
    std::vector<Reducer::Around> around;
    if (Report r = read_data(data, p->rate, sorted, p, &before, &around))
        return r;
    const auto index = [&](std::int64_t s) {
        return static_cast<std::size_t>(std::ranges::lower_bound(sorted, s) - sorted.begin());
    };
    // Where a click is said already: every hard edge, and every note's start.
    Taken taken;
    for (const NoteView &n : p->notes) {
        taken.starts.push_back(n.where.note.from / 2);
        for (const Finding &f : note_findings(n, n.where.note.from / 2))
            if (f.kind == FindingKind::click)
                taken.edges.push_back(f.from);
    }
    std::ranges::sort(taken.starts);
    std::ranges::sort(taken.edges);
    for (std::size_t k = 0; k < p->notes.size(); ++k) {
        NoteView &n = p->notes[k];
        const std::int64_t from = n.where.note.from / 2, to = n.where.note.to / 2;
        n.clipped = before[index(to)] - before[index(from)];
        n.edges = {around[index(from)].before, around[index(from)].at, around[index(to)].before,
                   around[index(to)].at};
        std::vector<Finding> found = all_findings(n, from, to, n.edges, n.clipped, taken);
        // A note's findings in time order, as a listener meets them.
        std::ranges::stable_sort(found, {}, &Finding::from);
        for (Finding &f : found)
            p->findings.push_back({n.line, k, std::move(f)});
    }
    return {};
}

// A warning of the picture's, in the message table's words.
void warn(Picture *p, Code code, long long count, long long total, const std::string &file = {})
{
    Report w = report(code, file);
    w.count = count;
    w.total = total;
    p->warning += (p->warning.empty() ? "" : "; ") + report_text(w);
}

// What the picture warns of: files that are not (only) these notes' output,
// and a run cut short, whose journal the next run deals with first.
void warnings(const OutputNames &names, const OutputHeader &header, std::int64_t data_bytes, Picture *p)
{
    const std::int64_t held = p->samples * 2;
    if (held != data_bytes)
        warn(p, Code::view_data_not_theirs, held, data_bytes);
    else if (header.data_size != held)
        warn(p, Code::view_header_disagrees, header.data_size, held);
    const PendingJournal pending = pending_journal(names);
    if (pending.in_lock == JournalFound::whole)
        warn(p, Code::view_journal_pending, 0, 0, names.lock);
    else if (pending.in_lock == JournalFound::foreign)
        warn(p, Code::view_journal_foreign, 0, 0, names.lock);
    else if (pending.legacy)
        warn(p, Code::view_journal_left, 0, 0, names.journal);
}

} // namespace

NoteFacts note_facts(const char *const *argv, const ArgsSeen &seen, const NotePlan &plan, const Volumes &volumes,
                     const std::array<double, pt::count> &source_at, bool rest, std::int32_t source_rate,
                     std::int32_t output_rate)
{
    NoteFacts f;
    f.plan = plan;
    f.gains = gains_at_points(volumes);
    f.source_at = source_at;
    f.rest = rest;
    f.source_rate = source_rate;
    f.output_rate = output_rate;
    f.words = seen.argc - 1;
    f.unread = unread_words(seen.argc);
    f.tempo = length_tempo(argv[arg::length]);
    for (std::size_t k = 0; k < seen.word.size(); ++k) {
        const WordSeen &w = seen.word[k];
        if (w.read && !w.whole)
            f.typos.push_back({params[k].name, kept(argv[k]), w.number, w.value});
    }
    return f;
}

PhraseReader::PhraseReader(std::string notes_name, bool wait_for_header)
    : notes_name_(std::move(notes_name)), wait_for_header_(wait_for_header)
{
}

void PhraseReader::refuse(LineView v)
{
    ++p_.refused_lines;
    // The first lines by number are kept: lines planned once the header
    // could be read come after later ones.
    const auto at = std::ranges::upper_bound(p_.refused, v.line, {}, &LineView::line);
    if (p_.refused.size() < layout::refused_kept || at != p_.refused.end()) {
        p_.refused.insert(at, std::move(v));
        if (p_.refused.size() > layout::refused_kept)
            p_.refused.pop_back();
    }
}

bool PhraseReader::add(const NoteLine &l)
{
    if (error_)
        return false;
    if (l.blank())
        return true;
    if (!names_outfile(l)) {
        refuse({l.number, kept(l.text), l.refused != Code::ok ? refusal_words(report(l.refused)) : "too few parameters"});
        return true;
    }
    if (outfile_.empty()) {
        outfile_ = l.words[0];
    } else if (l.words[0] != outfile_) {
        error_ = report(Code::view_outfiles, notes_name_);
        error_.first = outfile_;
        error_.other = l.words[0];
        error_.line = l.number;
        return false;
    }
    if (header_known())
        plan(l);
    else if (wait_for_header_)
        waiting_.push_back(l);
    return true;
}

bool PhraseReader::header_known()
{
    if (header_)
        return true;
    if (header_error_ && !wait_for_header_)
        return false;
    OutputHeader h;
    if ((header_error_ = read_header_file(output_names(outfile_).header, &h)))
        return false;
    header_ = h;
    p_.rate = h.sample_rate;
    for (const NoteLine &w : waiting_)
        plan(w);
    waiting_.clear();
    return true;
}

void PhraseReader::plan(const NoteLine &l)
{
    NoteView n;
    LineView r;
    Step s;
    s.runs = plan_line(l, p_.rate, &n, &r);
    s.plan = n.plan;
    const Placed w = placer_.next(s);
    if (w.fate == Fate::landed) {
        n.where = w;
        n.place = p_.notes.size() + 1;
        p_.notes.push_back(std::move(n));
        return;
    }
    if (w.fate == Fate::too_large)
        r.why = "output would exceed 2 GiB";
    refuse(std::move(r));
}

PhraseRead PhraseReader::finish(bool lock)
{
    PhraseRead out;
    if ((out.error = error_))
        return out;
    if (outfile_.empty()) {
        out.error = report(Code::view_no_outfile, notes_name_);
        return out;
    }
    if (lock) {
        // As a join reads the output: a run going on finishes first, and a
        // killed one is undone.
        if ((out.error = settle_to_read(outfile_, &out.held, &out.notice)))
            return out;
    }
    if (!header_known()) {
        out.error = header_error_;
        return out;
    }
    const OutputNames names = output_names(outfile_);
    OutputHeader header;
    if ((out.error = read_header_file(names.header, &header)))
        return out;
    p_.outfile = outfile_;
    out.svg_path = outfile_ + ".svg";
    for (NoteView &n : p_.notes)
        n.where = placer_.settled(n.where);
    if ((out.error = find_in_output(names.data, &p_)))
        return out;
    warnings(names, header, placer_.data_bytes(), &p_);
    out.picture = std::move(p_);
    return out;
}

Report read_notes(const std::string &notes_path, Quoting quoting, PhraseReader *reader,
                  const std::function<void(const NoteLine &)> &each)
{
    Result<File> in = open_stream(notes_path);
    int error = in.report.error;
    if (in) {
        NotesReader lines(in.value, quoting);
        for (NoteLine l; lines.next(&l) && reader->add(l);)
            if (each)
                each(l);
        if (!lines.failed())
            return {};
        error = in.value.error();
    }
    Report r = report(Code::notes_unreadable, notes_path);
    r.error = error;
    return r;
}

PhraseRead read_phrase(const std::string &notes_path, Quoting quoting)
{
    PhraseReader reader(notes_path);
    if (Report r = read_notes(notes_path, quoting, &reader)) {
        PhraseRead out;
        out.error = std::move(r);
        return out;
    }
    return reader.finish();
}

std::string findings_text(const Picture &p, FindingsFormat format)
{
    const auto seconds = [&](std::int64_t samples) { return decimal((samples * 1000000 + p.rate / 2) / p.rate, 6); };
    const bool json = format == FindingsFormat::json;
    std::string t = json ? "" : "line\tnote\tsource\twhat\tfrom\tto\tdetail\n";
    for (const Listed &x : p.findings) {
        const Finding &f = x.finding;
        const std::string note = decimal(static_cast<std::int64_t>(x.note + 1), 0);
        const std::string &source = p.notes[x.note].source;
        if (json)
            t += "{\"line\":" + decimal(x.line, 0) + ",\"note\":" + note + ",\"source\":" + json_string(source) +
                 ",\"what\":\"" + kind_name(f.kind) + "\",\"from\":" + seconds(f.from) + ",\"to\":" + seconds(f.to) +
                 ",\"detail\":" + json_string(f.detail) + "}\n";
        else
            t += decimal(x.line, 0) + "\t" + note + "\t" + tsv_field(source) + "\t" + kind_name(f.kind) + "\t" +
                 seconds(f.from) + "\t" + seconds(f.to) + "\t" + tsv_field(f.detail) + "\n";
    }
    return t;
}

} // namespace view
