/*
 * Builds the phrase's HTML page as two strings, head and tail, which a caller writes around the
 * audio's source. Head holds the palette as CSS variables, the legend, the controls and the start
 * of the audio element. Tail closes that element, then adds the findings table, the refused-lines
 * table, the picture's data as JSON in a script element, and the page's script. data_json,
 * findings_table and refused_table all read the same Picture, and the palette appears both in the
 * JSON and in the style. url_path percent-encodes a path for use as the audio's source.
 */
#include "view/html.h"

#include <algorithm>

#include "view/page_assets.h"
#include "view/text.h"

namespace view {

namespace {

// Writes a pair as a two-element JSON array, so (3, 6) gives "[3,6]"; data_json also uses it for
// runs of column indices, not only for samples.
std::string samples_json(std::int64_t from, std::int64_t to)
{
    std::string j = "[";
    j.append(decimal(from, 0)).append(",").append(decimal(to, 0)).append("]");
    return j;
}

// An empty span is written as null. Otherwise each end is halved into a sample position, as the
// notes' ends are, so {1000, 3000} gives "[500,1500]".
std::string span_json(const Span &s)
{
    return s.empty() ? "null" : samples_json(s.from / 2, s.to / 2);
}

// The data the script draws from: columns as [lo, hi] pairs (lo > hi where a
// column holds no sample), runs of clipped columns, the notes and findings.
std::string data_json(const Picture &p)
{
    // The columns go into one flat array, two numbers per column, not into nested pairs; rate,
    // samples and perSecond let a reader map a column back to time.
    std::string j = "{\"rate\":" + decimal(p.rate, 0) + ",\"samples\":" + decimal(p.samples, 0) +
                    ",\"perSecond\":" + decimal(layout::per_second, 0) + ",\"columns\":[";
    for (std::size_t c = 0; c < p.columns.size(); ++c) {
        const Column &col = p.columns[c];
        // An empty column is written as "1,0", so lo > hi marks it without a separate flag.
        j += (c ? "," : "") + (col.any ? decimal(col.lo, 0) + "," + decimal(col.hi, 0) : std::string("1,0"));
    }
    j += "],\"clips\":[";
    bool first = true;
    for (std::size_t c = 0; c < p.columns.size();) {
        if (!p.columns[c].clipped) {
            ++c;
            continue;
        }
        // A run of consecutive clipped columns is written as [first, one past last], so clipped
        // columns 3, 4 and 5 give [3,6]; c then jumps to e, so every column is visited once.
        std::size_t e = c;
        while (e < p.columns.size() && p.columns[e].clipped)
            ++e;
        j += (first ? "" : ",") + samples_json(static_cast<std::int64_t>(c), static_cast<std::int64_t>(e));
        first = false;
        c = e;
    }
    j += "],\"notes\":[";
    for (std::size_t k = 0; k < p.notes.size(); ++k) {
        const NoteView &n = p.notes[k];
        // Note ends are halved into sample positions, as span_json does; from also anchors the
        // envelope.
        const std::int64_t from = n.where.note.from / 2;
        // Each envelope point is placed at the note's first sample plus its frame's distance from
        // the start point's frame, and is paired with its gain to six decimals.
        j += std::string(k ? "," : "") + "{\"line\":" + decimal(n.line, 0) + ",\"tempo\":" + trimmed(n.tempo, 6) +
             ",\"from\":" + decimal(from, 0) +
             ",\"to\":" + decimal(n.where.note.to / 2, 0) + ",\"rest\":" + (n.rest ? "true" : "false") +
             ",\"mixed\":" + span_json(n.where.mixed) + ",\"gap\":" + span_json(n.where.gap) + ",\"env\":[";
        // A rest is silence: it has no envelope.
        for (std::size_t q = 0; q < pt::count && !n.rest; ++q)
            j += std::string(q ? "," : "") + "[" + decimal(from + (n.plan.frame[q] - n.plan.frame[pt::start]), 0) + "," +
                 trimmed(n.gains[q], 6) + "]";
        // The label is the note's place in the phrase, then " rest" for a rest, then the source's
        // file_name.
        std::string label = decimal(static_cast<std::int64_t>(n.place), 0) + (n.rest ? " rest" : "") + " " +
                            std::string(file_name(n.source));
        // The hover title is the note's description at the output rate, followed by its findings
        // from findings_of.
        const std::string title = note_title(n, p.rate) + findings_of(p, k);
        j += "],\"label\":" + json_string(label, true) + ",\"title\":" + json_string(title, true) + "}";
    }
    j += "],\"findings\":[";
    for (std::size_t k = 0; k < p.findings.size(); ++k) {
        const Listed &f = p.findings[k];
        // Here note is the 0-based index into notes, while the findings table shows it 1-based;
        // from and to are written as they are, not in seconds.
        j += std::string(k ? "," : "") + "{\"note\":" + decimal(static_cast<std::int64_t>(f.note), 0) +
             ",\"line\":" + decimal(f.line, 0) + ",\"what\":\"" + kind_name(f.finding.kind) + "\",\"from\":" +
             decimal(f.finding.from, 0) + ",\"to\":" + decimal(f.finding.to, 0) +
             ",\"detail\":" + json_string(f.finding.detail, true) + "}";
    }
    j += "],\"palette\":{";
    // The same names and colours also become CSS variables in palette_css, so the script and the
    // style use the same name for each colour.
    for (std::size_t k = 0; k < std::size(palette); ++k)
        j += std::string(k ? "," : "") + "\"" + palette[k].name + "\":\"" + palette[k].colour + "\"";
    return j + "}}";
}

// The palette as the style's variables (--band0, --clip, ...).
std::string palette_css()
{
    std::string c = ":root {";
    for (const Named &n : palette)
        c += std::string(" --") + n.name + ": " + n.colour + ";";
    return c + " }\n";
}

// What each tint and colour means, as the picture's legend says it.
std::string legend_html()
{
    // Each entry pairs a swatch's inline style with its words. The styles use the palette's
    // variables, so they take their colours from palette_css.
    const struct {
        const char *style, *words;
    } items[] = {
        {"background: var(--band0)", "a note, numbered by its place in the phrase"},
        {"border-top: 2px solid var(--envelope0); height: 4px", "its gain"},
        {"background: var(--mixed); opacity: 0.3", "mixed into the output before it"},
        {"background: var(--rest); opacity: 0.45", "a rest"},
        {"background: var(--gapFill); border: 1px dashed var(--gapStroke)", "a gap of silence"},
        {"border-left: 1px solid var(--beat); border-right: 1px solid var(--bar)", "beats and bars of 4 (n@tempo)"},
        {"background: var(--clip)", "samples at full scale"},
        {"background: var(--click)", "a click, a cut"},
        {"background: var(--ignored)", "I parameters not read, ? a likely typo"},
        {"background: var(--rate)", "R another rate"},
    };
    std::string h = "<p id=\"legend\">";
    // Each item becomes an empty i element styled as the swatch, followed by its words, inside a
    // key span.
    for (const auto &it : items)
        h += std::string("<span class=\"key\"><i style=\"") + it.style + "\"></i>" + it.words + "</span>";
    return h + "</p>\n";
}

std::string findings_table(const Picture &p)
{
    // With no findings, only the heading and "None." are written, with no table.
    if (p.findings.empty())
        return "<h2>Findings</h2>\n<p>None.</p>\n";
    std::string t = "<h2>Findings</h2>\n<table id=\"findings\">\n<thead><tr><th>line</th><th>note</th>"
                    "<th>what</th><th>where</th><th>detail</th></tr></thead>\n<tbody>\n";
    for (const Listed &f : p.findings) {
        const NoteView &n = p.notes[f.note];
        const char *what = kind_name(f.finding.kind);
        // data-from holds the finding's start in seconds to six decimals, so sample 48000 at rate
        // 48000 gives "1.000000". The note column is 1-based, and the class of the what cell is
        // the kind's name.
        t += "<tr data-from=\"" + fixed(static_cast<double>(f.finding.from) / p.rate, 6) + "\"><td>" +
             decimal(f.line, 0) + "</td><td>" + decimal(static_cast<std::int64_t>(f.note + 1), 0) + " " +
             xml_text(file_name(n.source)) + "</td><td class=\"" + what + "\">" + what + "</td><td>" +
             xml_text(finding_where(f.finding, p.rate)) + "</td><td>" + xml_text(f.finding.detail) + "</td></tr>\n";
    }
    return t + "</tbody>\n</table>\n";
}

std::string refused_table(const Picture &p)
{
    // With no refused lines, the result is an empty string: no heading and no table.
    if (p.refused_lines == 0)
        return {};
    std::string t = "<h2>Lines that changed nothing</h2>\n<table>\n<tbody>\n";
    for (const LineView &v : p.refused)
        t += "<tr><td>line " + decimal(v.line, 0) + "</td><td>" + xml_text(v.why) + "</td><td><code>" +
             xml_text(v.text) + "</code></td></tr>\n";
    // Only the kept lines are listed, but refused_lines counts every one, so 25 refused lines with
    // 20 kept end with a row saying 5 more.
    if (const std::int64_t more = p.refused_lines - static_cast<std::int64_t>(p.refused.size()); more > 0)
        t += "<tr><td colspan=\"3\">\xe2\x80\xa6 and " + decimal(more, 0) + " more</td></tr>\n";
    return t + "</tbody>\n</table>\n";
}

} // namespace

std::string url_path(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string u;
    // Bytes are tested one at a time, so each byte of a multibyte UTF-8 character is encoded
    // separately; a space becomes %20.
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            u += c;
        } else if (path_separator(c)) {
            u += '/';
        } else {
            // Every other byte becomes '%' followed by two upper-case hex digits, high nibble
            // first.
            u += '%';
            u += hex[b >> 4];
            u += hex[b & 15];
        }
    }
    return u;
}

