#include "render/render.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "bytes.h"
#include "render/loops.h"

// The baseline build of the common case's loops: for any CPU of the target.
const PathCode baseline_code = path_code_here;

namespace {

// A stereo frame is the mean of its channels; any other count takes the first.
inline double source_value(const SourceSamples &src, std::int64_t f)
{
    if (src.channels == 2) {
        const double l = get_le16s(src.samples + 4 * f);
        const double r = get_le16s(src.samples + 4 * f + 2);
        return (r + l) * 0.5;
    }
    return get_le16s(src.samples + 2 * f * src.channels);
}

inline std::int16_t get_out(const unsigned char *buf, std::int64_t p)
{
    return get_le16s(buf + 2 * p);
}

inline void put_out(unsigned char *buf, std::int64_t p, std::int16_t v)
{
    put_le16(buf + 2 * p, static_cast<std::uint16_t>(v));
}

struct Note {
    SourceSamples src;
    std::int32_t i_start, frames_available, mixed_samples;
    unsigned char *buf;
    std::int64_t *clipped; // samples cut off at a limit, counted
    const PathCode *code;  // the build of the common case's loops to run
};

// One frame, every case: past the end of the source, before its start, inside
// the overlap or not.
void render_frame(const Note &note, const Segment &s, std::int32_t f)
{
    const std::int64_t p = std::int64_t{f} - note.i_start;
    const bool mixed = p < note.mixed_samples;
    if (f >= note.frames_available) {
        if (!mixed)
            put_out(note.buf, p, 0);
        return;
    }
    const double x = f < 0 ? 0.0 : source_value(note.src, f);
    double g = 0;
    gains(s, f - s.from, 1, &g);
    double y = x * g;
    if (mixed)
        y = y + get_out(note.buf, p);
    *note.clipped += clipped(y);
    put_out(note.buf, p, clip(y));
}

void render_segment(const Note &note, const Segment &s)
{
    const std::int32_t to = s.from + s.n;
    // [lo, hi): frames at or after the source's start, before its end and past
    // the overlap. Every other frame takes the careful path.
    const std::int64_t overlap_end = std::int64_t{note.i_start} + std::max(note.mixed_samples, 0);
    const auto lo = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>({s.from, 0, overlap_end}), to));
    const std::int32_t hi = std::max(lo, std::min(to, note.frames_available));
    for (std::int32_t f = s.from; f < lo; ++f)
        render_frame(note, s, f);
    *note.clipped += note.code->plain(s, note.src, lo, hi, note.buf + 2 * (std::int64_t{lo} - note.i_start));
    for (std::int32_t f = hi; f < to; ++f)
        render_frame(note, s, f);
}

} // namespace

std::array<double, pt::count> source_at_points(const SourceInfo &src, const NotePlan &plan)
{
    std::array<double, pt::count> x{};
    for (std::size_t k = 0; k < pt::count; ++k) {
        const std::int64_t f = std::int64_t{plan.frame[k]} - (k == pt::end ? 1 : 0);
        if (f >= 0 && f < plan.frames_available)
            x[k] = source_value({src.block.data.get() + src.sample_data, src.channels}, f);
    }
    return x;
}

Rendered render_note(const NotePlan &plan, const Volumes &v, const SourceInfo &src,
                     std::int32_t mixed_samples, std::span<unsigned char> buf)
{
    return render_note_with(render_path(), plan, v, src, mixed_samples, buf);
}

Rendered render_note_with(Path path, const NotePlan &plan, const Volumes &v, const SourceInfo &src,
                          std::int32_t mixed_samples, std::span<unsigned char> buf)
{
    Rendered r;
    const Note note = {{src.block.data.get() + src.sample_data, src.channels},
                       plan.frame[pt::start],
                       plan.frames_available,
                       mixed_samples,
                       buf.data(),
                       &r.clipped_samples,
                       &path_code(path)};
    const std::array<double, pt::count> gain = gains_at_points(v);
    for (std::size_t k = 0; k + 1 < pt::count; ++k) {
        const std::int32_t from = plan.frame[k], to = plan.frame[k + 1];
        if (to <= from)
            continue; // an empty segment writes nothing
        const Kind kind = k == pt::start ? Kind::rise : k + 1 == pt::end ? Kind::fall : Kind::middle;
        const Segment s = {from, to - from, kind, gain[k], gain[k + 1]};
        render_segment(note, s);
        r.rendered_samples += s.n;
    }
    return r;
}

std::array<double, pt::count> gains_at_points(const Volumes &v)
{
    return {0, v.v1, v.v2, v.v5, v.v3, v.v4, 0};
}
