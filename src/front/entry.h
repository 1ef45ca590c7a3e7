// Where a tool's process starts: the platform's entry (entry_posix.cpp,
// entry_win32.cpp) sets up the process and hands the command line, as UTF-8
// strings, to the tool's own code.
#pragma once

// The tool itself, defined once in each tool's file: argv[0] is the program's
// name and argv[1..argc-1] its arguments, all UTF-8 on Windows too. Returns
// the process's exit status.
int tool_main(int argc, const char *const *argv);
