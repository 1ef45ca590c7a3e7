// The library as a program uses it: notes from records, runs that report to a
// function of the caller's and print nothing, and what they were refused for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/run.h"
#include "front/view.h"
#include "messages.h"
#include "segmix/segmix.h"
#include "util.h"
#include "utf8.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Standard output's descriptor, copied and put back.
#ifdef _WIN32
int copy_fd(int fd) { return _dup(fd); }
void move_fd(int from, int to) { _dup2(from, to); }
void close_fd(int fd) { _close(fd); }
int fd_of(std::FILE *f) { return _fileno(f); }
#else
int copy_fd(int fd) { return dup(fd); }
void move_fd(int from, int to) { dup2(from, to); }
void close_fd(int fd) { close(fd); }
int fd_of(std::FILE *f) { return fileno(f); }
#endif

// The lines a run handed to its message function.
struct Lines {
    std::vector<std::string> lines;

    std::string text() const
    {
        std::string t;
        for (const std::string &l : lines)
            t += l + "\n";
        return t;
    }

    // The lines as the command prints them (segmix_printed_line).
    std::string printed() const
    {
        std::string t;
        for (const std::string &l : lines) {
            std::string bytes(segmix_printed_line(l.c_str(), nullptr, 0) + 1, '\0');
            bytes.resize(segmix_printed_line(l.c_str(), bytes.data(), bytes.size()));
            t += bytes + "\n";
        }
        return t;
    }
};

// The two Japanese messages as text, UTF-8.
const std::string bad_params_utf8 = "\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF\xE3\x83\xBC"
                                    "\xE3\x81\x8C\xE4\xB8\x8D\xE6\xAD\xA3\xE3\x81\xA7\xE3\x81\x99"; // パラメーターが不正です
const std::string only_16bit_utf8 = "16\xE3\x83\x93\xE3\x83\x83\xE3\x83\x88\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xBC"
                                    "\xE3\x83\x9E\xE3\x83\x83\xE3\x83\x88\xE3\x81\xAE\xE3\x81\xBF\xE3\x81\xAB"
                                    "\xE5\xAF\xBE\xE5\xBF\x9C\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE"
                                    "\xE3\x81\x99\xE3\x80\x82"; // 16ビットフォーマットのみに対応しています。

void collect(void *context, const char *line)
{
    static_cast<Lines *>(context)->lines.emplace_back(line);
}

segmix_outcome fresh_outcome()
{
    segmix_outcome o;
    std::memset(&o, 0x55, sizeof o); // whatever the library leaves unset shows
    o.size = sizeof o;
    return o;
}

segmix_note fresh_note(const std::string &out, const std::string &src)
{
    segmix_note n{};
    n.size = sizeof n;
    n.params = 15;
    n.outfile = out.c_str();
    n.infile = src.c_str();
    n.length = 10;
    n.v1 = n.v2 = n.v3 = n.v4 = n.v5 = 100;
    return n;
}

