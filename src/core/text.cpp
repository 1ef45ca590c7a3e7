#include "core/text.h"

#include <cstdint>

#include "core/platform.h"
#include "messages.h"
#include "utf8.h"

void line_to_utf8(std::string *line)
{
    if (!is_utf8(*line))
        *line = utf8_of_ansi(*line);
}

namespace {

// The characters of the message table's Japanese texts: each one's two
// Shift-JIS bytes, and its code point.
struct Kanji {
    std::uint16_t sjis;
    char32_t code;
};

constexpr Kanji table_characters[] = {
    {0x8142, 0x3002}, {0x815B, 0x30FC}, {0x82A2, 0x3044}, {0x82AA, 0x304C}, {0x82B5, 0x3057},
    {0x82B7, 0x3059}, {0x82C4, 0x3066}, {0x82C5, 0x3067}, {0x82C9, 0x306B}, {0x82CC, 0x306E},
    {0x82DC, 0x307E}, {0x82DD, 0x307F}, {0x8348, 0x30A9}, {0x835E, 0x30BF}, {0x8362, 0x30C3},
    {0x8367, 0x30C8}, {0x8370, 0x30D1}, {0x8372, 0x30D3}, {0x8374, 0x30D5}, {0x837D, 0x30DE},
    {0x8381, 0x30E1}, {0x8389, 0x30E9}, {0x899E, 0x5FDC}, {0x90B3, 0x6B63}, {0x91CE, 0x5BFE},
    {0x9573, 0x4E0D},
};

// The code point of a pair of Shift-JIS bytes; 0 for one the table lacks.
constexpr char32_t code_of(unsigned char lead, unsigned char trail)
{
    const auto sjis = static_cast<std::uint16_t>(lead << 8 | trail);
    for (const Kanji &k : table_characters)
        if (k.sjis == sjis)
            return k.code;
    return 0;
}

// Every byte above ASCII in the message table begins a pair that the table
// above holds.
constexpr bool table_covered()
{
    for (const char *text : message_texts)
        for (const char *p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x80) {
                if (!p[1] || code_of(static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[1])) == 0)
                    return false;
                ++p;
            }
    return true;
}

static_assert(table_covered(), "a character of the message table is missing from table_characters");

} // namespace

std::string utf8_of_table(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const char32_t c = b < 0x80 || i + 1 == text.size() ? 0 : code_of(b, static_cast<unsigned char>(text[i + 1]));
        if (c == 0) {
            out += text[i];
            continue;
        }
        append_utf8(&out, c);
        ++i;
    }
    return out;
}
