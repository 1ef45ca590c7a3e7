// Well-formed UTF-8, the one check of it and the one encoder: what names are
// inside the tools, and what a picture's text must be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 character at the start of s, or 0 when
// s does not start with one (an overlong form, a surrogate, a value past
// U+10FFFF, or a sequence cut short is not well formed).
inline std::size_t utf8_length(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n;
    unsigned lo = 0x80, hi = 0xbf; // the range of the byte after the first
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        lo = c == 0xe0 ? 0xa0 : lo; // no overlong forms
        hi = c == 0xed ? 0x9f : hi; // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        lo = c == 0xf0 ? 0x90 : lo;
        hi = c == 0xf4 ? 0x8f : hi; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (b(k) < 0x80 || b(k) > 0xbf)
            return 0;
    return n;
}

// Whether bytes are well-formed UTF-8 throughout.
inline bool is_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_length(bytes.substr(i));
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// Appends the UTF-8 bytes of code point c (not a surrogate, at most
// U+10FFFF) to *out.
inline void append_utf8(std::string *out, char32_t c)
{
    if (c < 0x80) {
        *out += static_cast<char>(c);
        return;
    }
    // The first byte holds as many high bits as the sequence has bytes.
    const std::size_t n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    constexpr unsigned char first[] = {0, 0, 0xc0, 0xe0, 0xf0};
    *out += static_cast<char>(first[n] | (c >> (6 * (n - 1))));
    for (std::size_t k = n - 1; k-- > 0;)
        *out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3f));
}
