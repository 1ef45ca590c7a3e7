// Printing what the layers report: every tool's spine prints through here,
// from the one message table.
#pragma once

#include <cstdio>
#include <string>

#include "core/sink.h"
#include "messages.h"

// The line of a report: its code's text with the operands in place of the
// names in braces. Names are shown as shown_on shows them (a code page on
// Windows; as they are, UTF-8, when it is null, for text that goes elsewhere,
// such as a picture), with control characters escaped so that the line stays
// one line; a failed operation's {reason} is the system's text after a colon.
// Empty for Code::ok.
std::string report_text(const Report &r, std::FILE *shown_on = nullptr);

// Puts the report's line to out, after prefix ("segmix-view: "), its names
// shown as on out's stream; nothing for Code::ok.
void print_report(const Sink &out, const Report &r, const char *prefix = "");
// The same, printed on a stream.
void print_report(std::FILE *out, const Report &r, const char *prefix = "");

// The system's text for an error number ("No such file or directory").
std::string reason_of(int error);