// A number as a command line writes it to be read back as the same double.
std::string g17(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The command line's parameters for a record: each number written with %.17g,
// the length in the tempo form when the record has it.
std::vector<std::string> words_of(const segmix_note &n)
{
    std::string length = g17(n.length);
    if (n.tempo_form) {
        // A negative adjustment is written with its own sign: "+-5" reads no number.
        length = g17(n.ticks) + "@" + g17(n.tempo) + (std::signbit(n.adjust) ? "-" : "+") +
                 g17(std::fabs(n.adjust));
    }
    const std::vector<std::string> all = {n.outfile, n.infile, g17(n.offset), length,
                                          g17(n.p1), g17(n.p2),  g17(n.p3),     g17(n.v1),
                                          g17(n.v2), g17(n.v3),  g17(n.v4),     g17(n.ovr),
                                          g17(n.p4), g17(n.p5),  g17(n.v5)};
    return {all.begin(), all.begin() + n.params};
}

// Random phrases: sources of every shape the run meets (several channel
// counts and rates, a padded block_align, a data_size off the bytes either
// way, empty, missing, 8-bit), and notes over them with every form of the
// command line, lengths in ms and in the tempo form, numbers at full double
// precision, now and then a parameter or a rate that is refused.
class RandomPhrases {
public:
    explicit RandomPhrases(std::uint32_t seed) : rng_(seed) {}

    // The bytes of a source, or none for a source that is missing.
    std::optional<Bytes> source()
    {
        if (chance(5))
            return std::nullopt;
        WavSpec shape;
        const std::uint16_t channels[] = {1, 2, 3};
        shape.channels = channels[uniform(0, 2)];
        const std::int32_t rates[] = {44100, 22050, 8000, 1000};
        shape.sample_rate = rates[uniform(0, 3)];
        shape.block_align = static_cast<std::uint16_t>(2 * shape.channels + (chance(10) ? 2 : 0));
        if (chance(3))
            shape.bits = 8;
        const std::int32_t frames = chance(5) ? 0 : uniform(1, 1500);
        Samples samples(static_cast<std::size_t>(frames * shape.block_align / 2));
        for (std::int16_t &s : samples)
            s = chance(5) ? 32767 : static_cast<std::int16_t>(uniform(-32768, 32767));
        if (chance(15))
            shape.data_size = uniform(0, static_cast<std::int32_t>(2 * samples.size()) + 500);
        return make_wav(samples, shape);
    }

    // A note's record (its names left to the caller).
    segmix_note note()
    {
        segmix_note n{};
        n.size = sizeof n;
        n.params = uniform(6, 15);
        n.offset = real(-5, 60);
        if (chance(40)) {
            n.tempo_form = 1;
            n.ticks = chance(50) ? uniform(0, 960) : real(0, 960);
            n.tempo = chance(50) ? uniform(40, 300) : real(40, 300);
            n.adjust = chance(30) ? 0 : real(-20, 20);
        } else {
            n.length = real(0, 80);
        }
        for (double *p : {&n.p1, &n.p2, &n.p3, &n.p4, &n.p5})
            *p = chance(10) ? real(-5, 0) : chance(30) ? uniform(0, 20) : real(0, 25);
        for (double *v : {&n.v1, &n.v2, &n.v3, &n.v4, &n.v5})
            *v = chance(30) ? uniform(-300, 300) : real(-400, 400);
        n.ovr = chance(20) ? 0 : real(-30, 40);
        const int rates[] = {0, 0, 44100, 22050, 48000, -1, 1073741824};
        n.rate = rates[uniform(0, chance(5) ? 6 : 4)];
        return n;
    }

private:
    bool chance(int percent) { return uniform(0, 99) < percent; }
    std::int32_t uniform(std::int32_t lo, std::int32_t hi)
    {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng_);
    }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    std::mt19937 rng_;
};

TEST(Render, RecordGivesTheBytesOfItsNumbersAsACommandLine)
{
    TempDir dir;
    RandomPhrases random(20250317);
    int rendered = 0, refused = 0;
    for (int phrase = 0; phrase < 60; ++phrase) {
        const std::string src = dir.path("src" + std::to_string(phrase) + ".wav");
        if (const std::optional<Bytes> bytes = random.source())
            write_file(src, *bytes);
        const std::string by_record = dir.path("record" + std::to_string(phrase));
        const std::string by_words = dir.path("words" + std::to_string(phrase));
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << "phrase " << phrase << ", note " << i);
            segmix_note n = random.note();
            n.outfile = by_words.c_str();
            n.infile = src.c_str();
            const std::vector<std::string> words = words_of(n);
            n.outfile = by_record.c_str();

            Lines lines;
            segmix_outcome o = fresh_outcome();
            const int status = segmix_render(&n, collect, &lines, &o);
            const RunResult words_run = run_inprocess(words, std::to_string(n.rate).c_str());

            ASSERT_EQ(status, words_run.status);
            ASSERT_EQ(o.result.status, status);
            ASSERT_EQ(lines.printed(), words_run.out);
            ASSERT_EQ(files_of(by_record), files_of(by_words));
            (status == 0 ? rendered : refused)++;
        }
    }
    // Both ways were taken often.
    EXPECT_GT(rendered, 200);
    EXPECT_GT(refused, 50);
}

