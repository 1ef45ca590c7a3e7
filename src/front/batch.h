// segmix-batch: many runs in one process, one per line of a notes file, in
// order (the lines as core/notes.h reads them). The tool: its options, its
// help and the sequence of a batch; the runs, the outputs, the summary and
// the progress bar each have a file of their own beside it.
#pragma once

#include <cstdio>

#include "messages.h"

// segmix-batch's usage line, as it prints it.
inline constexpr const char *batch_usage = text_of(Code::batch_usage);

// segmix-batch [--view FILE.svg] [FILE|-]: runs every line of FILE, or of
// standard input when FILE is "-" or not given, each as soon as it has been
// read, holding only that line. The runs print on out, segmix-batch's own
// lines go to err. Returns the process's exit status: 0 when every run
// returned 0, 1 when any failed or any line could not be run, 2 for a wrong
// command line or an input that cannot be read.
int batch_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err);
