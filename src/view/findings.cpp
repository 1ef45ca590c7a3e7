/*
 * Turns the facts of one note into findings a listener can act on: parameters left unread, words
 * read otherwise than written, a source at another rate, silence past the source's end, hard gain
 * edges, jumps between output samples at its ends, and clipping. note_findings draws only on the
 * note's own facts; all_findings adds the checks that need the final output and the other notes'
 * click positions, so that one click is reported once. Positions are output samples, offset from
 * the note's start by frame counts of its plan.
 */
#include "view/findings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/params.h"
#include "view/text.h"

namespace view {

// A value outside the enumerators falls out of the switch and gets an empty name.
const char *kind_name(FindingKind k)
{
    switch (k) {
    case FindingKind::ignored: return "ignored";
    case FindingKind::typo: return "typo";
    case FindingKind::rate: return "rate";
    case FindingKind::cut: return "cut";
    case FindingKind::click: return "click";
    case FindingKind::clipping: return "clipping";
    }
    return "";
}

namespace {

constexpr const char *point_names[pt::count] = {"start", "p1", "p2", "p5", "p3", "p4", "end"};

std::string percent(double gain)
{
    return trimmed(gain * 100, 2) + " %";
}

// Why the form leaves words unread, by how many were given.
std::string unread_detail(int words, int unread)
{
    const std::string given = count_of(words, "parameter", "parameters");
    // Three cases: fewer than long_form_params words means the short form was read; exactly one
    // short of max_params means the extra word would be p5, which needs v5 too; otherwise only the
    // words past max_params went unread.
    if (words < long_form_params)
        return given + ": the short form reads " + decimal(short_form_params, 0) + " (the long form needs " +
               decimal(long_form_params, 0) + "), " + decimal(unread, 0) + " ignored";
    if (words == max_params - 1)
        return given + ": p5 is read only with v5 (" + decimal(max_params, 0) + " parameters), 1 ignored";
    return given + ": " + decimal(max_params, 0) + " at most are read, " + decimal(unread, 0) + " ignored";
}

void add(std::vector<Finding> *out, FindingKind kind, std::int64_t from, std::int64_t to, std::string detail)
{
    out->push_back({kind, from, to, std::move(detail)});
}

// Each frame where one or more points meet with different gains: the gain
// steps there in one sample, by its step times the source's value.
void hard_edges(const NoteFacts &f, std::int64_t start, std::vector<Finding> *out)
{
    const auto &i = f.plan.frame;
    // A note with no frames has no edges.
    if (i[pt::end] <= i[pt::start])
        return;
    for (std::size_t a = 0; a + 1 < pt::count;) {
        std::size_t b = a;
        // Points a to b share one frame, so the gain steps from gains[a] to gains[b] at once; e.g.
        // start and p1 both at frame 100, v1 at 0.8 and the source at 2000 give 1600, at least
        // edge_step, so a click at its start.
        while (b + 1 < pt::count && i[b + 1] == i[a])
            ++b;
        // The step at the end is felt on the note's last sample.
        const double x = b == pt::end ? f.source_at[pt::end] : f.source_at[a];
        const double step = std::abs(f.gains[b] - f.gains[a]) * std::abs(x);
        if (b > a && step >= edge_step) {
            // The frame's offset from the note's first frame is its offset in the output from
            // start.
            const std::int64_t at = start + (std::int64_t{i[a]} - i[pt::start]);
            const std::string where = a == pt::start ? "its start" : b == pt::end ? "its end"
                                                                                  : std::string(point_names[b]);
            add(out, FindingKind::click, at, at,
                "hard edge at " + where + ": gain " + percent(f.gains[a]) + " to " + percent(f.gains[b]) +
                    " in one sample, the source at " + trimmed(x, 1));
        }
        // After a group, a moves to its last point, whose next frame differs, so it stands alone;
        // a lone point advances by one.
        a = std::max(b, a + 1);
    }
}

} // namespace

bool plays_at_another_speed(bool rest, std::int32_t source_rate, std::int32_t output_rate)
{
    return !rest && source_rate > 0 && source_rate != output_rate;
}

std::vector<Finding> note_findings(const NoteFacts &f, std::int64_t start)
{
    std::vector<Finding> out;
    const auto &i = f.plan.frame;
    // One past the note's last output sample, the note being frame[end] - frame[start] samples
    // long.
    const std::int64_t end = start + (std::int64_t{i[pt::end]} - i[pt::start]);
    if (f.unread > 0)
        add(&out, FindingKind::ignored, start, end, unread_detail(f.words, f.unread));
    for (const Word &w : f.typos)
        add(&out, FindingKind::typo, start, end,
            std::string(w.name) + " `" + w.text + "` " +
                (w.number ? "reads as " + trimmed(w.value, 6) : "holds no number: " + trimmed(w.value, 6) + " stands"));
    if (plays_at_another_speed(f.rest, f.source_rate, f.output_rate))
        add(&out, FindingKind::rate, start, end,
            "its source is at " + decimal(f.source_rate, 0) + " Hz, the output at " + decimal(f.output_rate, 0) +
                " Hz: it plays " + trimmed(static_cast<double>(f.output_rate) / f.source_rate, 3) +
                " times as fast");
    const std::int32_t available = f.plan.frames_available;
    // A cut needs a nonzero rate for the millisecond division; the silence begins at the later of
    // the note's start and the source's end. E.g. frames 1000 to 5410 with 1000 available at 44100
    // Hz: 4410 frames, (4410000 + 22050) / 44100 = 100 ms.
    if (!f.rest && i[pt::end] > available && i[pt::end] > i[pt::start] && f.source_rate > 0) {
        const std::int64_t from = std::max(i[pt::start], available);
        const std::int64_t frames = i[pt::end] - from;
        add(&out, FindingKind::cut, start + (from - i[pt::start]), end,
            "it runs past its source's end: its last " +
                decimal((frames * 1000 + f.source_rate / 2) / f.source_rate, 0) + " ms are silence");
    }
    hard_edges(f, start, &out);
    return out;
}

std::vector<Finding> all_findings(const NoteFacts &f, std::int64_t start, std::int64_t end,
                                  const Edges &edges, std::int64_t clipped, const Taken &taken)
{
    std::vector<Finding> out = note_findings(f, start);
    // A jump goes unsaid where this note already reports a click, where any note's hard edge lies
    // (taken.edges sorted for binary_search), or, at this note's end only, where a note starts and
    // says it.
    const auto said = [&](std::int64_t at, bool at_end) {
        return std::ranges::any_of(out, [&](const Finding &x) { return x.kind == FindingKind::click && x.from == at; }) ||
               std::ranges::binary_search(taken.edges, at) || (at_end && std::ranges::binary_search(taken.starts, at));
    };
    // A note of no samples has no ends to check.
    if (end > start) {
        const struct {
            std::int64_t at;
            int before, after;
            const char *where;
        } ends[] = {{start, edges.before_start, edges.start, "start"}, {end, edges.before_end, edges.end, "end"}};
        for (const auto &e : ends) {
            // The int16 samples are widened to int, so their difference, at most 65535, cannot
            // overflow.
            const int jump = std::abs(e.after - e.before);
            if (jump >= jump_step && !said(e.at, e.at == end))
                add(&out, FindingKind::click, e.at, e.at,
                    "the output jumps by " + decimal(jump, 0) + " between two samples at its " + e.where +
                        " (from " + decimal(e.before, 0) + " to " + decimal(e.after, 0) + ")");
        }
    }
    // The note to turn down is the one whose own rendering clipped; its
    // span's count adds only what the notes it mixes with brought.
    const std::string at_full = count_of(clipped, "sample", "samples") + " of its span at full scale";
    if (f.rendered_clipped > 0)
        add(&out, FindingKind::clipping, start, end,
            "its rendering clipped " + count_of(f.rendered_clipped, "sample", "samples") + " to +-32767" +
                (clipped > f.rendered_clipped ? "; " + at_full : ""));
    else if (clipped > 0)
        add(&out, FindingKind::clipping, start, end,
            at_full + " (+-32767) where it mixes with other notes; its own rendering did not clip");
    return out;
}

} // namespace view
