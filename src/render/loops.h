// The arithmetic of a sample and the loops of the common case, written once:
// render.cpp uses them for the baseline and for the frames it renders one by
// one, and render_avx2.cpp compiles the same loops for AVX2.
//
// Every sample is fixed by this arithmetic: IEEE doubles, each operation
// rounded on its own in the order written, conversions truncating toward zero.
// The build forbids contraction into fused multiply-adds, so nothing here may
// be rearranged, and (j * v) / n stays as written: whichever unit runs it, a
// sample comes out the same.
//
// Everything here has internal linkage, and it calls no function that has
// not: units built for different instruction sets must not share an
// out-of-line copy of any function (an unoptimised build makes them), since
// the linker keeps one of them, perhaps a wide one, for every unit. Hence the
// samples' own readers here rather than bytes.h's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/paths.h"

namespace {

// A little-endian 16-bit sample, read and written whole, in the host's own
// order where that is little-endian: byte by byte, the vectorised loops take
// each vector apart into its low and high bytes and put it together again.
inline std::uint16_t little_endian(std::uint16_t u)
{
    if constexpr (std::endian::native == std::endian::big)
        u = static_cast<std::uint16_t>((u >> 8) | (u << 8));
    return u;
}

inline std::int16_t sample_at(const unsigned char *p)
{
    std::uint16_t u;
    std::memcpy(&u, p, 2);
    return static_cast<std::int16_t>(little_endian(u));
}

inline void store_at(unsigned char *p, std::int16_t v)
{
    const std::uint16_t u = little_endian(static_cast<std::uint16_t>(v));
    std::memcpy(p, &u, 2);
}

// Frames of the common case go in runs of this many: their gains first, then
// their values, the count of those clipped, and the stores, each step one
// plain loop that the compiler can vectorise.
constexpr std::int32_t run_frames = 256;

// The gains of frames j0 .. j0 + count - 1 of segment s, one loop per kind.
inline void gains(const Segment &s, std::int32_t j0, std::int32_t count, double *g)
{
    const std::int32_t len = s.n;
    const double n = len;
    const double begin = s.begin, end = s.end;
    switch (s.kind) {
    case Kind::rise:
        for (std::int32_t k = 0; k < count; ++k) {
            const double dj = j0 + k;
            g[k] = (dj * end) / n;
        }
        break;
    case Kind::middle:
        for (std::int32_t k = 0; k < count; ++k) {
            const double dj = j0 + k;
            const double rest = len - (j0 + k);
            g[k] = ((dj * end) + (rest * begin)) / n;
        }
        break;
    case Kind::fall:
        for (std::int32_t k = 0; k < count; ++k) {
            const double rest = len - (j0 + k);
            g[k] = (rest * begin) / n;
        }
        break;
    }
}

// y brought into the range of a stored sample, -32767 .. 32767 (never
// -32768); a NaN, which only absurd volumes can produce, becomes 0. Each
// select tests y itself, not the result of the one before: chained, they are
// a chain of branches to GCC, which then moves the conversion that follows
// into each branch and, vectorising, selects among converted 16-bit values,
// each 64-bit comparison narrowed to 16-bit lanes by a dozen shuffles.
inline double in_range(double y)
{
    const double at_most = 32767.0 < y ? 32767.0 : y;
    const double within = y < -32767.0 ? -32767.0 : at_most;
    return y == y ? within : 0.0;
}

// A value in range, truncated toward zero: the conversion is exact.
inline std::int16_t to_sample(double y)
{
    return static_cast<std::int16_t>(static_cast<std::int32_t>(y));
}

// The stored sample.
inline std::int16_t clip(double y)
{
    return to_sample(in_range(y));
}

// 1 when clip(y) cuts y off at a limit, 0 otherwise (a NaN is not clipped).
inline std::int64_t clipped(double y)
{
    return static_cast<std::int64_t>(y > 32767.0) + static_cast<std::int64_t>(y < -32767.0);
}

// Turns the gains g[k] of count frames from frame f on into the values
// y = x * g they give. A stereo frame is the mean of its channels; any other
// count takes the first. The channel count is fixed per loop.
inline void apply_gains(const SourceSamples &src, std::int32_t f, double *g, std::int32_t count)
{
    if (src.channels == 1) {
        const unsigned char *in = src.samples + 2 * std::int64_t{f};
        for (std::int32_t k = 0; k < count; ++k)
            g[k] = sample_at(in + 2 * k) * g[k];
    } else if (src.channels == 2) {
        const unsigned char *in = src.samples + 4 * std::int64_t{f};
        for (std::int32_t k = 0; k < count; ++k) {
            const double l = sample_at(in + 4 * k);
            const double r = sample_at(in + 4 * k + 2);
            g[k] = ((r + l) * 0.5) * g[k];
        }
    } else {
        const std::int64_t step = 2 * std::int64_t{src.channels};
        const unsigned char *in = src.samples + step * f;
        for (std::int32_t k = 0; k < count; ++k)
            g[k] = sample_at(in + step * k) * g[k];
    }
}

// Stores the count values y, clipped, at out; returns how many were clipped.
// A clipped value is stored at a limit, and a value is rarely at a limit
// otherwise: the stored values are looked at first, in 16-bit lanes, and only
// a run that holds a limit is counted exactly.
inline std::int64_t store_run(const double *y, std::int32_t count, unsigned char *out)
{
    double c[run_frames];
    for (std::int32_t k = 0; k < count; ++k)
        c[k] = in_range(y[k]);
    // Apart, so that the conversion cannot move into the selects (see in_range).
    std::int16_t v[run_frames];
    for (std::int32_t k = 0; k < count; ++k)
        v[k] = to_sample(c[k]);
    std::int16_t at_limit = 0;
    for (std::int32_t k = 0; k < count; ++k)
        at_limit = static_cast<std::int16_t>(at_limit | ((v[k] == 32767) | (v[k] == -32767)));
    for (std::int32_t k = 0; k < count; ++k)
        store_at(out + 2 * k, v[k]);
    if (at_limit == 0)
        return 0;
    std::int64_t n = 0;
    for (std::int32_t k = 0; k < count; ++k)
        n += clipped(y[k]);
    return n;
}

// PathCode::plain: the frames of a segment that lie inside the source and
// outside the overlap, nearly every frame of a note.
inline std::int64_t render_plain(const Segment &s, const SourceSamples &src, std::int32_t lo, std::int32_t hi,
                                 unsigned char *out)
{
    double g[run_frames];
    std::int64_t clipped_samples = 0;
    std::int32_t count = 0;
    for (std::int32_t f = lo; f < hi; f += count) {
        count = hi - f < run_frames ? hi - f : run_frames;
        gains(s, f - s.from, count, g);
        apply_gains(src, f, g, count);
        clipped_samples += store_run(g, count, out + 2 * (std::int64_t{f} - lo));
    }
    return clipped_samples;
}

// PathCode::constant_gain, in runs, each step a loop of its own as in
// render_plain (one loop of all three keeps too many registers live for
// SSE2, whose selects take three instructions each).
inline void constant_gain(const std::int16_t *x, std::int16_t *y, std::size_t count, double g)
{
    double c[run_frames];
    std::size_t run = 0;
    for (std::size_t i = 0; i < count; i += run) {
        run = count - i < run_frames ? count - i : run_frames;
        for (std::size_t k = 0; k < run; ++k)
            c[k] = x[i + k] * g;
        for (std::size_t k = 0; k < run; ++k)
            c[k] = in_range(c[k]);
        for (std::size_t k = 0; k < run; ++k)
            y[i + k] = to_sample(c[k]);
    }
}

// The table of a unit's build of these loops.
constexpr PathCode path_code_here = {render_plain, constant_gain};

} // namespace
