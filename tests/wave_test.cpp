// The WAVE header, whole-file loading and the checks on a source.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "messages.h"
#include "util.h"
#include "wave/binload.h"
#include "wave/journal.h"
#include "wave/header.h"
#include "wave/source.h"

using namespace std::string_literals;

namespace {

// A WavSpec with some fields changed: shape([](WavSpec &s) { s.bits = 8; }).
template <class Edit>
WavSpec shape(Edit edit)
{
    // Starts from the defaults that the "plain" cases use, so each case states only the fields it
    // changes.
    WavSpec s;
    edit(s);
    return s;
}


TEST(Header, DefaultFormatAndFreshHeader)
{
    // The expected format bytes are fixed here, so any change to default_format shows up as a
    // mismatch rather than passing through header_for.
    const Bytes stored = {0x66, 0x6d, 0x74, 0x20, 0x10, 0, 0, 0, 1, 0, 1, 0,
                          0,    0,    0,    0,    0,    0, 0, 0, 2, 0, 16, 0};
    EXPECT_EQ(Bytes(default_format.begin(), default_format.end()), stored);

    unsigned char h[header_bytes];
    // fill_header returns the byte just past what it wrote, which must be exactly header_bytes on
    // from the start.
    EXPECT_EQ(fill_header(h, format_at_rate(44100), 36, 0), h + header_bytes);
    EXPECT_EQ(Bytes(h, h + header_bytes), header_for(0, 44100));
    // A riff_size of 36 + 8 goes with 8 data bytes: the 36 header bytes after the RIFF size field,
    // plus the data.
    fill_header(h, format_at_rate(22050), 36 + 8, 8);
    EXPECT_EQ(Bytes(h, h + header_bytes), header_for(8, 22050));

    // Reads back the 22050 Hz header: avg_bytes_per_sec is 22050 * block_align 2 = 44100, and
    // riff_size is 36 + 8 = 44.
    const WaveHeader w = read_header(h);
    EXPECT_EQ(w.riff_size, 44);
    EXPECT_EQ(w.sample_rate, 22050);
    EXPECT_EQ(w.avg_bytes_per_sec, 44100);
    EXPECT_EQ(w.block_align, 2);
    EXPECT_EQ(w.data_size, 8);
}

TEST(Header, CheckWave)
{
    // Each case is built with the s suffix so the embedded zero bytes stay in the string; a plain
    // char pointer would stop at the first zero.
    struct Case {
        std::string bytes;
        Code result;
    } cases[] = {
        {"RIFF\x24\0\0\0WAVE"s, Code::ok},
        {"RIFF\0\0\0\0WAVEfmt "s, Code::ok},
        {"RIFX\0\0\0\0WAVE"s, Code::not_riff}, // big-endian files are not read
        {"riff\0\0\0\0WAVE"s, Code::not_riff}, // the comparison is of bytes
        {"RIFF\0\0\0\0AVI "s, Code::not_wave},
        {"RIFF\0\0\0\0WAV"s, Code::not_wave},  // too short to hold the form type
        {"RIF"s, Code::not_riff},
        {""s, Code::not_riff},
    };
    // On failure the case's bytes are printed to show which one failed.
    for (const Case &c : cases) {
        const Bytes b = text_bytes(c.bytes);
        EXPECT_EQ(check_wave(b), c.result) << c.bytes;
    }
}

TEST(Binload, LoadsWholeFilesAndCountsOthersMissing)
{
    TempDir dir;
    const Bytes hundred(100, 7);
    write_file(dir.path("f"), hundred);
    // A zero-byte file is written here so it can be told apart from a path that does not exist at
    // all.
    write_file(dir.path("empty"), {});
    std::filesystem::create_directory(dir.path("folder"));
    struct Case {
        std::string path;
        bool absent;
        Code notice;
    } cases[] = {
        {dir.path("f"), false, Code::ok},
        {dir.path("missing"), true, Code::ok},
        {dir.path("empty"), true, Code::file_empty}, // an item of zero bytes is not read
    };
    // Neither a missing file nor an empty one is an error. Both come back absent with no block,
    // and only the empty one carries a file_empty notice.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Result<Loaded> l = binload(c.path);
        ASSERT_FALSE(l.report);
        EXPECT_EQ(l.value.absent, c.absent);
        EXPECT_EQ(l.value.notice.code, c.notice);
        EXPECT_EQ(l.value.block.size, c.absent ? 0u : 100u);
    }
    const Result<Loaded> f = binload(dir.path("f"));
    EXPECT_EQ(Bytes(f.value.block.bytes().begin(), f.value.block.bytes().end()), hundred);
    // A folder is there, and is not taken for a missing file.
    const Result<Loaded> folder = binload(dir.path("folder"));
    // The error names the folder's path, so the failure can be traced to the item that could not
    // be read.
    EXPECT_EQ(folder.report.code, Code::file_failed);
    EXPECT_EQ(folder.report.file, dir.path("folder"));
}

