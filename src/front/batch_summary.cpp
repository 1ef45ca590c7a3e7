/*
 * Collects what each line of a batch came to in a Tally and prints it as the summary on standard
 * error. Tally::add_run counts a finished run. A nonzero status sends it to the failed lines;
 * otherwise its words are read again to find the same findings the picture would mark. add_refused
 * counts a line that never ran. Each kind keeps its lines in a LineNumbers, which holds only a
 * count, the first ten numbers as text and the last one added. print_summary then prints the head
 * line, the kept reasons, and one line for each kind that has lines.
 */
#include "front/batch_summary.h"

#include "core/notes.h"
#include "core/print.h"
#include "front/view.h"
#include "view/findings.h"

std::string batch_line_prefix(long number)
{
    Report at = report(Code::line_of);
    at.line = number;
    return batch_prefix + report_text(at);
}

// Only the first ten numbers become text; the eleventh adds ", ..." once, and later ones only
// raise count and last. Adding 3, 7 and 12 gives "3, 7, 12".
void LineNumbers::add(long number)
{
    last = number;
    if (count < listed_at_most)
        first += (first.empty() ? "" : ", ") + std::to_string(number);
    else if (count == listed_at_most)
        first += ", ...";
    ++count;
}

std::string LineNumbers::listed() const
{
    return (count == 1 ? "(line " : "(lines ") + first + ")";
}

void Tally::add_failed(long number, const Report &why)
{
    // A run too short to read prints its usage line; the summary says why.
    if (failed.count < LineNumbers::listed_at_most)
        reasons.emplace_back(number, why.code == Code::usage ? report(Code::too_few_params) : why);
    failed.add(number);
}

void Tally::add_refused(long number, const Report &why)
{
    // A refused line counts as a run too, so runs includes it as well as the failed lines.
    ++runs;
    add_failed(number, why);
}

namespace {

// Clipping maps to no list (null), because add_run counts it from the run's own clipped samples.
LineNumbers *numbers_of(Tally *t, view::FindingKind k)
{
    switch (k) {
    case view::FindingKind::cut: return &t->cut;
    case view::FindingKind::click: return &t->edge;
    case view::FindingKind::ignored: return &t->ignored;
    case view::FindingKind::typo: return &t->typo;
    case view::FindingKind::rate: return &t->rates;
    case view::FindingKind::clipping: break;
    }
    return nullptr;
}

} // namespace

void Tally::add_run(long number, int status, const RunFacts &f, const std::vector<std::string> &words)
{
    ++runs;
    // A failed run's refusal is its reason, and none of its findings are counted.
    if (status != 0) {
        add_failed(number, f.refusal);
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
    // Reading the words with the run's own reader gives the same parameters the run used, so the
    // findings match the picture's.
    read_note_args(argc, argv.data(), &args, &tp);
    const view::NoteFacts facts = view::note_facts(argv.data(), args_seen(argc, argv.data(), args), f.plan, f.volumes,
                                             f.source_at, f.silent, f.source_rate, f.output_rate);
    // One note can give several findings of one kind; comparing with last adds its line to that
    // kind only once.
    for (const view::Finding &x : view::note_findings(facts, 0))
        if (LineNumbers *l = numbers_of(this, x.kind); l && (l->count == 0 || l->last != number))
            l->add(number);
}

namespace {

// One line of the summary: code's text with the count and the line numbers.
void print_numbers(std::FILE *err, Code code, const LineNumbers &l, long long total = 0)
{
    // A kind with no lines prints nothing at all.
    if (l.count == 0)
        return;
    Report r = report(code);
    r.count = l.count;
    r.lines = l.listed();
    r.total = total;
    print_report(err, r, batch_prefix);
}

} // namespace

void print_summary(std::FILE *err, const Tally &t, double seconds)
{
    // The head's code depends on whether any line failed; its total is every run, refused lines
    // included.
    Report head = report(t.failed.count == 0 ? Code::batch_summary : Code::batch_summary_failed);
    head.total = t.runs;
    head.count = t.failed.count;
    head.lines = t.failed.listed();
    head.seconds = seconds;
    print_report(err, head, batch_prefix);
    for (const auto &[number, why] : t.reasons)
        print_report(err, why, batch_line_prefix(number).c_str());
    print_numbers(err, Code::batch_silent, t.silent);
    print_numbers(err, Code::batch_rates, t.rates);
    print_numbers(err, Code::batch_clipped, t.clipped, t.clipped_samples);
    print_numbers(err, Code::batch_cut, t.cut);
    print_numbers(err, Code::batch_edge, t.edge);
    print_numbers(err, Code::batch_ignored, t.ignored);
    print_numbers(err, Code::batch_typo, t.typo);
}

void print_findings(std::FILE *err, const std::vector<view::Listed> &found)
{
    LineNumbers notes;
    // Consecutive findings on the same line add that line once; last starts at 0 and lines count
    // from 1, so the first finding always adds its line.
    long last = 0;
    for (const view::Listed &f : found)
        if (f.line != last)
            notes.add(last = f.line);
    if (!found.empty()) {
        Report r = report(Code::batch_findings);
        // The count is every finding, while lines lists each line only once.
        r.count = static_cast<long long>(found.size());
        r.lines = notes.listed();
        print_report(err, r, batch_prefix);
    }
}
