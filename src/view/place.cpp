#include "view/place.h"

#include <algorithm>

#include "wave/header.h"
#include "wave/placement.h"

namespace view {

namespace {

Span shifted(Span s, std::int64_t by)
{
    return s.empty() ? Span{} : Span{s.from + by, s.to + by};
}

} // namespace

PlacedPhrase place_notes(std::span<const Step> steps)
{
    PlacedPhrase p;
    p.notes.resize(steps.size());
    // A note that mixes in front of the whole output moves everything before
    // it right. Rather than move each earlier note, spans are kept relative to
    // the total shift so far (stored = position - shift) and settled at the end.
    std::int64_t shift = 0;
    std::int64_t d = 0; // the data file's length, and the header's data_size
    bool fresh = true;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step &s = steps[k];
        Placed &n = p.notes[k];
        if (!s.runs)
            continue;
        const std::int64_t note = 2 * (std::int64_t{s.plan.frame[pt::end]} - s.plan.frame[pt::start]);
        Landing in;
        in.fresh = fresh;
        in.file_length = d;
        // Every note that landed kept riff_size 36 bytes above d, within range.
        in.riff_size = static_cast<std::int32_t>(d + empty_riff_size);
        in.data_size = static_cast<std::int32_t>(d);
        in.overlap_bytes = s.plan.overlap_bytes;
        in.note_bytes = note;
        in.buffer_bytes = s.plan.buffer_bytes;
        const Placement w = place_note(in);
        if (w.refusal != Code::ok) {
            n.fate = Fate::too_large;
            continue;
        }
        shift += w.shift;
        const std::int64_t start = w.at + w.gap;
        n.fate = Fate::landed;
        n.fresh = fresh;
        n.note = {start - shift, start + note - shift};
        n.buffer = {start - shift, start + s.plan.buffer_bytes - shift};
        const std::int64_t mixed_end = std::min(w.mix_into + w.mix_bytes, note);
        if (w.mix_into < mixed_end)
            n.mixed = {start + w.mix_into - shift, start + mixed_end - shift};
        if (w.gap > 0)
            n.gap = {w.at - shift, start - shift};
        d = w.end;
        fresh = false;
    }
    for (Placed &n : p.notes) {
        if (n.fate != Fate::landed)
            continue;
        n.note = {n.note.from + shift, n.note.to + shift};
        n.buffer = {n.buffer.from + shift, n.buffer.to + shift};
        n.mixed = shifted(n.mixed, shift);
        n.gap = shifted(n.gap, shift);
    }
    p.data_bytes = d;
    return p;
}

} // namespace view
