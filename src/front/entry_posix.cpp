// A tool's entry on POSIX systems: names are bytes, passed on as they are.
#include "front/entry.h"
#include "front/process.h"

int main(int argc, char **argv)
{
    start_process();
    return tool_main(argc, argv);
}
