/*
 * Turns the words of one note's command line into numbers, then into the parameters and time
 * points the renderer takes, and can report afterwards how each word was read. number_end is the
 * one scanner behind read_number, read_numbers, tempo_whole and args_seen, so the report matches
 * what the run read. read_numbers fills a NoteNumbers from argv and turns a tempo-form length into
 * ms. note_args then fills every field from those numbers or the params table's fallbacks, turns
 * volumes into fractions, builds the time points and checks them. read_rate and rate_of handle the
 * sample rate on their own.
 */
#include "core/args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "messages.h"

// A compile-time check that the bad-rate messages still name max_rate.
static_assert(text_names(Code::bad_samples, max_rate) && text_names(Code::batch_bad_rate, max_rate),
              "the rate's messages name the highest rate");

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// from_chars reports a decimal number beyond the double range without a value.
// Tell overflow (infinity, as formatted scanning gives) from underflow (zero)
// by where the first significant digit stands.
static double out_of_range_value(const char *digits, const char *end)
{
    // Example "1e-400": no point, so point sits at the 'e', one place after the '1', giving
    // magnitude 1; the exponent adds -400 to make -399, so the result is 0. For "1e999" it is
    // 1000, so the result is HUGE_VAL.
    const char *mantissa_end = digits;
    while (mantissa_end < end && *mantissa_end != 'e' && *mantissa_end != 'E')
        ++mantissa_end;
    const char *point = mantissa_end;
    const char *first = mantissa_end;
    for (const char *q = digits; q < mantissa_end; ++q) {
        if (*q == '.')
            point = q;
        else if (*q != '0' && first == mantissa_end)
            first = q;
    }
    // Positive when the first significant digit stands before the point.
    long long magnitude = point - first;
    if (mantissa_end < end) {
        const char *e = mantissa_end + 1;
        const bool negative = *e == '-';
        if (*e == '+' || *e == '-')
            ++e;
        long long exponent = 0;
        // Once the exponent passes the cap, further digits are not added, which keeps it inside
        // long long.
        for (; e < end; ++e)
            if (exponent < 100000000000000000LL)
                exponent = exponent * 10 + (*e - '0');
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0 ? HUGE_VAL : 0.0;
}

const char *number_end(const char *text, double *value)
{
    // A null text holds no number, the same as text without digits.
    if (!text)
        return nullptr;
    const char *p = text;
    while (is_space(*p))
        ++p;
    // The sign is taken here and put back at the end, because from_chars is handed only the digits
    // and does not accept a leading '+'.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    const char *digits = p;
    int count = 0;
    for (; is_digit(*p); ++p)
        ++count;
    if (*p == '.')
        for (++p; is_digit(*p); ++p)
            ++count;
    // Counting digits on both sides of the point rejects ".", "+" and "-" on their own, while "5."
    // and ".5" are both accepted.
    if (count == 0)
        return nullptr;
    const char *end = p;
    if (*p == 'e' || *p == 'E') {
        const char *e = p + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (is_digit(*e)) { // "1e" is 1 followed by text
            while (is_digit(*e))
                ++e;
            end = e;
        }
    }
    double v = 0;
    // from_chars reads in the same way whatever the locale. The caller's sign is added afterwards.
    const std::from_chars_result r = std::from_chars(digits, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = out_of_range_value(digits, end);
    else if (r.ec != std::errc{} || r.ptr != end)
        return nullptr;
    *value = negative ? -v : v;
    // The end may fall before trailing text. For " -3.5e2x", the value is -350 and the end points
    // at 'x'.
    return end;
}

bool read_number(const char *text, double *value)
{
    return number_end(text, value) != nullptr;
}

bool read_rate(const char *samples, std::int32_t *rate)
{
    // Null or digit-free text leaves the value at 0, which rate_of turns into default_rate.
    long long value = 0;
    if (samples) {
        const char *p = samples;
        while (is_space(*p))
            ++p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        // Stop growing once past every valid rate: the value is refused anyway.
        for (; is_digit(*p); ++p)
            if (value <= max_rate)
                value = value * 10 + (*p - '0');
        if (negative)
            value = -value;
    }
    return rate_of(value, rate);
}

bool rate_of(long long value, std::int32_t *rate)
{
    // Example: 0 gives 44100, 48000 is kept, and -1 or max_rate + 1 return false with *rate
    // untouched.
    if (value < 0 || value > max_rate)
        return false;
    *rate = value == 0 ? default_rate : static_cast<std::int32_t>(value);
    return true;
}

double tempo_ms(double n, double tempo, double adjust)
{
    // Example: at 120 bpm a beat lasts 500 ms, so n = 240 gives 250 ms, plus adjust.
    return (((60000 / tempo) * n) / 480) + adjust;
}

// The tempo written after the '@' of the tempo form; 120 when there is none.
static double tempo_after(const char *at)
{
    // read_number leaves tempo alone when no number follows '@', so "480@" and "480@x" both use
    // 120.
    double tempo = 120;
    read_number(at + 1, &tempo);
    return tempo;
}

double length_tempo(const char *length)
{
    double n = 0;
    const char *at = std::strchr(length, '@');
    // Gives 0 when there is no '@', or when no number comes before it.
    return at && read_number(length, &n) ? tempo_after(at) : 0;
}

double tempo_length(const char *text, double n)
{
    // The text must contain '@'; read_numbers calls this only after finding one.
    const char *at = std::strchr(text, '@');
    const double tempo = tempo_after(at);
    double adjust = 0;
    // A '+' anywhere after '@' is taken before a '-'. The sign stays in the text passed to
    // read_number, so "480@120-20" reads an adjust of -20 and gives 500 - 20 = 480 ms.
    const char *sign = std::strchr(at + 1, '+');
    if (!sign)
        sign = std::strchr(at + 1, '-');
    if (sign)
        read_number(sign, &adjust);
    return tempo_ms(n, tempo, adjust);
}

static void compute_time_points(int argc, const NoteArgs &a, TimePoints *tp)
{
    auto &t = tp->t;
    // Every point is the parameters' times scaled by 1000.
    t[pt::start] = a.offset * 1000;
    t[pt::p1] = (a.offset + a.p1) * 1000;
    t[pt::end] = (a.length + a.offset) * 1000;
    // In the long form, p2 and p5 count forward from the p1 point, and p3 and p4 count back from
    // the end.
    if (argc >= long_form_argc) {
        t[pt::p2] = ((a.offset + a.p1) + a.p2) * 1000;
        t[pt::p5] = (((a.offset + a.p1) + a.p2) + a.p5) * 1000;
        t[pt::p3] = (((a.length + a.offset) - a.p4) - a.p3) * 1000;
        t[pt::p4] = ((a.length + a.offset) - a.p4) * 1000;
    } else {
        // The short form: p2 counts back from the end of the note.
        t[pt::p2] = ((a.length + a.offset) - a.p2) * 1000;
        // The short form has no p3, p4 or p5 of its own, so they collapse onto p2 and the end.
        // Example: offset 10, p1 5, p2 35, length 100 give start 10000, p1 15000, p2 = p5 = 75000,
        // and end = p3 = p4 = 110000.
        t[pt::p5] = t[pt::p2];
        t[pt::p3] = t[pt::end];
        t[pt::p4] = t[pt::end];
    }
}

static bool is_finite(double v)
{
    return std::isfinite(v);
}

NoteNumbers read_numbers(int argc, const char *const *argv)
{
    NoteNumbers n;
    // Words past arg::v5 are never read. A word that holds no number leaves its given flag false,
    // so its fallback applies.
    for (int k = arg::offset; k < argc && k <= arg::v5; ++k) {
        double v = 0;
        if (read_number(argv[k], &v))
            n.set(k, v);
    }
    // argv[arg::length] is indexed without checking argc, so argc must be at least min_argc.
    const char *length = argv[arg::length];
    if (n.given[arg::length] && std::strchr(length, '@'))
        n.value[arg::length] = tempo_length(length, n.value[arg::length]);
    return n;
}

double NoteArgs::*field_of(int k)
{
    switch (k) {
    case arg::offset: return &NoteArgs::offset;
    case arg::length: return &NoteArgs::length;
    case arg::p1: return &NoteArgs::p1;
    case arg::p2: return &NoteArgs::p2;
    case arg::p3: return &NoteArgs::p3;
    case arg::v1: return &NoteArgs::v1;
    case arg::v2: return &NoteArgs::v2;
    case arg::v3: return &NoteArgs::v3;
    case arg::v4: return &NoteArgs::v4;
    case arg::ovr: return &NoteArgs::ovr;
    case arg::p4: return &NoteArgs::p4;
    case arg::p5: return &NoteArgs::p5;
    // Any k not listed maps to v5.
    default: return &NoteArgs::v5;
    }
}

bool note_args(int argc, const char *outfile, const char *infile, const NoteNumbers &numbers,
               NoteArgs *args, TimePoints *tp)
{
    NoteArgs a;
    a.outfile = outfile;
    a.infile = infile;
    // Each parameter as given where the form reads it, else its fallback (in
    // the table's order, so that v5 finds v2's value already in place).
    for (int k = arg::offset; k < p5_argc; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const Param &p = params[i];
        // A parameter that the form does not read, or that was not given, takes its fallback. A
        // nonzero fallback_of copies the field of the parameter it names, which must already be
        // set; otherwise the constant fallback is used.
        a.*field_of(k) = form_reads(argc, k) && numbers.given[i] ? numbers.value[i]
                         : p.fallback_of != 0                    ? a.*field_of(p.fallback_of)
                                                                 : p.fallback;
    }
    compute_time_points(argc, a, tp);
    // Volumes arrive in percent, so 80 becomes 0.8.
    a.v1 *= 0.01, a.v2 *= 0.01, a.v3 *= 0.01, a.v4 *= 0.01, a.v5 *= 0.01;
    tp->t_ovr = a.ovr * 1000;
    *args = a;
    // A note needs a start and a length, and the renderer needs finite numbers.
    const double volumes[] = {a.v1, a.v2, a.v3, a.v4, a.v5, tp->t_ovr};
    // The time points must be finite and in nondecreasing order of tp->t's indices.
    return numbers.given[arg::offset] && numbers.given[arg::length] &&
           std::ranges::all_of(volumes, is_finite) && std::ranges::all_of(tp->t, is_finite) &&
           std::ranges::is_sorted(tp->t);
}

bool read_note_args(int argc, const char *const *argv, NoteArgs *args, TimePoints *tp)
{
    return note_args(argc, argv[arg::outfile], argv[arg::infile], read_numbers(argc, argv), args, tp);
}

Volumes volumes_of(const NoteArgs &a)
{
    // Volumes takes v5 third, between v2 and v3.
    return {a.v1, a.v2, a.v5, a.v3, a.v4};
}

// Whether each part of a length in the tempo form, n@tempo[+adj|-adj], is a
// number and nothing else, where tempo_length reads them.
static bool tempo_whole(const char *text)
{
    double ignored = 0;
    const char *at = std::strchr(text, '@');
    // The number before '@' must end exactly at the '@', so "480x@120" fails.
    if (number_end(text, &ignored) != at)
        return false;
    const char *tempo_end = number_end(at + 1, &ignored);
    // The tempo may be left out, in which case its part ends just after the '@'.
    if (!tempo_end)
        tempo_end = at + 1;
    const char *sign = std::strchr(at + 1, '+');
    if (!sign)
        sign = std::strchr(at + 1, '-');
    if (!sign)
        return *tempo_end == '\0';
    const char *adjust_end = number_end(sign, &ignored);
    // With a sign, the tempo must end right at the sign and the adjustment must end the word, as
    // in "480@120+5".
    return tempo_end == sign && adjust_end && *adjust_end == '\0';
}

ArgsSeen args_seen(int argc, const char *const *argv, const NoteArgs &a)
{
    ArgsSeen seen;
    seen.argc = argc;
    for (int k = arg::offset; k < argc && k <= arg::v5; ++k) {
        WordSeen &w = seen.word[static_cast<std::size_t>(k)];
        double v = 0;
        const char *end = number_end(argv[k], &v);
        w.read = form_reads(argc, k);
        w.number = end != nullptr;
        w.whole = end && *end == '\0';
        // Only a word that starts with a number and contains '@' is judged part by part.
        if (k == arg::length && end && std::strchr(argv[k], '@'))
            w.whole = tempo_whole(argv[k]);
        // The value in effect, a volume in percent again.
        w.value = a.*field_of(k) * (params[static_cast<std::size_t>(k)].volume ? 100 : 1);
    }
    return seen;
}
