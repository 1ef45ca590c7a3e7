/*
 * Runs note_args, load_source and plan_note in turn, setting each flag only after its step
 * succeeds.
 */
#include "core/planned.h"

void plan_numbers(int argc, const char *outfile, const char *infile, const NoteNumbers &numbers,
                  const FmtRecord &fmt, PlannedNote *out)
{
    if (!note_args(argc, outfile, infile, numbers, &out->args, &out->tp)) {
        out->refusal = report(Code::bad_params);
        return;
    }
    out->args_read = true;
    out->load = load_source(out->args.infile, fmt, &out->src);
    // A nonzero refusal from loading stops here, leaving loaded false.
    if ((out->refusal = out->load.refusal))
        return;
    out->loaded = true;
    if ((out->refusal = plan_note(out->tp, out->src, &out->plan)))
        return;
    out->planned = true;
}