// Pairs what load_source returns with the SourceInfo it fills through its out pointer.
struct Source {
    SourceLoad said;
    SourceInfo src;
};

// load_source on a file holding bytes (or on no file at all).
Source load(const Bytes *bytes, std::int32_t rate = 44100)
{
    // Each call gets a fresh directory, so passing null bytes leaves the path truly missing.
    TempDir dir;
    const std::string path = dir.path("src.wav");
    if (bytes)
        write_file(path, *bytes);
    Source l;
    // The format at rate is what a missing or empty source is taken to have.
    l.said = load_source(path.c_str(), format_at_rate(rate), &l.src);
    return l;
}

TEST(LoadSource, MissingOrEmptySourceIsAnEmptyRecording)
{
    // With no file, the source is an empty recording at the rate passed in: mono, 2-byte blocks,
    // no data, and riff_size 36 for a header with an empty data chunk.
    const Source missing = load(nullptr, 22050);
    EXPECT_FALSE(missing.said.notice);
    EXPECT_FALSE(missing.said.refusal);
    EXPECT_TRUE(missing.said.sized);
    EXPECT_EQ(missing.said.riff_size, 36);
    EXPECT_EQ(missing.src.sample_rate, 22050);
    EXPECT_EQ(missing.src.channels, 1);
    EXPECT_EQ(missing.src.block_align, 2);
    EXPECT_EQ(missing.src.data_size, 0);

    const Bytes empty;
    const Source e = load(&empty);
    EXPECT_EQ(e.said.notice.code, Code::file_empty);
    EXPECT_FALSE(e.said.refusal);
    EXPECT_EQ(e.said.riff_size, 36);
    EXPECT_EQ(e.src.sample_rate, 44100);
}

TEST(LoadSource, AcceptsWhatDeclaresSixteenBits)
{
    // Twelve 16-bit samples give the 24 data bytes that every case below expects.
    const std::vector<std::int16_t> frames = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12};
    Bytes list;
    append_id(&list, "LIST");
    append_le32(&list, 5); // an odd size: the body is padded to 6
    // Five body bytes plus one pad byte make the LIST chunk 8 + 6 = 14 bytes. With the 12-byte
    // fact chunk, the samples start at 44 + 14 + 12 = 70.
    list.insert(list.end(), {'a', 'b', 'c', 'd', 'e', 0});
    Bytes fact;
    append_id(&fact, "fact");
    append_le32(&fact, 4);
    append_le32(&fact, 12);
    struct Case {
        const char *name;
        WavSpec shape;
        std::size_t sample_data;
    } cases[] = {
        {"plain", {}, 44},
        {"float tag", shape([](WavSpec &s) { s.format_tag = 3; }), 44},
        {"six channels", shape([](WavSpec &s) { s.channels = 6; }), 44},
        {"fmt_size 18", shape([](WavSpec &s) { s.fmt_size = 18; }), 46},
        {"LIST then fact before data", shape([&](WavSpec &s) { s.before_data = list; s.before_data.insert(s.before_data.end(), fact.begin(), fact.end()); }), 44 + 14 + 12},
    };
    for (const Case &c : cases) {
        const Bytes wav = make_wav(frames, c.shape);
        const Source l = load(&wav);
        ASSERT_FALSE(l.said.refusal) << c.name << ": " << static_cast<int>(l.said.refusal.code);
        // riff_size is the file length minus the 8 bytes of the RIFF id and size field.
        EXPECT_EQ(l.said.riff_size, static_cast<int>(wav.size() - 8)) << c.name;
        EXPECT_EQ(l.src.sample_data, c.sample_data) << c.name;
        EXPECT_EQ(l.src.data_size, 24) << c.name;
        EXPECT_EQ(l.src.bytes_present, 24) << c.name;
        EXPECT_EQ(l.src.channels, c.shape.channels) << c.name;
    }
    // riff_size is printed as a signed value, and not otherwise looked at.
    Bytes wav = make_wav(frames);
    // 0xffffffff read as a signed 32-bit value is -1, and a riff_size of 0 is still not refused.
    set_le32(&wav, 4, 0xffffffff);
    EXPECT_EQ(load(&wav).said.riff_size, -1);
    set_le32(&wav, 4, 0);
    EXPECT_FALSE(load(&wav).said.refusal);
}

