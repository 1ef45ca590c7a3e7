// Text between the tools and the system: inside, every name is UTF-8. On
// Windows the command line arrives as wide strings, a notes file may be in
// the ANSI code page, and a console or a pipe expects its own code page
// (the primitives are in platform.h); on other systems names are bytes,
// passed on as they are.
#pragma once

#include <string>
#include <string_view>

// Makes a line of a notes file UTF-8: a line that is not valid UTF-8 is read
// in the system's older code page (utf8_of_ansi: on Windows the ANSI code
// page, as older programs write; elsewhere it stays as it is).
void line_to_utf8(std::string *line);

// A text of the message table as UTF-8. The table keeps its two Japanese
// messages as the Shift-JIS bytes (code page 932) that segmix prints; this
// reads the characters they hold, which a table here covers (checked when
// this is compiled), and passes every other byte as it is.
std::string utf8_of_table(std::string_view text);
