// What the platform gives the run's core and the tools for text: terminals
// and consoles, code pages, the command line's rules. One file a platform
// (platform_posix.cpp, platform_win32.cpp) holds these primitives; the rules
// above them (text.cpp, sink.cpp, notes.cpp) are written once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "messages.h"

// True when f is a terminal (on Windows a console or another character
// device).
bool is_terminal(std::FILE *f);

// The hint that segmix-batch gives a person typing notes at a terminal: it
// names the terminal and the keys that end the input as this platform has
// them (Ctrl-D, or Ctrl-Z and Enter on a console).
Code terminal_hint();

// UTF-8 text as it is shown on out: on Windows in the console's output code
// page when out is a console, else in the ANSI code page, so that a program
// reading a pipe gets a name as it gave it (what a code page lacks shows as
// '?'); elsewhere the text's own bytes.
std::string shown_text(std::FILE *out, const std::string &utf8);

// Text in the system's older code page made UTF-8: on Windows the ANSI code
// page, as older programs write; elsewhere names are bytes, kept as they are.
std::string utf8_of_ansi(const std::string &text);

// Writes text on stream with one write where the stream would write it
// piecemeal: the C runtime of Windows leaves standard output and standard
// error unbuffered on a console or another character device, and writes
// them byte by byte there. Elsewhere the text goes into the stream's buffer,
// as any write to it does.
void write_text(std::FILE *stream, std::string_view text);
