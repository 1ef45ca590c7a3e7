// What a listener should know about each note of a phrase, found from its
// plan, its parameters as the reader took them, its source's values at its
// points and the output's samples around its ends. Pure: no file is read here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/note.h"
#include "render/plan.h"

namespace view {

// A hard edge clicks when the gain's step at it, times the source's value
// there, is at least this (1/32 of full scale, -30 dBFS); two adjacent output
// samples at a note's start or end click when they differ by at least jump_step
// (a quarter of full scale: more than a full-scale tone of 1.8 kHz moves in
// one sample at 44100 Hz).
inline constexpr double edge_step = 1024;
inline constexpr int jump_step = 8192;

enum class FindingKind { ignored, typo, rate, cut, click, clipping };

// "ignored", "typo", "rate", "cut", "click", "clipping".
const char *kind_name(FindingKind k);

// A word that the run reads otherwise than it is written: its number ends
// before the word does, or it holds none.
struct Word {
    const char *name = "";  // "p1", "length", ...
    std::string text;       // as written
    bool number = false;    // a number was found in it
    double value = 0;       // the value in effect (a volume in percent)
};

// What a note's own findings come from.
struct NoteFacts {
    NotePlan plan;
    std::array<double, pt::count> gains{};     // the envelope's gain at each point
    std::array<double, pt::count> source_at{}; // the source's value at each point's frame (at end: the note's last frame)
    bool rest = false;                         // the source is missing: silence
    std::int32_t source_rate = 0, output_rate = 0;
    int words = 0;           // parameters given
    int unread = 0;          // of them, those the form does not read
    std::vector<Word> typos; // words read otherwise than written
    double tempo = 0;        // the length's tempo form's beats per minute; 0 for a length in ms
    std::int64_t rendered_clipped = 0; // samples its own rendering clipped to +-32767
};

struct Finding {
    FindingKind kind = FindingKind::cut;
    std::int64_t from = 0, to = 0; // output samples; from == to for a point
    std::string detail;            // what it is, for a person
};

// Whether a note plays at another speed than its source: it is not a rest,
// and its source's rate differs from its output's. A source whose header says
// 0 Hz makes a note of no frames, which plays nothing at any speed.
bool plays_at_another_speed(bool rest, std::int32_t source_rate, std::int32_t output_rate);

// The findings of one note that its own facts tell (all but the clicks between
// output samples and the clipping), the note starting at output sample start.
std::vector<Finding> note_findings(const NoteFacts &f, std::int64_t start);

// The samples around a note's ends in the final output: before and at its
// start, before and at its end (0 outside the output).
struct Edges {
    std::int16_t before_start = 0, start = 0, before_end = 0, end = 0;
};

// Where the phrase's other findings already say a click: the output samples
// of every note's hard edges and of every note's start, each sorted.
struct Taken {
    std::vector<std::int64_t> edges, starts;
};

// All the findings of a note: note_findings, a click where the output jumps at
// its start or end, and clipping: the samples its own rendering clipped, with
// those at full scale in its span [start, end) (clipped of them) where they
// are more; or, where its own rendering did not clip, those of its span, which
// the notes it mixes with made. A jump is said once, by the note that starts
// there, and not where a hard edge is said (taken).
std::vector<Finding> all_findings(const NoteFacts &f, std::int64_t start, std::int64_t end,
                                  const Edges &edges, std::int64_t clipped, const Taken &taken = {});

} // namespace view
