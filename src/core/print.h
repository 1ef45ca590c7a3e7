// Printing what the layers report: every tool's spine prints through here,
// from the one message table.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/sink.h"
#include "messages.h"

// The line of a report: its code's text with the operands in place of the
// names in braces. The text's own words are as words says (UTF-8, or the
// table's bytes as segmix prints them); names are UTF-8 as given, with
// control characters escaped so that the line stays one line; a failed
// operation's {reason} is the system's text after a colon. Where shown_on is
// a stream, the names, and the words as text, are shown as the stream shows
// text (shown_text: a code page on Windows); null keeps them UTF-8, for text
// that goes elsewhere, such as a picture or a caller of the library. Empty
// for Code::ok.
std::string report_text(const Report &r, std::FILE *shown_on = nullptr, Words words = Words::text);

// Puts the report's line to out, after prefix ("segmix-view: "), written as
// out writes the table's words and shown as on out's stream; nothing for
// Code::ok.
void print_report(const Sink &out, const Report &r, const char *prefix = "");
// A tool's own line, printed on a stream as text (text_sink).
void print_report(std::FILE *out, const Report &r, const char *prefix = "");

// The system's text for an error number ("No such file or directory").
std::string reason_of(int error);

// A line of the table's words as text (UTF-8) made the bytes segmix prints: a
// line that is a message's whole text (the two Japanese messages, which name
// nothing) becomes the table's own bytes; any other line is as it is.
std::string printed_line(std::string_view line);