// What a record says against the same numbers given as words: every form,
// the tempo form, the rate; and the facts the outcome gives.
TEST(Render, FormsTempoAndRateAsTheCommandLine)
{
    TempDir dir;
    const std::string src = dir.path("src.wav");
    write_file(src, make_wav(Samples(2000, 30000)));
    for (int params = 6; params <= 15; ++params) {
        SCOPED_TRACE(params);
        const std::string a = dir.path("a" + std::to_string(params)),
                          b = dir.path("b" + std::to_string(params));
        segmix_note n = fresh_note(a, src);
        n.params = params;
        n.offset = 1, n.p1 = 2, n.p2 = 3, n.p3 = 1, n.p4 = 1, n.p5 = 1;
        n.v1 = 150, n.v2 = 80, n.v3 = 60, n.v4 = 40, n.v5 = 120;
        n.tempo_form = 1, n.ticks = 24, n.tempo = 120, n.adjust = -0.5; // 24.5 ms
        n.rate = 22050;
        segmix_outcome o = fresh_outcome();
        ASSERT_EQ(segmix_render(&n, nullptr, nullptr, &o), 0);
        EXPECT_STREQ(o.code, "");
        EXPECT_STREQ(o.message, "");
        EXPECT_EQ(o.result.source_rate, 44100);
        EXPECT_EQ(o.result.output_rate, 22050);
        EXPECT_EQ(o.result.silent, 0);
        // 30000 at 150 % clips; the short form holds full gain.
        EXPECT_EQ(o.result.clipped_samples > 0, params >= 11);
        std::vector<std::string> words = {b, src, "1", "24@120-0.5", "2", "3", "1", "150", "80",
                                          "60", "40", "0", "1", "1", "120"};
        words.resize(static_cast<std::size_t>(params));
        ASSERT_EQ(run_inprocess(words, "22050").status, 0);
        EXPECT_EQ(files_of(a), files_of(b));
    }
}

