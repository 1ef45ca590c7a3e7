// segjoin <outfile> [<wavfile>]: joins <outfile>.whd and <outfile>.dat into one
// WAVE file, <wavfile> or by default <outfile> itself.
#include <cstdio>

#include "core/join_output.h"
#include "core/print.h"
#include "front/entry.h"
#include "front/process.h"

static const char segjoin_help[] =
    "\n"
    "Joins <outfile>.whd and <outfile>.dat, the output that segmix runs build, into\n"
    "one WAVE file: <wavfile>, or <outfile> itself when it is left out. The file is\n"
    "replaced only once the join is whole; a run that was killed is undone first.\n"
    "\n"
    "Exit status: 0 when joined; 1 when a file fails, after one line that says why;\n"
    "2 when the arguments are wrong.\n"
    "\n"
    "Example:\n"
    "  segjoin out/phrase out/phrase.wav\n";

int tool_main(int argc, const char *const *argv)
{
    const Sink out = stream_sink(stdout);
    if (answer_flag(argc, argv, {"segjoin", text_of(Code::segjoin_usage), segjoin_help}, out))
        return 0;
    // A wrong command line is said on standard error, as every tool says it.
    if (argc < 2 || argc > 3) {
        print_report(stderr, report(Code::segjoin_usage));
        return 2;
    }
    return join_output(argv[1], argc == 3 ? argv[2] : argv[1], out) >= 0 ? 0 : 1;
}
