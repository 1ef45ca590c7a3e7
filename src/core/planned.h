// A note planned as its run plans it, before the output is touched: the
// parameters read by the form, the source loaded, the plan made. The run and
// the picture of a phrase both plan a note by this one sequence.
#pragma once

#include "core/args.h"
#include "messages.h"
#include "render/note.h"
#include "render/plan.h"
#include "wave/source.h"

// Everything the planning holds, and how far it got.
struct PlannedNote {
    NoteArgs args;
    TimePoints tp;
    SourceInfo src;  // the source, held until this goes
    SourceLoad load; // what loading it said (notice, riff_size, missing)
    NotePlan plan;
    Report refusal;  // why the note is not planned (bad_params, the source's, the plan's)
    bool args_read = false; // the parameters were read: the source was looked at
    bool loaded = false;    // the source was loaded, or is missing (a rest)
    bool planned = false;   // the plan is made
};

// Plans a note of argc's form from its names and numbers (note_args), with a
// missing source standing in at fmt's rate (load_source), then its plan
// (plan_note). Stops at the first refusal, which *out keeps.
void plan_numbers(int argc, const char *outfile, const char *infile, const NoteNumbers &numbers,
                  const FmtRecord &fmt, PlannedNote *out);
