// The outputs that segmix-batch's lines name: each started anew before its
// first line runs (--fresh), and each joined after the runs (--join).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/notes.h"
#include "messages.h"
#include "wave/file.h"

// The outputs that the lines name, in the order they first appear, when the
// batch starts them anew or joins them; the names a batch cannot run alone
// grow only with outputs, not with lines.
class Outputs {
public:
    Outputs(bool fresh, bool join) : fresh_(fresh), join_(join) {}

    // Before a line runs: notes the output it names, and starts that output
    // anew under --fresh the first time (an output spelled two ways is one
    // output, found by its lock file); why the line must not run, if so.
    Report prepare_for(const NoteLine &line, std::FILE *err);

    struct Named {
        std::string outfile;
        long line = 0;     // where it is first named
        bool started = false;
        FileId lock;       // its lock file, once started anew
        Report failed;     // why it could not be started anew
    };
    const std::vector<Named> &named() const { return named_; }

private:
    bool fresh_ = false, join_ = false;
    std::vector<Named> named_;
    std::map<std::string, std::size_t> index_; // named_ by outfile
};

// Joins each output after the runs, as segjoin joins it (join_output: under
// its lock, a killed run undone first), into join_to when given (one output
// only); each join's file named on err. False when one fails.
bool join_outputs(const Outputs &outputs, const char *join_to, std::FILE *err);
