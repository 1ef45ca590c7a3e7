// The common case of rendering, built once for each instruction set the
// renderer can use: what its entry points take, and a table of them for each
// build. render.cpp chooses among them; the loops are in render/loops.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/render.h"

enum class Kind { rise, middle, fall }; // segment 1, segments 2 to 5, segment 6

struct Segment {
    std::int32_t from, n;
    Kind kind;
    double begin, end; // volumes at from and at from + n
};

// The source's samples as the loops read them: the data chunk and its frame width.
struct SourceSamples {
    const unsigned char *samples;
    std::int32_t channels;
};

struct PathCode {
    // Renders frames lo .. hi - 1 of segment s, all inside the source and
    // outside the overlap, storing frame lo's sample at out; returns how many
    // samples were clipped.
    std::int64_t (*plain)(const Segment &s, const SourceSamples &src, std::int32_t lo, std::int32_t hi,
                          unsigned char *out);
    // The floor that render_bench sets beside render_note, built alike: y[i] is
    // x[i] * g, clipped and stored as render_note stores a sample.
    void (*constant_gain)(const std::int16_t *x, std::int16_t *y, std::size_t count, double g);
};

// Each in its own unit, compiled for its instruction set; the AVX2 one is
// built for x86 only, and runs only where the CPU has AVX2.
extern const PathCode baseline_code, avx2_code;

// The code of path p, which must be one of supported_paths().
const PathCode &path_code(Path p);
