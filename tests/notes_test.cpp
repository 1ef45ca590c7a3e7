// The notes reader: how each line of a notes file reaches segmix-batch and
// segmix-view, whether the file is UTF-8 or UTF-16, and how its line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes.h"
#include "core/text.h"
#include "messages.h"
#include "util.h"
#include "wave/file.h"

namespace {

using Words = std::vector<std::string>;

// A line as the reader gave it.
struct Read {
    long number;
    Code refused;
    std::string text;
    Words words;

    bool operator==(const Read &) const = default;
};

void PrintTo(const Read &r, std::ostream *os)
{
    *os << "line " << r.number << " " << name_of(r.refused) << " \"" << r.text << "\" (" << r.words.size()
        << " words)";
}

std::vector<Read> read_notes(const std::string &path)
{
    Result<File> in = open_stream(path);
    EXPECT_TRUE(in);
    std::vector<Read> lines;
    NotesReader reader(in.value, Quoting::posix);
    for (NoteLine l; reader.next(&l);)
        lines.push_back({l.number, l.refused, l.text, l.words});
    EXPECT_FALSE(reader.failed());
    return lines;
}

// Text as UTF-16 in the byte order asked for, after its byte-order mark.
std::string utf16(const std::u16string &text, bool big_endian)
{
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += big_endian ? hi : lo;
        bytes += big_endian ? lo : hi;
    }
    return bytes;
}

// 声 (U+58F0) and 𝄞 (U+1D11E, a surrogate pair), in UTF-8.
const std::string voice = "\xE5\xA3\xB0", clef = "\xF0\x9D\x84\x9E";

TEST(Notes, ReadsUtf16WithAByteOrderMarkAsText)
{
    const Read a{1, Code::ok, "a b", {"a", "b"}};
    // A byte that is not UTF-8, as the platform reads it (line_to_utf8).
    std::string ff = "\xFF";
    line_to_utf8(&ff);
    const Read comment{2, Code::ok, "# c", {}};
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<Read> lines;
    } cases[] = {
        {"little-endian", utf16(u"a b\n# c\nd", false), {a, comment, {3, Code::ok, "d", {"d"}}}},
        {"big-endian", utf16(u"a b\n# c\nd", true), {a, comment, {3, Code::ok, "d", {"d"}}}},
        {"CR LF line ends", utf16(u"a b\r\n# c\r\n'e\r'\r\n", false),
         {a, comment, {3, Code::ok, "'e\r'", {"e\r"}}}},
        {"a Japanese name and a pair", utf16(u"\u58F0.wav \U0001D11E\n", true),
         {{1, Code::ok, voice + ".wav " + clef, {voice + ".wav", clef}}}},
        {"a character whose bytes hold a line feed", utf16(u"\u0A0A\u010A \u0A00\n", false),
         {{1, Code::ok, "\xE0\xA8\x8A\xC4\x8A \xE0\xA8\x80", {"\xE0\xA8\x8A\xC4\x8A", "\xE0\xA8\x80"}}}},
        {"only the mark", utf16(u"", false), {}},
        {"an odd byte at the end", utf16(u"a b\n", false) + "x", {a, {2, Code::line_odd_byte, "", {}}}},
        {"an odd byte in a line", utf16(u"a b\nd", true) + "x", {a, {2, Code::line_odd_byte, "", {}}}},
        {"a high surrogate alone", utf16(u"a b\nx\xD834y\nd", false),
         {a, {2, Code::line_surrogate, "", {}}, {3, Code::ok, "d", {"d"}}}},
        {"a low surrogate alone", utf16(u"x\xDD1E\na b", true), {{1, Code::line_surrogate, "", {}}, {2, Code::ok, "a b", {"a", "b"}}}},
        {"a high surrogate at the end", utf16(u"a b\n\xD834", false), {a, {2, Code::line_surrogate, "", {}}}},
        {"a NUL character", utf16(std::u16string(u"a\0b\n", 4), false), {{1, Code::line_nul, std::string("a\0b", 3), {}}}},
        {"NUL bytes without a mark", std::string("a\0 \0b\0\n\0", 8),
         {{1, Code::line_nul, std::string("a\0 \0b\0", 6), {}}, {2, Code::line_nul, std::string(1, '\0'), {}}}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "a b\r\n# c\n", {a, comment}},
        {"a first byte of a mark alone", "\xFF", {{1, Code::ok, ff, {ff}}}},
        {"a line feed first", "\na b", {{1, Code::ok, "", {}}, {2, Code::ok, "a b", {"a", "b"}}}},
        {"one byte, then a line feed", "a\nb", {{1, Code::ok, "a", {"a"}}, {2, Code::ok, "b", {"b"}}}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.path("notes.txt"), text_bytes(c.bytes));
        EXPECT_EQ(read_notes(dir.path("notes.txt")), c.lines);
    }
}

