// segmix-batch's runs: every line of the notes, in order, each run as soon as
// it has been read, holding only that line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/guard.h"
#include "core/notes.h"
#include "core/sink.h"
#include "front/batch_outputs.h"
#include "front/batch_summary.h"
#include "front/progress.h"
#include "front/view.h"
#include "messages.h"
#include "wave/file.h"

// The command line: [--fresh] [--join[=FILE.wav]] [--rate N] [--view FILE]
// [--quoting posix|windows] [FILE|-].
struct BatchArgs {
    const char *input = "-";
    bool named = false;         // FILE was given
    const char *view = nullptr; // the picture to write after the runs
    bool fresh = false;         // start each output anew
    bool join = false;          // join each output after the runs
    const char *join_to = nullptr; // --join=FILE.wav: the one output's join
    std::int32_t rate = 0;      // --rate: new outputs' sample rate (0: the environment's)
    const char *rate_text = nullptr;
    Quoting quoting = native_quoting; // how the lines split
    bool quoting_given = false;       // --quoting was given
};

// What a batch holds beside its lines.
struct Batch {
    explicit Batch(const BatchArgs &a) : args(a), outputs(a.fresh, a.join) {}

    BatchArgs args;
    Outputs outputs;
    std::FILE *err = nullptr;
    TargetGuards *guards = nullptr;    // the picture's and the joins', for lines read from a pipe
    Report refused;                    // the picture or a join is an input: nothing more runs
};

// Runs every line of in, in order, each as soon as it has been read and split
// by the batch's quoting rules; gives the lines to *kept when given (for a
// picture of notes that came from standard input), and first makes sure that
// the picture and the joins are none of the line's inputs. The runs print on out. False
// when the input fails to read on the way.
bool run_lines(File &in, Batch *batch, Progress *progress, const Sink &out, Tally *tally,
               view::PhraseReader *kept);

// The files written after the runs (the picture, the joins) are none of the
// inputs: the report when one is, looked for in every line before any runs
// where the notes can be read twice (again), else (for the caller to do) in
// each line before it runs.
Report guard_targets(const BatchArgs &args, const char *name, bool again, TargetGuards *guards);
