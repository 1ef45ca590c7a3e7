// The flags every tool answers. (What a tool's process sets up first is in
// its platform's entry, entry_posix.cpp or entry_win32.cpp.)
#pragma once

#include "core/sink.h"

enum class Flag {
    none,
    help,    // --help or -h
    version, // --version or -V
};

// The flag that argv holds as its only argument, if any.
Flag only_flag(int argc, const char *const *argv);

// What a tool says of itself.
struct ToolText {
    const char *name;  // "segmix"
    const char *usage; // its usage line
    const char *help;  // what follows the usage line in --help
};

// Answers --help (the usage line and the help) and --version (the name and
// the version) to out when argv holds one as its only argument; false when
// it holds neither.
bool answer_flag(int argc, const char *const *argv, const ToolText &tool, const Sink &out);
