/*
 * Writes numbers in a fixed form by integer arithmetic, escapes text for XML, JSON and
 * tab-separated fields, encodes Base64 in pieces, and counts and cuts UTF-8 text by characters.
 * decimal() is the base: fixed() rounds a double to an integer at the wanted scale and hands it to
 * decimal(), and trimmed() strips fixed()'s trailing zeros. The escapers, characters() and
 * shorten() treat a zero from utf8_length as one ill-formed byte, so a bad byte is one character
 * everywhere. Base64 keeps up to two bytes between feed() calls, and finish() must come last to
 * write them.
 */
#include "view/text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cmath>

#include "utf8.h"

namespace view {

namespace {

// powers[d] is 10^d for d from 0 to 18, the largest power of ten an int64 holds; decimal() and
// fixed() clamp decimals so the index stays in range.
constexpr std::int64_t powers[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000};

std::string digits(std::uint64_t v)
{
    // 24 bytes hold the 20 digits of the largest uint64.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The length of the character at the start of s as the picture counts it: an
// ill-formed byte is one character of its own.
std::size_t step(std::string_view s)
{
    // Never 0, so loops that advance by step always move forward.
    const std::size_t n = utf8_length(s);
    return n == 0 ? 1 : n;
}

constexpr char replacement[] = "\xef\xbf\xbd";
constexpr char ellipsis[] = "\xe2\x80\xa6";

} // namespace

std::string decimal(std::int64_t value, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    // The magnitude as unsigned, so that INT64_MIN has one too.
    const std::uint64_t mag = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                        : static_cast<std::uint64_t>(value);
    // Example: (-5, 1) gives mag 5 and scale 10, so a whole part of 0 and a fraction of "5":
    // "-0.5".
    const auto scale = static_cast<std::uint64_t>(powers[decimals]);
    std::string s = value < 0 ? "-" : "";
    s += digits(mag / scale);
    if (decimals > 0) {
        std::string frac = digits(mag % scale);
        s += '.';
        // Left-pads the fraction: (1005, 3) gives a whole part of 1 and a fraction of "5", padded
        // to "005", so "1.005".
        s.append(static_cast<std::size_t>(decimals) - frac.size(), '0');
        s += frac;
    }
    return s;
}

std::string fixed(double v, int decimals)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 6)
        decimals = 6;
    // Doubles hold every integer up to 2^53 exactly; beyond it the value is
    // written at that bound.
    constexpr double bound = 9007199254740992.0;
    // Example: 2.5 at 0 decimals rounds half away from zero to 3; -0.04 at 1 decimal rounds to -0,
    // which casts to 0 and is written "0.0".
    double scaled = v * static_cast<double>(powers[decimals]);
    if (std::isnan(scaled))
        scaled = 0;
    scaled = std::round(scaled);
    // Infinities are clamped here too, so the cast below stays within int64.
    if (scaled > bound)
        scaled = bound;
    if (scaled < -bound)
        scaled = -bound;
    std::string s = decimal(static_cast<std::int64_t>(scaled), decimals);
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1); // -0.0 is written 0.0
    return s;
}

std::string trimmed(double v, int decimals)
{
    std::string s = fixed(v, decimals);
    // With no point (decimals 0) the zeros are digits of the integer and must stay: 100 remains
    // "100".
    if (s.find('.') == std::string::npos)
        return s;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string peak_dbfs(int peak)
{
    if (peak <= 0)
        return "-inf dBFS";
    // Example: 16384 gives 20*log10(16384/32767), about -6.02, written "-6.0 dBFS"; 32767 gives
    // "0.0 dBFS".
    return fixed(20 * std::log10(peak / 32767.0), 1) + " dBFS";
}

std::string xml_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text.substr(i));
        if (n == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are encoded EF BF BE and EF BF BF, the only three-byte forms starting
        // EF BF whose last byte is BE or above.
        if (n == 3 && text.substr(i, 2) == "\xef\xbf" &&
            static_cast<unsigned char>(text[i + 2]) >= 0xbe) {
            out += replacement; // U+FFFE, U+FFFF
            i += n;
            continue;
        }
        if (n > 1) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // A single byte: the five markup characters become entities, tab, LF and CR are kept, and
        // other controls and DEL become U+FFFD.
        const char c = text[i++];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += replacement;
            else
                out += c;
        }
    }
    return out;
}