// A UTF-16 line is capped as a UTF-8 line is, by the bytes of its UTF-8 text,
// and the lines after it are read.
TEST(Notes, CapsAUtf16LineByItsText)
{
    TempDir dir;
    // 声 is three bytes of UTF-8: this line is max_line bytes, the next one more.
    const std::u16string fits(max_line / 3, u'\u58F0');
    const std::u16string longer = fits + u"ab";
    write_file(dir.path("notes.txt"), text_bytes(utf16(fits + u"\n" + longer + u"\na b", false)));
    const std::vector<Read> lines = read_notes(dir.path("notes.txt"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].refused, Code::ok);
    EXPECT_EQ(lines[0].text.size(), max_line - max_line % 3);
    EXPECT_EQ(lines[1], (Read{2, Code::line_long, "", {}}));
    EXPECT_EQ(lines[2], (Read{3, Code::ok, "a b", {"a", "b"}}));
}

// A line's end is LF or CR LF, under both quoting rules: the CR is no part of
// the line's text or of its last word.
TEST(Notes, LineEndsInLfOrCrLf)
{
    struct Case {
        const char *raw;
        Quoting quoting;
        const char *text;
        Words words;
    } cases[] = {
        {"a b\r", Quoting::posix, "a b", {"a", "b"}},
        {"'a\r'\r", Quoting::posix, "'a\r'", {"a\r"}},
        {"\r", Quoting::posix, "", {}},
        {"a b\r\r", Quoting::posix, "a b\r", {"a", "b\r"}},
        {"a b\r", Quoting::windows, "a b", {"a", "b"}},
        {"\"a\r\"\r", Quoting::windows, "\"a\r\"", {"a\r"}},
        {"\r", Quoting::windows, "", {}},
    };
    for (const Case &c : cases) {
        const NoteLine l = note_line(4, LineRead::line, c.raw, c.quoting);
        EXPECT_EQ(l.refused, Code::ok) << c.raw;
        EXPECT_EQ(l.text, c.text) << c.raw;
        EXPECT_EQ(l.words, c.words) << c.raw;
    }
}

// The tools read a UTF-16 file as its UTF-8 twin: segmix-batch runs the same
// notes, and segmix-view draws the same picture.
TEST(Notes, ToolsReadUtf16AsText)
{
    TempDir dir;
    write_file(dir.path("src.wav"), make_wav(std::vector<std::int16_t>(2000, 1000)));
    const std::string out = dir.path("out"), src = dir.path("src.wav");
    const std::string text = batch_line({out, src, "0", "20", "2", "2"}) + "\r\n# a comment\r\n" +
                             batch_line({out, src, "20", "10", "2", "2", "0", "90", "80", "70", "60", "5"}) + "\r\n";
    const std::u16string wide = utf8_path(text).u16string();
    const std::string notes = dir.path("notes.txt");
    std::vector<std::string> printed;
    std::vector<OutputFiles> made;
    std::vector<Bytes> pictures;
    for (const std::string &bytes : {text, utf16(wide, false), utf16(wide, true)}) {
        write_file(notes, text_bytes(bytes));
        const RunResult batch = run_program(SEGMIX_BATCH_EXE, {"--fresh", notes});
        EXPECT_EQ(batch.status, 0);
        printed.push_back(batch.out);
        made.push_back(files_of(out));
        EXPECT_EQ(run_program(SEGMIX_VIEW_EXE, {notes, "-o", dir.path("phrase.svg")}).status, 0);
        pictures.push_back(read_file(dir.path("phrase.svg")));
    }
    EXPECT_EQ(lines_of(printed[0]).size(), 4u) << printed[0]; // two runs, two lines each
    ASSERT_TRUE(made[0].data);
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(printed[k], printed[0]) << k;
        EXPECT_EQ(made[k], made[0]) << k;
        EXPECT_EQ(pictures[k], pictures[0]) << k;
    }
}

} // namespace
