// param_table: a note's parameters as the library reads them, one a line:
// its name, the least argument count (the program's name included) whose
// form reads it, and what it stands at when not given or not read (a number,
// or the name of the parameter whose value it takes). The Python module keeps
// a copy of this rule, and its tests hold the copy against these lines.
#include <cstdio>

#include "render/params.h"

int main()
{
    for (int k = arg::offset; k < p5_argc; ++k) {
        const Param &p = params[static_cast<std::size_t>(k)];
        if (p.fallback_of != 0)
            std::printf("%s %d %s\n", p.name, p.read_from, params[static_cast<std::size_t>(p.fallback_of)].name);
        else
            std::printf("%s %d %.17g\n", p.name, p.read_from, p.fallback);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
