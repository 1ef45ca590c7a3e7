// segmix-batch's progress bar on standard error, drawn only on a terminal.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/platform.h" // is_terminal

// The progress bar after done of total lines: "[####......]  done/total",
// width characters between the brackets.
std::string progress_bar(long done, long total, int width);

// Progress where the total is not known (a pipe): "17 lines".
std::string progress_count(long done);

// The lines of a regular file, for the progress bar's total; counted without
// keeping them. -1 when the input is not a regular file (a pipe, a terminal).
long count_lines(const char *name);

struct Progress {
    std::FILE *err = nullptr;
    bool shown = false;    // drawn at all
    bool erase = false;    // standard output is a terminal too: clear the bar before each run
    long total = -1;       // lines of the input, -1 when not known (a pipe)
    long drawn = -1;       // percent (or line) last drawn
    std::size_t width = 0; // characters on the screen now, 0 when cleared
};

// The bar after done lines, redrawn once per percent (per line where the
// total is not known) and whenever it has been cleared.
void show_progress(Progress *p, long done);

// The bar taken off the screen, so that a line printed next starts clean.
void clear_progress(Progress *p);