Page phrase_page(const Picture &p, const std::string &no_audio)
{
    Page page;
    std::string &h = page.head;
    // The title and the h1 escape the outfile's name with xml_text; the palette's variables are
    // written ahead of page_css in the same style element.
    h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        xml_text(p.outfile) + " \xc2\xb7 segmix-view</title>\n<style>\n" + palette_css() + page_css + "</style>\n</head>\n<body>\n";
    h += "<h1>" + xml_text(p.outfile) + "</h1>\n<p>" + xml_text(facts_line(p)) + "</p>\n";
    h += legend_html();
    if (p.refused_lines > 0)
        h += "<p>" + decimal(p.refused_lines, 0) + (p.refused_lines == 1 ? " line" : " lines") +
             " changed nothing: listed below</p>\n";
    if (!p.warning.empty())
        h += "<p class=\"warning\">" + xml_text(p.warning) + "</p>\n";
    // The controls div opened here stays open across the split: the first "</div>" in tail closes
    // it, after the audio element.
    h += "<div id=\"controls\">"
         "<button id=\"zoom-in\" title=\"Zoom in\">+</button>"
         "<button id=\"zoom-out\" title=\"Zoom out\">\xe2\x88\x92</button>"
         "<button id=\"zoom-all\" title=\"The whole phrase\">All</button>"
         "<span id=\"span\"></span>";
    std::string &t = page.tail;
    // With audio, head ends inside the src attribute and tail begins by closing it, so what the
    // caller writes in between must fit a quoted attribute. Without audio, head completes the
    // element and the warning span, and tail begins at the div's close.
    if (no_audio.empty()) {
        h += "<audio id=\"audio\" controls preload=\"auto\" src=\"";
        t = "\"></audio>";
    } else {
        h += "<audio id=\"audio\"></audio><span id=\"no-audio\" class=\"warning\">" + xml_text(no_audio) + "</span>";
    }
    t += "</div>\n<div id=\"view\"><canvas id=\"wave\"></canvas><div id=\"tip\" hidden></div></div>\n"
        "<input id=\"pan\" type=\"range\" min=\"0\" max=\"1000\" value=\"0\" aria-label=\"Position\">\n"
        "<p>Click a note or a finding to play from there; the wheel zooms, with Shift it moves.</p>\n";
    t += findings_table(p);
    t += refused_table(p);
    // The data goes in as a JSON script element with the id "phrase", after both tables and before
    // page_js.
    t += "<script type=\"application/json\" id=\"phrase\">" + data_json(p) + "</script>\n";
    t += "<script>\n" + std::string(page_js) + "</script>\n</body>\n</html>\n";
    return page;
}

} // namespace view
