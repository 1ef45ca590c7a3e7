#include "wave/placement.h"

#include <algorithm>

static bool fits_int32(std::int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

static Placement refused(Code code)
{
    Placement p;
    p.refusal = code;
    return p;
}

Placement place_note(const Landing &in)
{
    Placement p;
    const std::int64_t ov = in.fresh ? 0 : in.overlap_bytes;
    const std::int64_t d = in.data_size, length = in.file_length;
    std::int64_t taken = 0; // bytes of the earlier output that the note takes back
    p.at = in.fresh ? 0 : length;
    if (ov > 0 && length > INT32_MAX)
        return refused(Code::output_large);
    // Both sizes shrink by what is taken back; a riff_size near -2^31 cannot.
    if (ov > 0 && in.riff_size - std::min(ov, d) < INT32_MIN)
        return refused(Code::riff_range);
    if (!in.fresh && length < d)
        return refused(Code::data_short);
    // Bytes past what the header counts are none of the phrase's: a note
    // after them would land off its samples by their count.
    if (!in.fresh && length > d)
        return refused(Code::data_long);
    if (ov > 0) {
        if (ov < d) {
            // The note's head falls on the last ov bytes of the file.
            p.at = length - ov;
            p.mix_bytes = ov;
            taken = ov;
        } else {
            // All of the earlier output lies inside the overlap, with silence before it.
            p.at = 0;
            p.mix_bytes = d;
            p.mix_into = ov - d;
            p.shift = ov - d;
            taken = d;
        }
        p.mix_from = p.at;
    } else if (ov < 0) {
        p.gap = -ov;
    }
    const std::int64_t added = p.gap + in.buffer_bytes - taken;
    const std::int64_t riff = in.riff_size + added, data = in.data_size + added;
    p.end = p.at + p.gap + in.buffer_bytes;
    if (!fits_int32(riff) || !fits_int32(data) || length > INT32_MAX || p.end > INT32_MAX)
        return refused(Code::output_large);
    p.riff_size = static_cast<std::int32_t>(riff);
    p.data_size = static_cast<std::int32_t>(data);
    return p;
}