TEST(LoadSource, BoundsTheDataByWhatWasLoaded)
{
    // The data chunk claims 1000 bytes but holds only 5 samples. data_size keeps the claim, while
    // bytes_present is limited to the 10 bytes actually loaded.
    const Bytes wav = make_wav({1, 2, 3, 4, 5}, shape([](WavSpec &s) { s.data_size = 1000; }));
    const Source l = load(&wav);
    ASSERT_FALSE(l.said.refusal);
    EXPECT_EQ(l.src.data_size, 1000);
    EXPECT_EQ(l.src.bytes_present, 10);
}

TEST(LoadSource, Refusals)
{
    const std::vector<std::int16_t> frames = {1, 2, 3, 4};
    const Bytes good = make_wav(frames);
    auto with = [&](std::size_t at, std::uint32_t v, bool wide) {
        Bytes b = good;
        if (wide)
            set_le32(&b, at, v);
        else
            set_le16(&b, at, static_cast<std::uint16_t>(v));
        return b;
    };
    Bytes not_riff = good;
    // Byte 3 turns the RIFF id into RIFX.
    not_riff[3] = 'X';
    Bytes avi = good;
    // The form type sits at offset 8, after the RIFF id and size.
    std::copy_n("AVI ", 4, avi.begin() + 8);
    Bytes no_data = good;
    // In the plain 44-byte file the data chunk's id is at offset 36, so renaming it leaves no data
    // chunk. In the looping case its size at 40 also runs past the end.
    std::copy_n("junk", 4, no_data.begin() + 36);
    Bytes looping = good; // a chunk whose size runs past the end
    std::copy_n("junk", 4, looping.begin() + 36);
    set_le32(&looping, 40, 0xffffffff);
    struct Case {
        const char *name;
        Bytes bytes;
        // Files that fail the RIFF or WAVE check are refused before any size is printed.
        bool sized; // its riff_size is printed before the refusal
        Code refusal;
    } cases[] = {
        {"not RIFF", not_riff, false, Code::not_riff},
        {"not WAVE", avi, false, Code::not_wave},
        {"8 bits", make_wav(frames, shape([](WavSpec &s) { s.bits = 8; })), true, Code::only_16bit},
        {"24 bits", make_wav(frames, shape([](WavSpec &s) { s.bits = 24; })), true, Code::only_16bit},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 40), true, Code::source_short},
        {"negative fmt_size", with(16, 0xfffffff0, true), true, Code::bad_fmt_size},
        {"huge fmt_size", with(16, 0x7fffffff, true), true, Code::bad_fmt_size},
        {"fmt_size past the end", with(16, 30, true), true, Code::bad_fmt_size},
        {"no data chunk", no_data, true, Code::no_data},
        {"chunk size past the end", looping, true, Code::no_data},
        {"block_align 0", with(32, 0, false), true, Code::bad_block_align},
        {"stereo in 2 bytes", with(22, 2, false), true, Code::bad_block_align},
        {"channels 0 in 1 byte", [&] { Bytes b = with(22, 0, false); set_le16(&b, 32, 1); return b; }(), true, Code::bad_block_align},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Source l = load(&c.bytes);
        EXPECT_EQ(l.said.refusal.code, c.refusal);
        EXPECT_EQ(l.said.sized, c.sized);
        if (c.sized) {
            // good holds 4 samples, which is 8 data bytes, so its header field says 36 + 8. The
            // 40-byte cut keeps that field unchanged.
            EXPECT_EQ(l.said.riff_size, 36 + 8);
        }
    }
}

