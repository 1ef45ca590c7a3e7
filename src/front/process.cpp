/*
 * Recognises --help/-h and --version/-V when one is the only argument, and answers it through the
 * tool's Sink before the tool reads its own arguments.
 */
#include "front/process.h"

#include <cstring>

#include "version.h"

Flag only_flag(int argc, const char *const *argv)
{
    // With any other argument count, even one of these flags is taken as no flag.
    if (argc != 2 || !argv[1])
        return Flag::none;
    const char *a = argv[1];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
        return Flag::help;
    if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-V") == 0)
        return Flag::version;
    return Flag::none;
}

bool answer_flag(int argc, const char *const *argv, const ToolText &tool, const Sink &out)
{
    switch (only_flag(argc, argv)) {
    case Flag::help:
        out.lines(tool.usage);
        out.lines(tool.help);
        return true;
    case Flag::version:
        out.line(format("%s %s", tool.name, SEGMIX_VERSION));
        return true;
    case Flag::none:
        break;
    }
    return false;
}
