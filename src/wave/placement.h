// Where a note lands in an output's data file: the one rule by which a run
// places its segment buffer, and by which the picture of a phrase finds each
// note again. A pure function of sizes: no file is read.
#pragma once

#include <cstdint>

#include "messages.h"

struct Landing {
    bool fresh = false;            // no earlier output (no header file): nothing mixed, no gap
    std::int64_t file_length = 0;  // the data file's length; 0 when there is none
    std::int32_t riff_size = 0;    // the header's sizes (riff_size 36 and data_size 0 when fresh)
    std::int32_t data_size = 0;
    std::int32_t overlap_bytes = 0; // the plan's: > 0 mixes, < 0 leaves a gap
    std::int64_t note_bytes = 0;    // the note itself: 2 * (frame[end] - frame[start])
    std::int32_t buffer_bytes = 0;  // the segment buffer: the note, or the overlap when longer
};

// What the run does to the data file, with D its data_size and L its length:
//   a fresh output: the buffer at 0, whatever a data file without a header
//     held cut away (a header file starts an output anew);
//   0 < ov < D: the buffer goes at L - ov, its head over the last ov bytes,
//     which are read back into it first;
//   ov >= D > 0, or D == 0 < ov: the buffer goes at 0, all of the earlier
//     output (D bytes) read back into it at ov - D, so that the earlier
//     output moves right by ov - D, silence in front of it;
//   ov < 0: -ov bytes of silence at L, then the buffer;
//   ov == 0: the buffer at L.
// The bytes from at to L are what the note overwrites (the journal keeps
// them); the file ends where the buffer does, cut there when it was longer.
// A data file shorter than its header says (L < D) is refused whatever the
// overlap: its header describes samples that are not there.
struct Placement {
    Code refusal = Code::ok;     // riff_size (header file), data_short or output_large (data file)
    std::int64_t at = 0;         // where the gap, then the buffer, are written
    std::int64_t gap = 0;        // bytes of silence before the buffer
    std::int64_t mix_from = 0;   // earlier output read back: the bytes at at ...
    std::int64_t mix_bytes = 0;  // ... this many of them ...
    std::int64_t mix_into = 0;   // ... into the buffer from this byte on
    std::int64_t shift = 0;      // how far the earlier output moves right
    std::int64_t end = 0;        // the data file's length after the note
    std::int32_t riff_size = 0, data_size = 0; // the header's new sizes
};

// Where the note goes, or why it cannot: the sizes would leave the signed
// 32-bit range (output_large; riff_range when riff_size cannot take the
// overlap back), or the data file is shorter than what is to be read back
// (data_short).
Placement place_note(const Landing &in);
