/*
 * Turns a Report into one printed line: the code's table text is converted as words asks, then
 * each {key} is replaced by the report's operand, with names passed through append_name so that
 * control bytes show as escapes. print_report sends such a line to a sink, and printed_line maps a
 * UTF-8 line back to the table's bytes.
 */
#include "core/print.h"

#include <string>
#include <string_view>
#include <system_error>

#include "core/platform.h"
#include "core/text.h"

namespace {

// A name as a message prints it: a control character (a newline, a tab, an
// escape) would break the one line a message is, so it is written as \n, \t,
// \r or \xHH. Every other byte is the name's own.
void append_name(std::string *line, const std::string &name)
{
    static const char hex[] = "0123456789abcdef";
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x20 up, except DEL, pass through, so UTF-8 sequences (all bytes at or above
        // 0x80) stay whole; 0x1b, for one, becomes \x1b.
        if (b >= 0x20 && b != 0x7f) {
            *line += c;
        } else if (c == '\n') {
            *line += "\\n";
        } else if (c == '\t') {
            *line += "\\t";
        } else if (c == '\r') {
            *line += "\\r";
        } else {
            *line += "\\x";
            *line += hex[b >> 4];
            *line += hex[b & 15];
        }
    }
}

} // namespace

std::string reason_of(int error)
{
    return std::generic_category().message(error);
}

std::string report_text(const Report &r, std::FILE *shown_on, Words words)
{
    std::string own = text_of(r.code);
    if (words == Words::text) {
        own = utf8_of_table(own);
        if (shown_on)
            own = shown_text(shown_on, own);
    }
    const std::string_view text = own;
    const auto name = [&](std::string *line, const std::string &n) {
        append_name(line, shown_on ? shown_text(shown_on, n) : n);
    };
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '{' with no later '}' is copied as a plain character, so "a{b" prints as it is.
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            line += text[i];
            continue;
        }
        const std::string_view key = text.substr(i + 1, close - i - 1);
        // An unknown key without '|' adds nothing, as {reason} does when error is 0; {x|y} gives x
        // when total is 1, else y, so {note|notes} with total 3 gives notes.
        if (key == "op")
            line += r.op ? r.op : "";
        else if (key == "file")
            name(&line, r.file);
        else if (key == "first")
            name(&line, r.first);
        else if (key == "other")
            name(&line, r.other);
        else if (key == "line")
            line += std::to_string(r.line);
        else if (key == "reason" && r.error != 0)
            line += ": " + reason_of(r.error);
        else if (key == "count")
            line += std::to_string(r.count);
        else if (key == "total")
            line += std::to_string(r.total);
        else if (key == "lines")
            line += r.lines;
        else if (key == "seconds")
            line += format("%.3f", r.seconds);
        else if (const std::size_t bar = key.find('|'); bar != std::string_view::npos)
            line += r.total == 1 ? key.substr(0, bar) : key.substr(bar + 1);
        // Moves to the closing brace, so the loop's increment resumes at the byte after it.
        i = close;
    }
    return line;
}

void print_report(const Sink &out, const Report &r, const char *prefix)
{
    if (r)
        out.lines(prefix + report_text(r, out.stream, out.words));
}

void print_report(std::FILE *out, const Report &r, const char *prefix)
{
    print_report(text_sink(out), r, prefix);
}

std::string printed_line(std::string_view line)
{
    // Index 0 is skipped; only texts without braces can match, each compared with its trailing
    // newline removed and made UTF-8.
    for (std::size_t k = 1; k < message_count; ++k) {
        std::string_view own = message_texts[k];
        if (own.ends_with('\n'))
            own.remove_suffix(1);
        if (own.find('{') == std::string_view::npos && utf8_of_table(own) == line)
            return std::string(own);
    }
    return std::string(line);
}
