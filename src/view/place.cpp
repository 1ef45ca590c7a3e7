/*
 * Works out where each note of a phrase lands in the data file from the plans alone, by replaying
 * place_note over the steps in order. Placer::next carries the output's length and freshness from
 * one landed note to the next. It stores spans relative to the shift accumulated so far.
 * Placer::settled adds the final shift back, so it is only right once every step has been through
 * next(), which is the order place_notes keeps.
 */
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

Placed Placer::next(const Step &s)
{
    Placed n;
    if (!s.runs)
        return n;
    // Each frame is 2 bytes, so frames 100..400 make a 600-byte note.
    const std::int64_t note = 2 * (std::int64_t{s.plan.frame[pt::end]} - s.plan.frame[pt::start]);
    Landing in;
    in.fresh = fresh_;
    in.file_length = d_;
    // Every note that landed kept riff_size 36 bytes above d, within range.
    in.riff_size = static_cast<std::int32_t>(d_ + empty_riff_size);
    in.data_size = static_cast<std::int32_t>(d_);
    in.overlap_bytes = s.plan.overlap_bytes;
    in.note_bytes = note;
    in.buffer_bytes = s.plan.buffer_bytes;
    const Placement w = place_note(in);
    if (w.refusal != Code::ok) {
        n.fate = Fate::too_large;
        return n;
    }
    // A note mixing in front moves every earlier note right; adding to shift_ instead of rewriting
    // them keeps earlier stored spans valid.
    shift_ += w.shift;
    const std::int64_t start = w.at + w.gap;
    n.fate = Fate::landed;
    n.fresh = fresh_;
    n.note = {start - shift_, start + note - shift_};
    n.buffer = {start - shift_, start + s.plan.buffer_bytes - shift_};
    // Only the mix that falls within the note itself is marked; any overlap past the note's end is
    // dropped.
    const std::int64_t mixed_end = std::min(w.mix_into + w.mix_bytes, note);
    if (w.mix_into < mixed_end)
        n.mixed = {start + w.mix_into - shift_, start + mixed_end - shift_};
    if (w.gap > 0)
        n.gap = {w.at - shift_, start - shift_};
    // The next note is placed on the output as this one left it.
    d_ = w.end;
    fresh_ = false;
    return n;
}

Placed Placer::settled(const Placed &n) const
{
    if (n.fate != Fate::landed)
        return n;
    Placed s = n;
    s.note = {n.note.from + shift_, n.note.to + shift_};
    s.buffer = {n.buffer.from + shift_, n.buffer.to + shift_};
    s.mixed = shifted(n.mixed, shift_);
    s.gap = shifted(n.gap, shift_);
    return s;
}

PlacedPhrase place_notes(std::span<const Step> steps)
{
    Placer placer;
    PlacedPhrase p;
    for (const Step &s : steps)
        p.notes.push_back(placer.next(s));
    for (Placed &n : p.notes)
        n = placer.settled(n);
    p.data_bytes = placer.data_bytes();
    return p;
}

} // namespace view
