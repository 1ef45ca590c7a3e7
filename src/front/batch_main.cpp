// segmix-batch [FILE|-]: one segmix run per line of FILE (or of standard
// input), in order, in one process.
#include <cstdio>

#include "front/batch.h"
#include "front/entry.h"

int tool_main(int argc, const char *const *argv)
{
    return batch_main(argc, argv, stdout, stderr);
}
