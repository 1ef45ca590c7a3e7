// Where each note of a phrase lands in the output, from the plans alone: the
// rule by which a run places its segment buffer in the data file (place_note),
// replayed over the lines of a phrase that starts from no output at all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/plan.h"

namespace view {

// One line of a phrase, as the placement sees it.
struct Step {
    bool runs = false; // false: the run is refused before the output is touched
    NotePlan plan;     // the note's plan, when it runs
};

// A span of the final data file, in bytes: [from, to).
struct Span {
    std::int64_t from = 0, to = 0;

    std::int64_t bytes() const { return to - from; }
    bool empty() const { return to <= from; }
    bool operator==(const Span &) const = default;
};

enum class Fate {
    refused,     // refused before the output is touched (Step::runs false)
    too_large,   // refused because the output would pass 2 GiB
    landed,
};

// Where one line's note is in the final data file (all spans in bytes, in the
// coordinates of the file after the last line: a later note that mixes in
// front of the whole output shifts this one right).
struct Placed {
    Fate fate = Fate::refused;
    bool fresh = false; // the note started the output: nothing mixed, no gap
    Span note;          // the note itself: frame[end] - frame[start] frames at 2 bytes
    Span buffer;        // the segment buffer written: the note and its overhang
    Span mixed;         // the part of the note laid over earlier output; empty when none
    Span gap;           // silence appended before the note; empty when none
    bool operator==(const Placed &) const = default;
};

struct PlacedPhrase {
    std::vector<Placed> notes;   // one per step, in order
    std::int64_t data_bytes = 0; // the data file's length after the last line
};

// Places the steps of a phrase one at a time, each by place_note on the
// output that the steps before it made: a fresh output for the first note
// that lands, then one whose header says what its data file holds. A note is
// refused (too_large) where place_note refuses it: the header's riff_size, 36
// bytes more than the data, would pass the signed 32-bit range. A note that
// mixes in front of the whole output moves every note before it right: the
// spans that next() gives are settled into the final file's coordinates by
// settled(), once every step is in.
class Placer {
public:
    Placed next(const Step &s);
    Placed settled(const Placed &n) const;
    // The data file's length after the steps so far.
    std::int64_t data_bytes() const { return d_; }

private:
    // Spans are kept relative to the total shift so far (stored = position -
    // shift) rather than each earlier note moved.
    std::int64_t shift_ = 0;
    std::int64_t d_ = 0; // the data file's length, and the header's data_size
    bool fresh_ = true;
};

// Every step placed by one Placer, settled.
PlacedPhrase place_notes(std::span<const Step> steps);

} // namespace view
