// The command line of one note: the sample rate from the environment, the
// fifteen positional parameters, and the seven time points they define.
#pragma once

#include <array>
#include <cstdint>

#include "render/note.h"
#include "render/params.h"

// The parameters once read: times in ms, volumes as fractions.
struct NoteArgs {
    const char *outfile = nullptr;
    const char *infile = nullptr;
    double offset = 0, length = 0;
    double p1 = 0, p2 = 0, p3 = 0;
    double v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    double ovr = 0;
    double p4 = 0, p5 = 0;
    double v5 = 0;
};

// The field of NoteArgs that holds parameter k (arg::offset .. arg::v5).
double NoteArgs::*field_of(int k);

inline constexpr std::int32_t default_rate = 44100;
// The byte rate, twice the frame rate, is a signed 32-bit field.
inline constexpr std::int32_t max_rate = INT32_MAX / 2;

// The numbers of a note's parameters in the command line's units (ms,
// percent), indexed by arg::, each given or not: the command line's words
// (a word that holds no number gives none), or a record's fields. The length
// is in ms, the tempo form worked out.
struct NoteNumbers {
    std::array<double, p5_argc> value{};
    std::array<bool, p5_argc> given{};

    void set(int k, double v)
    {
        value[static_cast<std::size_t>(k)] = v;
        given[static_cast<std::size_t>(k)] = true;
    }
};

// Reads the longest leading decimal number of text (after white space: an
// optional sign, digits with an optional ".", an optional exponent) into
// *value. Returns false, leaving *value alone, when text holds no such number.
// Locale-independent; hex floats, "inf" and "nan" are not numbers here.
bool read_number(const char *text, double *value);

// read_number, returning where the number ends in text, or null when text
// holds none.
const char *number_end(const char *text, double *value);

// The rate that the environment's samples value gives: leading white space,
// one sign and the digits up to the first other character; no digits or 0 give
// 44100. False when the value is negative or above max_rate.
bool read_rate(const char *samples, std::int32_t *rate);

// The rate of a number, as read_rate takes the value it reads: 0 gives 44100;
// false when it is negative or above max_rate.
bool rate_of(long long value, std::int32_t *rate);

// The tempo form's length in ms: n 480ths of a beat at tempo beats per
// minute, plus adjust ms.
double tempo_ms(double n, double tempo, double adjust);

// The tempo of a length written in the tempo form, in beats per minute (120
// where it is left out); 0 for a length in ms.
double length_tempo(const char *length);

// The tempo form: text holds "n@tempo[+adj|-adj]" and n has been read.
double tempo_length(const char *text, double n);

// The numbers of argv's parameters (argc words, argv[0] included, at least
// min_argc): each word read as a number, the length's tempo form worked out.
NoteNumbers read_numbers(int argc, const char *const *argv);

// A note of argc's form (the command line's argument count, which decides the
// parameters read, by the table params of render/params.h) from its names and
// numbers: the parameters read, the fallbacks of those not given or not read,
// the volume scaling, the time points, and their check. False (the parameters are invalid) when the check fails, when
// offset or length is not given, or when any value is not finite.
bool note_args(int argc, const char *outfile, const char *infile, const NoteNumbers &numbers,
               NoteArgs *args, TimePoints *tp);

// note_args of argv's names and numbers.
bool read_note_args(int argc, const char *const *argv, NoteArgs *args, TimePoints *tp);

// The five volumes of the parameters, for the renderer.
Volumes volumes_of(const NoteArgs &a);

// What the reader made of one word of the command line, for a person to be
// told when a run does not read what was meant.
struct WordSeen {
    bool read = false;   // the form reads this word
    bool number = false; // a number was found in it (else its default stands)
    bool whole = false;  // the number's text is the whole word (for the tempo form: each part)
    double value = 0;    // the value in effect, in the command line's units (ms, percent;
                         // for a length in the tempo form, the ms it makes)
};

// The words of a command line as the reader saw them, indexed by arg::.
struct ArgsSeen {
    int argc = 0;
    std::array<WordSeen, p5_argc> word{};
};

// What read_numbers and note_args made of argv's words (argc at least
// min_argc), args being what note_args gave: the words each reads by the
// same number_end, so that what is said is what the run read.
ArgsSeen args_seen(int argc, const char *const *argv, const NoteArgs &args);
