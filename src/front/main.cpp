// segmix: renders one note and appends it to an output that grows note by note.
#include <cstdio>

#include "core/run.h"
#include "front/entry.h"
#include "front/process.h"
#include "segmix/segmix.h"

// What --help prints after the usage line (the run prints the usage line
// alone when the argument count is too small).
static const char segmix_help[] =
    "\n"
    "Renders one note of a 16-bit PCM WAVE recording and appends it to the output\n"
    "<outfile>.whd (one WAVE header for all so far) and <outfile>.dat (the samples,\n"
    "mono, 16 bits); segjoin joins the two into one WAVE file.\n"
    "\n"
    "Times are in ms, volumes in percent of full gain. By the number of parameters:\n"
    "  6 to 10  short form: offset length p1 p2, the rest ignored; the note rises\n"
    "           over p1, holds full gain and falls over its last p2\n"
    "  11       long form: also p3 v1 v2 v3 v4\n"
    "  12       also ovr\n"
    "  13, 14   also p4 (a 14th, p5, is not read)\n"
    "  15       also p5 v5\n"
    "In the long form the gain runs linearly from 0 at offset to v1 after p1, v2\n"
    "after p2 and v5 after p5, on to v3 where the last p3 + p4 begin, to v4 where\n"
    "the last p4 begins, and to 0 at the note's end.\n"
    "  outfile   base name of the output's files\n"
    "  infile    the source recording; a missing one gives a silent note (a rest)\n"
    "  offset    where the note begins in the source\n"
    "  length    the note's length, or n@tempo[+ms|-ms]: n 480ths of a beat at\n"
    "            tempo beats per minute (120 when left out), plus or minus ms\n"
    "  p1 .. p5  lengths of envelope segments (default 0)\n"
    "  v1 .. v4  gains at the envelope's points (default 100 100 0 0); v5 (default\n"
    "            v2) is the gain after p5\n"
    "  ovr       > 0 mixes the note's head into the output's last ovr ms, < 0\n"
    "            leaves -ovr ms of silence before it (default 0)\n"
    "Numbers are read as the longest leading decimal number of each word.\n"
    "\n"
    "Environment: samples, the sample rate of a new output's header (44100 when\n"
    "unset or 0). A note is rendered at its source's own rate. SEGMIX_CPU=baseline\n"
    "keeps the renderer on its baseline code; the output is the same either way.\n"
    "\n"
    "Exit status: 0 when the note was appended; -1 (255 as POSIX shells show it)\n"
    "when the run is refused or a file fails, after one line that says why; the\n"
    "output's files are then as they were.\n"
    "\n"
    "Example:\n"
    "  segmix out/phrase voice.wav 20 480@160+25 25 50 80 100 85 80 70 0 60 60 85\n";

int tool_main(int argc, const char *const *argv)
{
    if (answer_flag(argc, argv, {"segmix", segmix_usage, segmix_help}, stream_sink(stdout)))
        return 0;
    // Through the C entry, which turns the one exception a run can meet (no
    // memory for a file name, before any file is changed) into -1.
    return segmix_run(argc, argv);
}