TEST(FindDataChunk, WalksInsideTheBlock)
{
    // The junk chunk takes 8 header bytes plus a 3-byte body padded to 4, so the data chunk begins
    // at 12.
    Bytes b;
    append_id(&b, "junk");
    append_le32(&b, 3); // padded to 4
    b.insert(b.end(), {1, 2, 3, 0});
    append_id(&b, "data");
    append_le32(&b, 0);
    const std::span<const unsigned char> all(b);
    EXPECT_EQ(find_data_chunk(all, 0), 12);
    // Dropping the last byte leaves the data chunk's 8-byte header incomplete, so it is not found.
    // A start of 13 or a negative start is likewise answered with -1.
    EXPECT_EQ(find_data_chunk(all.first(b.size() - 1), 0), -1); // head cut short
    EXPECT_EQ(find_data_chunk(all, 13), -1);
    EXPECT_EQ(find_data_chunk(all, -4), -1);
}

} // namespace

namespace {

// A journal holds the old header file whole; one that a later run could not
// read back (2 GiB or more) is refused before anything is written.
TEST(Journal, NeverLargerThanARunCanReadBack)
{
    Journal j;
    j.header_existed = true;
    j.header_length = INT32_MAX - 60; // with the 76 bytes of its own, past 2 GiB
    Block bytes;
    // INT32_MAX - 60 plus the journal's own 76 bytes goes 16 past INT32_MAX, so encoding is
    // refused with journal_large.
    EXPECT_EQ(encode_journal(j, &bytes, "out.lock").code, Code::journal_large);
    const unsigned char old[4] = {1, 2, 3, 4};
    j.header_length = 4;
    j.header_old = old;
    ASSERT_FALSE(encode_journal(j, &bytes, "out.lock"));
    // The 4 old header bytes come on top of the journal's own 76, which is 72 + 4.
    EXPECT_EQ(bytes.size, 72u + 4 + 4);
    EXPECT_EQ(find_journal(bytes.bytes()), JournalFound::whole);
}

// What a run finds in a lock file: nothing, a whole journal, the start of one
// (its run was killed while it wrote it), or bytes that are none of ours.
TEST(Journal, FoundInTheLockFile)
{
    const unsigned char old[3] = {7, 8, 9}, undo[5] = {1, 2, 3, 4, 5};
    Journal j;
    j.header_existed = true;
    j.header_length = 3;
    j.header_old = old;
    j.data_length = 5;
    j.undo = undo;
    j.data_end = 9;
    Block whole;
    ASSERT_FALSE(encode_journal(j, &whole, "out.lock"));
    const std::span<const unsigned char> w = whole.bytes();
    // An empty lock file holds no journal.
    EXPECT_EQ(find_journal({}), JournalFound::none);
    EXPECT_EQ(find_journal(w), JournalFound::whole);
    // Every proper prefix of a whole journal, from 1 byte to one short of the end, is read as a
    // journal whose writing stopped partway.
    for (std::size_t n = 1; n < w.size(); ++n)
        EXPECT_EQ(find_journal(w.first(n)), JournalFound::cut_short) << n << " bytes";
    // A trailing extra byte or a flipped bit inside makes the bytes foreign rather than whole. The
    // check covers the exact length and the content, not just the start.
    Bytes longer(w.begin(), w.end());
    longer.push_back(0);
    Bytes flipped(w.begin(), w.end());
    flipped[40] ^= 1;
    const Bytes text = text_bytes("a lock file someone wrote notes in\n");
    // Unlike the real prefixes above, the text and these three bytes are classed foreign, not
    // cut_short.
    for (const Bytes &b : {longer, flipped, text, Bytes{'S', 'J', 'X'}})
        EXPECT_EQ(find_journal(b), JournalFound::foreign);
}

} // namespace
