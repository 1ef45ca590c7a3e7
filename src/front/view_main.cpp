// segmix-view NOTES [-o FILE.svg]: the picture of the phrase that a notes file
// (segmix-batch's lines) has rendered.
#include <cstdio>

#include "front/entry.h"
#include "front/view.h"

int tool_main(int argc, const char *const *argv)
{
    return view_main(argc, argv, stdout, stderr);
}