// Why a run was refused, as the outcome gives it: the message's name and its
// line, which the message function got too.
TEST(Render, OutcomeNamesTheRefusal)
{
    TempDir dir;
    const std::string src = dir.path("src.wav"), out = dir.path("out");
    write_file(src, make_wav(Samples(2000, 100)));
    WavSpec eight;
    eight.bits = 8;
    write_file(dir.path("eight.wav"), make_wav({1, 2}, eight));
    const std::string eight_wav = dir.path("eight.wav"), nowhere = dir.path("no folder/out");
    // A name in UTF-8 stays UTF-8, whatever code page a console would show it in.
    const std::string unicode = dir.path("d\xc3\xa9 \xe5\xa3\xb0/out");
    struct Case {
        const char *what;
        std::function<void(segmix_note *)> change;
        int status;
        const char *code;
        std::string message;
    } cases[] = {
        {"a note", [](segmix_note *) {}, 0, "", ""},
        {"a missing source: a rest", [&](segmix_note *n) { n->infile = "missing.wav"; }, 0, "", ""},
        {"points backwards", [](segmix_note *n) { n->p1 = 20; }, -1, "bad_params", bad_params_utf8},
        {"a length that is not finite", [](segmix_note *n) { n->length = NAN; }, -1, "bad_params",
         bad_params_utf8},
        {"a rate out of range", [](segmix_note *n) { n->rate = -1; }, -1, "bad_samples",
         "samples must be a rate from 0 to 1073741823"},
        {"an 8-bit source", [&](segmix_note *n) { n->infile = eight_wav.c_str(); }, -1, "only_16bit",
         only_16bit_utf8},
        {"no folder for the output", [&](segmix_note *n) { n->outfile = nowhere.c_str(); }, -1,
         "output_folder", "cannot create files for the output: " + nowhere + ": "},
        {"no folder of a name in UTF-8", [&](segmix_note *n) { n->outfile = unicode.c_str(); }, -1,
         "output_folder", "cannot create files for the output: " + unicode + ": "},
        {"an unknown size", [](segmix_note *n) { n->size = sizeof *n - 8; }, -1, "bad_record",
         "not a record this library reads: segmix_note.size " + std::to_string(sizeof(segmix_note) - 8)},
        {"params below the short form", [](segmix_note *n) { n->params = 5; }, -1, "bad_record",
         "not a record this library reads: segmix_note.params 5"},
        {"params past v5", [](segmix_note *n) { n->params = 16; }, -1, "bad_record",
         "not a record this library reads: segmix_note.params 16"},
        {"no outfile", [](segmix_note *n) { n->outfile = nullptr; }, -1, "bad_record",
         "not a record this library reads: segmix_note.outfile null"},
        {"no infile", [](segmix_note *n) { n->infile = nullptr; }, -1, "bad_record",
         "not a record this library reads: segmix_note.infile null"},
        {"a tempo_form of 2", [](segmix_note *n) { n->tempo_form = 2; }, -1, "bad_record",
         "not a record this library reads: segmix_note.tempo_form 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        segmix_note n = fresh_note(out, src);
        c.change(&n);
        const OutputFiles before = files_of(out);
        Lines lines;
        segmix_outcome o = fresh_outcome();
        EXPECT_EQ(segmix_render(&n, collect, &lines, &o), c.status);
        EXPECT_EQ(o.result.status, c.status);
        EXPECT_STREQ(o.code, c.code);
        // The system's reason follows the name; the rest is the message's.
        EXPECT_EQ(std::string(o.message).substr(0, c.message.size()), c.message);
        if (c.status == 0) {
            EXPECT_STREQ(o.message, "");
        } else {
            ASSERT_FALSE(lines.lines.empty());
            EXPECT_EQ(lines.lines.back(), o.message);
            EXPECT_EQ(files_of(out), before);
        }
    }
    // No record at all.
    segmix_outcome o = fresh_outcome();
    EXPECT_EQ(segmix_render(nullptr, nullptr, nullptr, &o), -1);
    EXPECT_STREQ(o.message, "not a record this library reads: segmix_note null");
}

// The bytes the command prints for a line the library gave: the Japanese
// messages in Shift-JIS, every other line as it is, cut as snprintf cuts.
TEST(Render, PrintedLineGivesTheCommandsBytes)
{
    struct Case {
        std::string line;
        std::size_t size;
        std::string bytes;
        std::size_t length;
    } cases[] = {
        {bad_params_utf8, 64, std::string(text_of(Code::bad_params), std::strlen(text_of(Code::bad_params)) - 1), 22},
        {only_16bit_utf8, 64, std::string(text_of(Code::only_16bit), std::strlen(text_of(Code::only_16bit)) - 1), 42},
        {"samples/sec:44100", 64, "samples/sec:44100", 17},
        {"header file too short: " + bad_params_utf8, 128, "header file too short: " + bad_params_utf8, 56},
        {bad_params_utf8 + " ", 64, bad_params_utf8 + " ", 34},
        {bad_params_utf8, 5, "\x83\x70\x83\x89", 22},
        {"", 4, "", 0},
    };
    for (const Case &c : cases) {
        char bytes[128];
        std::memset(bytes, 'x', sizeof bytes);
        EXPECT_EQ(segmix_printed_line(c.line.c_str(), bytes, c.size), c.length) << c.line;
        EXPECT_EQ(std::string(bytes), c.bytes) << c.line;
    }
    EXPECT_EQ(segmix_printed_line(bad_params_utf8.c_str(), nullptr, 0), 22u);
}

TEST(Render, AnOutcomeOfAnotherSizeIsLeftAlone)
{
    TempDir dir;
    const std::string src = dir.path("src.wav"), out = dir.path("out");
    write_file(src, make_wav(Samples(2000, 100)));
    const segmix_note n = fresh_note(out, src);
    segmix_outcome o = fresh_outcome();
    o.size = sizeof o + 16;
    const segmix_outcome before = o;
    Lines lines;
    EXPECT_EQ(segmix_render(&n, collect, &lines, &o), -1);
    EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
    EXPECT_EQ(lines.text(), "not a record this library reads: segmix_outcome.size " +
                                std::to_string(sizeof o + 16) + "\n");
    EXPECT_FALSE(files_of(out).header);
}

// A message longer than the outcome holds is cut before a character that
// would not fit whole; the message function gets it whole.
TEST(Render, LongMessageCutAtACharactersBoundary)
{
    TempDir dir;
    const std::string src = dir.path("src.wav");
    write_file(src, make_wav(Samples(2000, 100)));
    // Missing folders, each name short enough for any file system: é声 is 5
    // bytes, so that the cut falls inside a character now and then.
    std::string part;
    for (int i = 0; i < 40; ++i)
        part += "\xc3\xa9\xe5\xa3\xb0";
    std::string folder = part + "/" + part + "/" + part + "/" + part + "/" + part + "/" + part;
    for (int shift = 0; shift < 5; ++shift) {
        SCOPED_TRACE(shift);
        const std::string out = dir.path(folder + "/out");
        segmix_note n = fresh_note(out, src);
        Lines lines;
        segmix_outcome o = fresh_outcome();
        ASSERT_EQ(segmix_render(&n, collect, &lines, &o), -1);
        EXPECT_STREQ(o.code, "output_folder");
        const std::string message = o.message;
        EXPECT_LE(message.size(), sizeof o.message - 1);
        EXPECT_GT(message.size(), sizeof o.message - 6);
        EXPECT_TRUE(is_utf8(message));
        ASSERT_EQ(lines.lines.size(), 3u);
        EXPECT_EQ(lines.lines[2].substr(0, message.size()), message);
        EXPECT_GT(lines.lines[2].size(), message.size());
        folder = "y" + folder;
    }
}

// Standard output as a file for as long as it lives, then back; what was
// written to it meanwhile, through the stream or the descriptor.
class StdoutToFile {
public:
    StdoutToFile()
    {
        std::fflush(stdout);
        saved_ = copy_fd(fd_of(stdout));
        std::FILE *f = std::fopen(capture_.c_str(), "wb");
        move_fd(fd_of(f), fd_of(stdout));
        std::fclose(f);
    }
    ~StdoutToFile() { restore(); }
    std::string text()
    {
        restore();
        const Bytes b = read_file(capture_);
        return {b.begin(), b.end()};
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        move_fd(saved_, fd_of(stdout));
        close_fd(saved_);
        saved_ = -1;
    }
    TempDir dir_;
    std::string capture_ = dir_.path("stdout");
    int saved_ = -1;
};

TEST(Render, NothingReachesStandardOutput)
{
    TempDir dir;
    const std::string src = dir.path("src.wav"), out = dir.path("out");
    write_file(src, make_wav(Samples(2000, 100)));
    const segmix_note n = fresh_note(out, src);
    const char *argv[] = {"segmix", out.c_str(), src.c_str(), "0", "5", "1", "1"};
    const char *too_few[] = {"segmix", out.c_str()};
    const char *help[] = {"segmix", "--help"};
    Lines lines;
    StdoutToFile captured;
    EXPECT_EQ(segmix_render(&n, collect, &lines, nullptr), 0);
    EXPECT_EQ(segmix_render(&n, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(segmix_render_args(7, argv, 0, collect, &lines, nullptr), 0);
    EXPECT_EQ(segmix_render_args(7, argv, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(segmix_render_args(2, too_few, 0, collect, &lines, nullptr), -1);
    // No help in the library: a command line too short to be a note.
    EXPECT_EQ(segmix_render_args(2, help, 0, collect, &lines, nullptr), -1);
    EXPECT_GT(segmix_join_output_ex(out.c_str(), nullptr, collect, &lines), 44);
    const std::string none = dir.path("none");
    EXPECT_EQ(segmix_join_output_ex(none.c_str(), nullptr, collect, &lines), -2);
    EXPECT_EQ(captured.text(), "");

    const std::string rate = "samples/sec:44100", size = "infile_size:4036";
    const std::string usage(segmix_usage, std::strlen(segmix_usage) - 1);
    ASSERT_EQ(lines.lines.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(lines.lines.begin(), lines.lines.begin() + 6),
              (std::vector<std::string>{rate, size, rate, size, usage, usage}));
    EXPECT_EQ(lines.lines.back().rfind("open failed on " + none + ".whd: ", 0), 0u) << lines.lines.back();
}

} // namespace

// segmix_start_output starts an output anew as segmix-batch --fresh does: a
// killed run undone first, both files gone, the next run a fresh phrase;
// what cannot be started anew is refused with a line that says why, and
// leaves the files.
TEST(StartOutput, StartsAnOutputAnew)
{
    TempDir dir;
    const std::string src = dir.path("src.wav"), out = dir.path("out");
    write_file(src, ramp_source());
    const auto note = full_gain_note(out, src, 0, 10);
    ASSERT_EQ(run_inprocess(note).status, 0);
    const OutputFiles one = files_of(out);
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 10, 10, "2")).status, 0);
    ASSERT_TRUE(leave_journal(out, full_gain_note(out, src, 20, 10, "2")));
    Lines lines;
    EXPECT_EQ(segmix_start_output_ex(out.c_str(), collect, &lines, nullptr), 0);
    EXPECT_EQ(lines.lines, std::vector<std::string>{});
    EXPECT_EQ(files_of(out), OutputFiles{});
    EXPECT_TRUE(file_exists(out + ".lock"));
    ASSERT_EQ(run_inprocess(note).status, 0);
    EXPECT_EQ(files_of(out), one);
    EXPECT_EQ(segmix_start_output(dir.path("never").c_str()), 0); // nothing to remove

    std::filesystem::create_directories(utf8_path(dir.path("d.whd")));
    const struct {
        std::string outfile, code, line;
    } refused[] = {
        {"", "empty_name", "the outfile has an empty name"},
        {dir.path("d"), "not_regular", "not a regular file: " + dir.path("d.whd")},
        {dir.path("nofolder/out"), "output_folder",
         "cannot create files for the output: " + dir.path("nofolder/out") + ": No such file or directory"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.outfile);
        Lines said;
        segmix_outcome outcome{};
        outcome.size = sizeof outcome;
        EXPECT_EQ(segmix_start_output_ex(c.outfile.c_str(), collect, &said, &outcome), -1);
        EXPECT_EQ(said.lines, std::vector<std::string>{c.line});
        EXPECT_STREQ(outcome.code, c.code.c_str());
        EXPECT_EQ(outcome.message, c.line);
        EXPECT_EQ(segmix_start_output(c.outfile.c_str()), -1);
    }
    EXPECT_TRUE(std::filesystem::is_directory(utf8_path(dir.path("d.whd"))));
}

// The findings of a phrase: the records that segmix-view --findings=json
// prints, one to a call; and the rate rule that segmix_wrong_speed gives a
// run, the same for a source whose header says 0 Hz.
TEST(Findings, TheRecordsThatSegmixViewPrints)
{
    TempDir dir;
    const std::string out = dir.path("o"), notes = dir.path("n.txt");
    WavSpec at1000, at0;
    at1000.sample_rate = 1000;
    at0.sample_rate = 0;
    write_file(dir.path("a.wav"), make_wav(Samples(1000, 1000), at1000));
    write_file(dir.path("zero.wav"), make_wav(Samples(1000, 1000), at0));
    const struct {
        const char *source;
        std::vector<std::string> numbers;
        int wrong_speed;
    } notes_of[] = {
        {"a.wav", {"0", "100", "1", "1"}, 1},
        {"zero.wav", {"0", "100", "1", "1"}, 0},
        {"a.wav", {"0", "5O", "1", "1", "0", "0"}, 1},
        {"missing.wav", {"0", "50", "1", "1"}, 0},
    };
    std::string text;
    for (const auto &n : notes_of) {
        std::vector<std::string> words = {out, dir.path(n.source)};
        words.insert(words.end(), n.numbers.begin(), n.numbers.end());
        const Argv argv(words);
        segmix_outcome o = fresh_outcome();
        EXPECT_EQ(segmix_render_args(argv.argc(), argv.argv(), 44100, nullptr, nullptr, &o), 0);
        EXPECT_EQ(segmix_wrong_speed(&o.result), n.wrong_speed) << n.source;
        text += batch_line(words) + "\n";
    }
    write_file(notes, text_bytes(text));

    Lines records;
    segmix_outcome o = fresh_outcome();
    const int found = segmix_findings(notes.c_str(), collect, &records, &o);
    EXPECT_EQ(o.result.status, 0);
    EXPECT_STREQ(o.code, "");
    const Argv view({notes, "--findings=json"}, "segmix-view");
    Capture printed, err;
    ASSERT_EQ(view_main(view.argc(), view.argv(), printed.file(), err.file()), 0) << err.text();
    EXPECT_EQ(records.text(), printed.text());
    EXPECT_EQ(found, static_cast<int>(records.lines.size()));
    std::vector<std::string> rates;
    for (const std::string &r : records.lines)
        if (r.find("\"what\":\"rate\"") != std::string::npos)
            rates.push_back(r.substr(0, r.find(',')));
    EXPECT_EQ(rates, (std::vector<std::string>{"{\"line\":1", "{\"line\":3"}));
    EXPECT_EQ(segmix_findings(notes.c_str(), nullptr, nullptr, nullptr), found);

    // A phrase that cannot be read: -1 and why.
    const struct {
        std::string notes;
        const char *code;
    } refused[] = {{dir.path("none.txt"), "notes_unreadable"}, {dir.path("a.wav"), "view_no_outfile"}};
    for (const auto &r : refused) {
        segmix_outcome why = fresh_outcome();
        EXPECT_EQ(segmix_findings(r.notes.c_str(), collect, &records, &why), -1);
        EXPECT_STREQ(why.code, r.code);
        EXPECT_NE(std::string(why.message).find(r.notes), std::string::npos) << why.message;
    }
    EXPECT_EQ(segmix_findings(nullptr, nullptr, nullptr, nullptr), -1);
}