std::string json_string(std::string_view text, bool in_script)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8_length(text.substr(i));
        if (n == 0) {
            out += in_script ? "\\ufffd" : replacement;
            ++i;
            continue;
        }
        if (n > 1) {
            const std::string_view c = text.substr(i, n);
            // These two are line terminators in JavaScript source, so inside a script they are
            // written as escapes.
            if (in_script && (c == "\xe2\x80\xa8" || c == "\xe2\x80\xa9"))
                out += c == "\xe2\x80\xa8" ? "\\u2028" : "\\u2029";
            else
                out.append(c);
            i += n;
            continue;
        }
        const auto b = static_cast<unsigned char>(text[i++]);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7f || (in_script && (b == '<' || b == '>' || b == '&'))) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out + "\"";
}

std::string tsv_field(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Works byte by byte with no UTF-8 check: bytes 0x80 and above pass unchanged.
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (b < 0x20 || b == 0x7f)
            out += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        else
            out += c;
    }
    return out;
}

namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64_group(std::string *out, unsigned a, unsigned b, unsigned c, std::size_t bytes)
{
    // Three bytes make 24 bits, read as four 6-bit digits; with one or two real bytes the last two
    // or one digits are '='.
    const unsigned v = (a << 16) | (b << 8) | c;
    *out += base64_digits[(v >> 18) & 63];
    *out += base64_digits[(v >> 12) & 63];
    *out += bytes > 1 ? base64_digits[(v >> 6) & 63] : '=';
    *out += bytes > 2 ? base64_digits[v & 63] : '=';
}

} // namespace

std::string Base64::feed(const unsigned char *bytes, std::size_t n)
{
    std::string out;
    out.reserve((count_ + n) / 3 * 4);
    std::size_t i = 0;
    // Completes a group begun by earlier calls. Example: one byte held and four fed: the first
    // fills held_[1], the second finishes the group, and the last two are held again.
    while (count_ > 0 && count_ < 3 && i < n) {
        if (count_ == 2) {
            base64_group(&out, held_[0], held_[1], bytes[i++], 3);
            count_ = 0;
            break;
        }
        held_[count_++] = bytes[i++];
    }
    for (; i + 3 <= n; i += 3)
        base64_group(&out, bytes[i], bytes[i + 1], bytes[i + 2], 3);
    // Fewer than three bytes are left here, so count_ ends at most 2.
    for (; i < n; ++i)
        held_[count_++] = bytes[i];
    return out;
}

std::string Base64::finish()
{
    std::string out;
    // One held byte gives two digits and "=="; two give three and "=". Resetting count_ lets the
    // object encode a new stream.
    if (count_ > 0)
        base64_group(&out, held_[0], count_ > 1 ? held_[1] : 0, 0, count_);
    count_ = 0;
    return out;
}

std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    // Example: "é" (C3 A9) followed by a stray 0xFF counts as 2.
    for (std::size_t i = 0; i < text.size(); i += step(text.substr(i)))
        ++count;
    return count;
}

std::string shorten(std::string_view text, std::size_t max)
{
    if (characters(text) <= max)
        return std::string(text);
    if (max == 0)
        return {};
    std::size_t i = 0;
    // Keeps max - 1 characters to leave room for the ellipsis: "abcdef" at max 4 gives "abc…".
    for (std::size_t kept = 0; kept + 1 < max; ++kept)
        i += step(text.substr(i));
    return std::string(text.substr(0, i)) + ellipsis;
}

std::string count_of(std::int64_t n, const char *one, const char *many)
{
    return decimal(n, 0) + " " + (n == 1 ? one : many);
}

bool path_separator(char c)
{
    // Where the preferred separator is '/', this tests the same character twice.
    return c == '/' || c == static_cast<char>(std::filesystem::path::preferred_separator);
}

std::string_view file_name(std::string_view path)
{
    // rend() - slash is the index just after the last separator, or 0 when there is none:
    // "a/b.wav" gives "b.wav", "dir/" gives "", "b.wav" stays whole.
    const auto slash = std::find_if(path.rbegin(), path.rend(), path_separator);
    return path.substr(static_cast<std::size_t>(path.rend() - slash));
}

} // namespace view
