/*
 * Builds the text and SVG pieces of the picture's captions: a note's hover title from its plan,
 * gains and placement, the findings listed under one note, the one-line summary of the whole
 * render, a finding's time span, and the two-row legend. Output positions arrive as byte offsets
 * and are halved to samples before seconds_text turns them into seconds at the output rate. The
 * functions return strings and keep no state between calls; legend_svg alone takes an in-out
 * baseline, which the caller reads back to place what follows below the legend.
 */
#include "view/svg.h"

#include <algorithm>

#include "view/text.h"

namespace view {

namespace l = layout;

namespace {

// Pixel coordinates are whole numbers, so they take no decimal places.
std::string num(int px)
{
    return decimal(px, 0);
}

// A byte offset into the 16-bit output halves to a sample index: byte 88200 is sample 44100.
std::int64_t sample_of(std::int64_t byte)
{
    return byte / 2;
}

std::string seconds(std::int64_t samples, std::int32_t rate)
{
    return seconds_text(samples, rate);
}

} // namespace

// Rounds to the nearest millisecond by adding half the rate before the integer division, then
// hands that count to decimal with 3 places: 23 samples at 44100 Hz give (23000 + 22050) / 44100 =
// 1, and 22050 samples give 500.
std::string seconds_text(std::int64_t samples, std::int32_t rate)
{
    return decimal((samples * 1000 + rate / 2) / rate, 3);
}

// Newline-separated lines, in order: the note's place and text, its source, the seven point
// frames, the seven gains as percents, the tempo when positive, the plan's sizes, and its span in
// the output with how it meets earlier output.
std::string note_title(const NoteView &n, std::int32_t rate)
{
    const auto &i = n.plan.frame;
    // Indexed like pt, so names[k] labels both plan.frame[k] and gains[k].
    static constexpr const char *names[pt::count] = {"start", "p1", "p2", "p5", "p3", "p4", "end"};
    std::string t = "note " + decimal(static_cast<std::int64_t>(n.place), 0) + ", line " + decimal(n.line, 0) +
                    ": " + n.text + "\n";
    t += "source " + n.source + (n.rest ? " (missing: a rest, silence)" : "") + ", " +
         decimal(n.source_rate, 0) + " frames/s\n";
    t += "frames";
    // The first item follows its label after a space, each later one after a comma.
    for (std::size_t k = 0; k < pt::count; ++k)
        t += std::string(k ? ", " : " ") + names[k] + " " + decimal(i[k], 0);
    t += "\ngains";
    for (std::size_t k = 0; k < pt::count; ++k)
        t += std::string(k ? ", " : " ") + trimmed(n.gains[k] * 100, 2) + " %";
    if (n.tempo > 0)
        t += "\ntempo " + trimmed(n.tempo, 3) + " beats a minute";
    t += "\noverlap " + decimal(n.plan.overlap_samples, 0) + " samples (" +
         decimal(n.plan.overlap_bytes, 0) + " bytes), buffer " + decimal(n.plan.buffer_bytes, 0) +
         " bytes, overhang " + decimal(n.plan.overhang_bytes, 0) + " bytes\n";
    const Placed &w = n.where;
    t += "output samples " + decimal(sample_of(w.note.from), 0) + " to " +
         decimal(sample_of(w.note.to), 0) + " (" + seconds(sample_of(w.note.from), rate) + " s to " +
         seconds(sample_of(w.note.to), rate) + " s)";
    // The fresh, mixed and gap clauses are tested independently; the mixed and gap spans are byte
    // ranges, halved to samples like the note's own span.
    if (w.fresh)
        t += ", the first note: nothing mixed";
    if (!w.mixed.empty())
        t += ", mixed into the output before it over " +
             decimal(sample_of(w.mixed.bytes()), 0) + " samples";
    if (!w.gap.empty())
        t += ", after " + decimal(sample_of(w.gap.bytes()), 0) + " samples of silence";
    t += "\nsamples at full scale " + decimal(n.clipped, 0);
    return t;
}

// Requires p.findings sorted by note: lower_bound finds note k's first finding and the loop stops
// at the first of another note, so a note with none gives an empty string. Each finding adds its
// newline first, so the result can follow a title directly.
std::string findings_of(const Picture &p, std::size_t k)
{
    std::string t;
    // The findings are in the order of their notes. (A classic algorithm: the
    // ranges one's result is more than clang 14 takes of this library.)
    const auto first = std::lower_bound(p.findings.begin(), p.findings.end(), k,
                                        [](const Listed &f, std::size_t note) { return f.note < note; });
    for (auto f = first; f != p.findings.end() && f->note == k; ++f)
        t.append("\n").append(kind_name(f->finding.kind)).append(": ").append(f->finding.detail);
    return t;
}

std::string facts_line(const Picture &p)
{
    std::int64_t rests = 0;
    // n.rest is a bool and counts as 0 or 1.
    for (const NoteView &n : p.notes)
        rests += n.rest;
    // The fields are joined by the same two-byte UTF-8 separator; the count of rests follows the
    // count of notes only when there is at least one.
    std::string facts = decimal(p.rate, 0) + " Hz \xc2\xb7 " + seconds(p.samples, p.rate) +
                        " s \xc2\xb7 " + count_of(static_cast<std::int64_t>(p.notes.size()), "note", "notes");
    if (rests > 0)
        facts += " (" + count_of(rests, "rest", "rests") + ")";
    return facts + " \xc2\xb7 peak " + peak_dbfs(p.peak) + " \xc2\xb7 " +
           count_of(p.clipped, "sample at full scale", "samples at full scale") + " \xc2\xb7 " +
           count_of(static_cast<std::int64_t>(p.findings.size()), "finding", "findings");
}

std::string finding_where(const Finding &f, std::int32_t rate)
{
    // A point finding, with from equal to to, shows one time; a span shows both ends, each in
    // seconds from output samples.
    return f.from == f.to ? seconds(f.from, rate) + " s" : seconds(f.from, rate) + " s to " + seconds(f.to, rate) + " s";
}

// Each of the two rows first moves y down by header_line, and the final y is written back, so the
// caller's baseline ends on the last row.
std::string legend_svg(int *baseline)
{
    std::string out;
    int y = *baseline;
    const std::string c = "\" fill=\"";
    // The kind picks the swatch: the named kinds draw a stroke, a dashed box, a grid or a
    // triangle; a one-character kind becomes a letter badge; anything else is a plain box whose
    // kind, when not empty, is its fill opacity. The named kinds are tested first, so none of them
    // is read as an opacity.
    const auto swatch = [&](int x, int line_y, const std::string &kind, const char *colour) -> std::string {
        const std::string at = "x=\"" + num(x) + "\" y=\"" + num(line_y - 10) + "\" width=\"14\" height=\"12";
        if (kind == "line")
            return "<path d=\"M" + num(x) + " " + num(line_y - 2) + "l6 -8l8 0\" fill=\"none\" stroke=\"" + colour +
                   "\" stroke-width=\"2\"/>";
        if (kind == "dashed")
            return "<rect " + at + c + gap_fill + "\" stroke=\"" + gap_stroke + "\" stroke-dasharray=\"3 2\"/>";
        if (kind == "grid")
            return "<path d=\"M" + num(x + 1) + " " + num(line_y - 10) + "v12M" + num(x + 7) + " " + num(line_y - 10) +
                   "v12\" stroke=\"" + beat_line + "\"/><path d=\"M" + num(x + 13) + " " + num(line_y - 10) +
                   "v12\" stroke=\"" + bar_line + "\"/>";
        if (kind == "triangle")
            return "<path d=\"M" + num(x + 2) + " " + num(line_y - 9) + "h10l-5 9Z" + c + colour + "\"/>";
        if (kind.size() == 1)
            return "<rect " + at + "\" rx=\"2" + c + colour + "\"/><text x=\"" + num(x + 7) + "\" y=\"" +
                   num(line_y) + "\" text-anchor=\"middle\" font-size=\"10\" font-weight=\"bold\" fill=\"#ffffff\">" +
                   xml_text(kind) + "</text>";
        return "<rect " + at + c + colour + "\"" + (kind.empty() ? "" : " fill-opacity=\"" + kind + "\"") + "/>";
    };
    struct Item {
        const char *kind, *colour, *words;
    };
    const Item lines[2][6] = {
        {{"", band_fill[0], "a note, numbered by its place in the phrase"},
         {"line", envelope_stroke[0], "its gain"},
         {"0.3", mixed_violet, "mixed into the output before it"},
         {"0.45", rest_grey, "a rest"},
         {"dashed", gap_fill, "a gap of silence"},
         {"grid", beat_line, "beats and bars of 4 (n@tempo)"}},
        {{"", clip_red, "samples at full scale"},
         {"triangle", click_orange, "a click"},
         {"", click_orange, "a cut: silence past the source"},
         {"I", words_violet, "parameters not read"},
         {"?", words_violet, "a likely typo"},
         {"R", rate_teal, "another rate"}},
    };
    for (const auto &line : lines) {
        y += l::header_line;
        int x = l::left;
        out.append("<g font-size=\"11\">");
        for (const Item &it : line) {
            out.append(swatch(x, y, it.kind, it.colour));
            out.append("<text x=\"" + num(x + 18) + "\" y=\"" + num(y) + "\">" + xml_text(it.words) + "</text>");
            // A label's width is estimated from its character count times char_tenths, divided by
            // ten; 18 clears the swatch and 16 spaces the next item.
            x += 18 + static_cast<int>(characters(it.words)) * l::char_tenths / 10 + 16;
        }
        out.append("</g>\n");
    }
    *baseline = y;
    return out;
}

} // namespace view
