// A tool's entry on POSIX systems: names are bytes, passed on as they are.
#include <csignal>

#include "front/entry.h"

int main(int argc, char **argv)
{
    // A file-size limit (ulimit -f) must show as a failed write, which a run
    // reports and puts back, not as SIGXFSZ ending the process halfway through
    // a commit: the signal is ignored.
    std::signal(SIGXFSZ, SIG_IGN);
    return tool_main(argc, argv);
}
