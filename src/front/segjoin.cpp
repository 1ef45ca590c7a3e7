// segjoin <outfile> [<wavfile>]: joins <outfile>.whd and <outfile>.dat into one
// WAVE file, <wavfile> or by default <outfile> itself.
#include <cstdio>

#include "front/command_line.h"
#include "front/print.h"
#include "front/process.h"
#include "wave/join.h"
#include "wave/output.h"

static const char segjoin_usage[] = "segjoin <outfile> [<wavfile>]\n";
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

int main(int raw_argc, char **raw_argv)
{
    start_process();
    const CommandLine line(raw_argc, raw_argv);
    const int argc = line.argc();
    const char *const *argv = line.argv();
    if (answer_flag(argc, argv, {"segjoin", segjoin_usage, segjoin_help}, stdout))
        return 0;
    if (argc < 2 || argc > 3) {
        std::fputs(segjoin_usage, stdout);
        return 2;
    }
    Output out; // its lock is held until the join is done
    Report notice;
    const Report settling = settle_to_read(argv[1], &out, &notice);
    print_report(stdout, notice);
    if (settling) {
        print_report(stdout, settling);
        return 1;
    }
    const Result<std::int64_t> r = join_files(out.names.header, out.names.data, argc == 3 ? argv[2] : argv[1]);
    print_report(stdout, r.report);
    return r ? 0 : 1;
}
