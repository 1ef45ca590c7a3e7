// The picture of a phrase: its layout (rows of pixel columns at a fixed time
// scale) and the SVG document, written by hand so that the same phrase always
// gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/plan.h"
#include "view/findings.h"
#include "view/place.h"
#include "view/reduce.h"

namespace view {

// The layout, in pixels. A second of output is per_second columns wide; a row
// holds at most row_columns of them (8 s), so a long phrase is drawn in rows
// of the same scale rather than squeezed.
namespace layout {
inline constexpr std::int32_t per_second = 200;
inline constexpr std::int64_t row_columns = 1600;
inline constexpr int left = 24, right = 24; // margins beside the rows
inline constexpr int min_width = 720;       // room for the header line
inline constexpr int findings_width = 980;  // room for the findings' table
inline constexpr int header = 56;           // the outfile and the facts
inline constexpr int header_line = 18;      // each further line of the header
inline constexpr int legend_lines = 2;      // of the header: what each colour means
// A row, top to bottom: the label lane (the note bands with their names), the
// mark lane (the findings), the clip lane (red ticks), the waveform, the time
// axis, and space.
inline constexpr int label_lane = 18, mark_lane = 14, clip_lane = 10, wave = 100, axis = 22, space = 12;
inline constexpr int row = label_lane + mark_lane + clip_lane + wave + axis + space;
inline constexpr int list_head = 26, list_line = 16; // the lists under the rows: findings, lines that changed nothing
inline constexpr std::size_t list_max = 200;         // findings listed; the rest are counted
inline constexpr std::size_t refused_kept = 10;      // lines that changed nothing kept and listed
// About the advance of one character of the label font (11 px), in tenths of
// a pixel: a digit of DejaVu Sans is 7 px, most letters less.
inline constexpr int char_tenths = 64;
} // namespace layout

// The picture's colours, one palette for the SVG, the page's style and its
// script (which get it from the page). The band colours alternate from note
// to note; the findings' marks: clicks and cuts in orange, the parameters in
// violet, the rate in teal, full scale in red.
inline constexpr std::array<const char *, 2> band_fill = {"#dbe8f5", "#e0efd6"};
inline constexpr std::array<const char *, 2> envelope_stroke = {"#2b6cb0", "#3d7f34"};
inline constexpr const char *clip_red = "#d62828";
inline constexpr const char *click_orange = "#e8590c";
inline constexpr const char *words_violet = "#7048e8";
inline constexpr const char *rate_teal = "#0c8599";
inline constexpr const char *mixed_violet = "#8e6cc0"; // at 0.3 over the waveform's lane
inline constexpr const char *rest_grey = "#8d99a6";    // at 0.45
inline constexpr const char *gap_fill = "#f4f4f4", *gap_stroke = "#8a8a8a";
inline constexpr const char *wave_ink = "#3b4a5c";
inline constexpr const char *beat_line = "#a9b8c8", *bar_line = "#5d7590";

// The palette as name and colour, for the page.
struct Named {
    const char *name, *colour;
};
inline constexpr Named palette[] = {
    {"band0", band_fill[0]},   {"band1", band_fill[1]},   {"envelope0", envelope_stroke[0]},
    {"envelope1", envelope_stroke[1]}, {"clip", clip_red}, {"click", click_orange},
    {"cut", click_orange},     {"ignored", words_violet}, {"typo", words_violet},
    {"rate", rate_teal},       {"clipping", clip_red},    {"mixed", mixed_violet},
    {"rest", rest_grey},       {"gapFill", gap_fill},     {"gapStroke", gap_stroke},
    {"wave", wave_ink},        {"beat", beat_line},       {"bar", bar_line},
};

// A note that landed, with everything its marks and its hover text show: its
// facts (plan, gains, rest, rates, parameters as read), and where it went.
struct NoteView : NoteFacts {
    long line = 0;          // its line in the notes file, from 1
    std::size_t place = 0;  // its place in the phrase, from 1
    std::string text;       // the line as written
    std::string source;     // infile as written
    Placed where;           // its spans in the data file, in bytes
    std::int64_t clipped = 0; // samples of its span at full scale
    Edges edges;            // the output's samples around its ends
};

// A finding of a note, as the picture lists it.
struct Listed {
    long line = 0;         // the note's line
    std::size_t note = 0;  // the note's index in Picture::notes
    Finding finding;
};

// A line whose run would be refused, or that cannot be read: it changed nothing.
struct LineView {
    long line = 0;
    std::string text;
    std::string why;
};

struct Picture {
    std::string outfile;
    std::int32_t rate = 0;      // the header's sample_rate, positive
    std::int64_t samples = 0;   // in the data file
    std::vector<Column> columns;
    int peak = 0;
    std::int64_t clipped = 0;   // samples at full scale in the whole output
    std::vector<NoteView> notes;
    std::vector<Listed> findings; // each note's, in the order of the notes
    std::vector<LineView> refused; // the first refused_kept of the lines that changed nothing
    std::int64_t refused_lines = 0; // all of them
    std::string warning;        // a line in the header when the files disagree with the notes
};

// A row: its first column and the column after its last.
struct Row {
    std::int64_t from = 0, to = 0;
    bool operator==(const Row &) const = default;
};

// Columns broken into rows of at most per_row (at least one row, empty when
// there are no columns).
std::vector<Row> break_rows(std::int64_t columns, std::int64_t per_row);

// The position of output sample s in tenths of a pixel from the phrase's start.
std::int64_t x_tenths(std::int64_t s, std::int32_t rate);

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size &) const = default;
};

// The picture's size: its rows' width (at least min_width) and the height of
// the header, the rows and the list of lines that changed nothing.
Size picture_size(const Picture &p);

// The y, from the top, of the first row (its label lane's top), and the height
// of the header above it.
int rows_top(const Picture &p);

// The whole document.
std::string phrase_svg(const Picture &p);

// The hover text of a note: its line, its plan, and where it went.
std::string note_title(const NoteView &n, std::int32_t rate);

// The findings of note k (an index in p.notes), a line each after a line
// feed, for its hover text.
std::string findings_of(const Picture &p, std::size_t k);

// The facts under the outfile's name: rate, duration, notes and rests, peak,
// samples at full scale, findings.
std::string facts_line(const Picture &p);

// What each tint and colour means, in two lines of SVG text after baseline
// *y (which it moves to the last): what the bands hold, then the marks of the
// findings, each swatch drawn as the picture draws it, its words after it.
std::string legend_svg(int *y);

// Samples as seconds at rate, rounded to the millisecond: "1.250".
std::string seconds_text(std::int64_t samples, std::int32_t rate);

// Where a finding is, in seconds of the output: "1.250 s", or "1.250 s to 1.500 s".
std::string finding_where(const Finding &f, std::int32_t rate);

} // namespace view
