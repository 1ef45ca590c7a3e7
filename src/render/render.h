// The six-segment envelope of one note, mixed into the segment buffer.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/note.h"
#include "render/plan.h"
#include "wave/source.h"

struct Rendered {
    std::int32_t rendered_samples = 0; // the frames rendered: frame[end] - frame[start]
    std::int64_t clipped_samples = 0;  // those stored at +32767 or -32767 because they lay beyond
};

// Renders the note that plan describes into buf (plan.buffer_bytes bytes of
// little-endian 16-bit samples, holding what the overlap read back, or zero).
// Positions below mixed_samples hold earlier output that the note is added to;
// the spine passes plan.overlap_samples, or 0 when there is no earlier output.
Rendered render_note(const NotePlan &plan, const Volumes &v, const SourceInfo &src,
                     std::int32_t mixed_samples, std::span<unsigned char> buf);

// The envelope's gain at each point, in the order of the points along the
// note: 0 at its start, v1, v2, v5, v3, v4, and 0 at its end.
std::array<double, pt::count> gains_at_points(const Volumes &v);

// The source's value at each point's frame as render_note reads it (the first
// channel, or the mean of a stereo frame's two), at end the note's last frame;
// 0 before the source's start and from plan.frames_available on, where the
// note is silent.
std::array<double, pt::count> source_at_points(const SourceInfo &src, const NotePlan &plan);

// The builds of the common case's loops, narrowest first. The baseline runs on
// any CPU of the target (on x86-64, SSE2 only); avx2 only where the CPU has
// AVX2. Every path gives the same bytes.
enum class Path { baseline, avx2 };

// "baseline", "avx2": the names SEGMIX_CPU takes.
const char *path_name(Path p);

// The paths this process may take, narrowest first: those the CPU can run, up
// to the one that the environment variable SEGMIX_CPU names, if it names one
// (SEGMIX_CPU=baseline keeps every program on the baseline). Found once.
std::span<const Path> supported_paths();

// The path render_note takes: the widest of supported_paths().
Path render_path();

// render_note on the given path, which must be one of supported_paths().
Rendered render_note_with(Path path, const NotePlan &plan, const Volumes &v, const SourceInfo &src,
                          std::int32_t mixed_samples, std::span<unsigned char> buf);
