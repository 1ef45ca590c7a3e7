// A note's fifteen parameters and the rule of their count: which ones a note
// of each form reads, and what those not given or not read stand at. Every
// reader of a note's words, its records and its findings reads this table.
#pragma once

#include <array>
#include <cstddef>

// Where each parameter stands in argv, in the order of the usage line
// (argv[0] is the program).
namespace arg {
enum : int { outfile = 1, infile, offset, length, p1, p2, p3, v1, v2, v3, v4, ovr, p4, p5, v5 };
} // namespace arg

// The argument counts (argv[0] included) from which parameters are read.
inline constexpr int min_argc = arg::p2 + 1;       // outfile, infile and four numbers: the short form
inline constexpr int long_form_argc = arg::v4 + 1; // p3, v1 .. v4: the long form
inline constexpr int ovr_argc = arg::ovr + 1;
inline constexpr int p4_argc = arg::p4 + 1;
inline constexpr int p5_argc = arg::v5 + 1;        // p5 and v5 together (a lone p5 is not read)

// The same counts as a person gives them, without the program's name.
inline constexpr int short_form_params = min_argc - 1; // 6
inline constexpr int long_form_params = long_form_argc - 1; // 11
inline constexpr int max_params = p5_argc - 1; // 15

struct Param {
    const char *name; // as the usage line names it
    int read_from;    // the least argument count whose form reads it
    double fallback;  // its value when not given or not read (ms, or percent for a volume)
    int fallback_of;  // or the parameter whose value it takes then (v5 takes v2's), 0 for none
    bool volume;      // in percent of full gain
};

// The parameters, indexed by arg:: (index 0, the program, reads nothing).
// offset and length have no value to fall back on: a note without them is
// refused.
inline constexpr std::array<Param, p5_argc> params = {{
    {"", 0, 0, 0, false},
    {"outfile", min_argc, 0, 0, false},
    {"infile", min_argc, 0, 0, false},
    {"offset", min_argc, 0, 0, false},
    {"length", min_argc, 0, 0, false},
    {"p1", min_argc, 0, 0, false},
    {"p2", min_argc, 0, 0, false},
    {"p3", long_form_argc, 0, 0, false},
    {"v1", long_form_argc, 100, 0, true},
    {"v2", long_form_argc, 100, 0, true},
    {"v3", long_form_argc, 0, 0, true},
    {"v4", long_form_argc, 0, 0, true},
    {"ovr", ovr_argc, 0, 0, false},
    {"p4", p4_argc, 0, 0, false},
    {"p5", p5_argc, 0, 0, false},
    {"v5", p5_argc, 0, arg::v2, true},
}};

// Whether a note of argc's form reads parameter k.
constexpr bool form_reads(int argc, int k)
{
    return k > 0 && k < p5_argc && argc >= params[static_cast<std::size_t>(k)].read_from;
}

// The words that the argument count leaves unread: 7 to 10 words take the
// short form and leave the rest; a 14th word (p5 without v5) is not read, nor
// any past the 15th. None below min_argc, where the note is refused.
constexpr int unread_words(int argc)
{
    if (argc < min_argc)
        return 0;
    int unread = argc > p5_argc ? argc - p5_argc : 0;
    for (int k = arg::offset; k < argc && k < p5_argc; ++k)
        unread += form_reads(argc, k) ? 0 : 1;
    return unread;
}
