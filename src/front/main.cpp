// segmix: renders one note and appends it to an output that grows note by note.
#include "front/entry.h"
#include "segmix/segmix.h"

int tool_main(int argc, const char *const *argv)
{
    // Through the C entry, which turns the one exception a run can meet (no
    // memory for a file name, before any file is changed) into -1.
    return segmix_run(argc, argv);
}
