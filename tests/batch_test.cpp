// segmix-batch: the line format, the progress bar, and a whole batch against
// the same runs made one process at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "core/platform_win32.h"
#include "win32.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "front/batch.h"
#include "front/progress.h"
#include "core/notes.h"
#include "core/run.h"
#include "front/view.h"
#include "messages.h"
#include "util.h"

namespace {

using Words = std::vector<std::string>;

// A line, and how it splits.
struct LineCase {
    const char *line;
    Code kind;
    Words words; // none for a blank or comment line
};

// Each line splits by the rules given as its case says, and *words is left
// alone when it does not split.
void expect_splits(const std::vector<LineCase> &cases, Quoting quoting)
{
    for (const LineCase &c : cases) {
        Words words = {"untouched"};
        EXPECT_EQ(split_line(c.line, quoting, &words), c.kind) << c.line;
        EXPECT_EQ(words, c.kind == Code::ok ? c.words : Words{"untouched"}) << c.line;
    }
}

TEST(BatchLine, SplitsAsAShellDoes)
{
    const std::vector<LineCase> cases = {
        {"a b  c", Code::ok, {"a", "b", "c"}},
        {" \ta\t", Code::ok, {"a"}},
        {"", Code::ok, {}},
        {" \t ", Code::ok, {}},
        {"# a comment", Code::ok, {}},
        {"   # indented", Code::ok, {}},
        {"a b # the rest", Code::ok, {"a", "b"}},
        {"a#b #c", Code::ok, {"a#b"}},
        {"'#' \\# \"#\"", Code::ok, {"#", "#", "#"}},
        {"'a b' c", Code::ok, {"a b", "c"}},
        {"\"a  b\"", Code::ok, {"a  b"}},
        {"a'b'\"c\"d", Code::ok, {"abcd"}},
        {"'' \"\" x", Code::ok, {"", "", "x"}},
        {"a\\ b \\\\ \\'", Code::ok, {"a b", "\\", "'"}},
        {"'\\n' 'C:\\out'", Code::ok, {"\\n", "C:\\out"}},
        {"\"\\$ \\` \\\" \\\\ \\a\"", Code::ok, {"$ ` \" \\ \\a"}},
        {"\"it's\" 'say \"hi\"'", Code::ok, {"it's", "say \"hi\""}},
        {"$HOME ~ *.wav", Code::ok, {"$HOME", "~", "*.wav"}},
        {"'open", Code::line_open_quote, {}},
        {"a \"open", Code::line_open_quote, {}},
        {"\"ends in \\\"", Code::line_open_quote, {}},
        {"'it''s", Code::line_open_quote, {}},
        {"a\\", Code::line_open_escape, {}},
    };
    expect_splits(cases, Quoting::posix);
}

// The lines of the Windows rules, and the words each gives. Every line here
// that splits and holds no comment is split by the C runtime too
// (on Windows, below), and must give the same words there.
const std::vector<LineCase> windows_cases = {
    {"a b  c", Code::ok, {"a", "b", "c"}},
    {" \ta\t", Code::ok, {"a"}},
    {"", Code::ok, {}},
    {"# a comment", Code::ok, {}},
    {"   # indented", Code::ok, {}},
    {"a b # the rest", Code::ok, {"a", "b"}},
    {"a#b #c", Code::ok, {"a#b"}},
    {"\"#\" x", Code::ok, {"#", "x"}},
    {"C:\\voices\\a.wav .\\v\\b.wav", Code::ok, {"C:\\voices\\a.wav", ".\\v\\b.wav"}},
    {"\"out dir\\ph\" x", Code::ok, {"out dir\\ph", "x"}},
    {"\"C:\\out dir\\\\\" x", Code::ok, {"C:\\out dir\\", "x"}},
    {"\\\\server\\share\\a.wav", Code::ok, {"\\\\server\\share\\a.wav"}},
    {"a\\\\b \\\\\\\\", Code::ok, {"a\\\\b", "\\\\\\\\"}},
    {"a\\", Code::ok, {"a\\"}},
    {"a\\\"b", Code::ok, {"a\"b"}},
    {"a\\\\\"b c\"", Code::ok, {"a\\b c"}},
    {"a\\\\\\\"b", Code::ok, {"a\\\"b"}},
    {"\"a\\\\\" b", Code::ok, {"a\\", "b"}},
    {"\"a\\\\\\\" b\"", Code::ok, {"a\\\" b"}},
    {"\"a\"\"b c\"", Code::ok, {"a\"b c"}},
    {"\"a\"\"b\" c", Code::ok, {"a\"b", "c"}},
    {"a\"\"b", Code::ok, {"ab"}},
    {"\"\" x", Code::ok, {"", "x"}},
    {"\"\"\"\" x", Code::ok, {"\"", "x"}},
    {"\"a\"b\"c d\"", Code::ok, {"abc d"}},
    {"\"a\tb\"", Code::ok, {"a\tb"}},
    {"'a b' it's", Code::ok, {"'a", "b'", "it's"}},
    {"$HOME ~ *.wav %x%", Code::ok, {"$HOME", "~", "*.wav", "%x%"}},
    {"\xe5\xa3\xb0\xe3\x81\xae\\a.wav", Code::ok, {"\xe5\xa3\xb0\xe3\x81\xae\\a.wav"}},
    {"\"open", Code::line_open_quote, {}},
    {"a \"open", Code::line_open_quote, {}},
    {"\"ends in \\\"", Code::line_open_quote, {}},
    {"\"a\"\"\"b c\"", Code::line_open_quote, {}},
};

TEST(BatchLine, SplitsAsTheWindowsRuntimeDoes)
{
    expect_splits(windows_cases, Quoting::windows);
}

#ifdef _WIN32
// The words that the C runtime gives a program started with the command line
// "print_args <line>", as the test program print_args writes them into a file.
Words runtime_words(const std::string &line)
{
    TempDir dir;
    const std::string file = dir.path("words.txt");
    _wputenv_s(L"SEGMIX_WORDS", wide_of(file, CP_UTF8).c_str());
    std::wstring command = L"print_args " + wide_of(line, CP_UTF8);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(wide_of(PRINT_ARGS_EXE, CP_UTF8).c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &si, &pi))
        return {"print_args did not start"};
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const Bytes bytes = read_file(file);
    return lines_of(std::string(bytes.begin(), bytes.end()));
}

// The table is the C runtime's own reading of those lines: the Windows tools
// get their command line from it, and a notes line must give the words that
// the same text gives on segmix.exe's command line.
TEST(BatchLine, WindowsRulesAreTheRuntimes)
{
    for (const LineCase &c : windows_cases) {
        const std::string line = c.line;
        if (c.kind != Code::ok || line.find('#') != std::string::npos)
            continue;
        EXPECT_EQ(runtime_words(line), c.words) << line;
    }
}
#endif

TEST(BatchProgress, BarAndCount)
{
    struct Case {
        long done, total;
        int width;
        const char *bar;
    } cases[] = {
        {0, 10, 10, "[..........]  0/10"},
        {5, 10, 10, "[#####.....]  5/10"},
        {9, 10, 4, "[###.]  9/10"},
        {10, 10, 4, "[####] 10/10"},
        {1, 3, 3, "[#..] 1/3"},
        {0, 0, 3, "[###] 0/0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(progress_bar(c.done, c.total, c.width), c.bar);
}

// The batch of Runs, one line each (with comments and blank lines between),
// for outputs in dir; the runs' words are in *runs and their line numbers in
// *numbers. One more line, the last, has an unbalanced quote.
std::string batch_text(const TempDir &dir, std::vector<Words> *runs, std::vector<long> *numbers)
{
    const std::string a = dir.path("a"), b = dir.path("b c"), src = dir.path("src.wav");
    *runs = {
        {a, src, "0", "20", "2", "2", "0", "100", "100", "100", "100", "0", "2", "0", "100"},
        {b, src, "5", "10", "1", "1"},
        {a, src, "10", "480@120-5", "2", "2", "0", "90", "80", "70", "60", "5", "2", "1", "75"},
        {a, src, "0", "10", "6", "5"}, // the parameters are invalid
        {a, src, "0"},                 // too few: the usage line
        {b, src, "30", "15", "3", "3", "0", "100", "100", "100", "100", "-2", "3"},
    };
    const std::string lines[] = {
        "# two outputs, one with a space in its name",
        batch_word(a) + " " + batch_word(src) + " 0 20 2 2 0 100 100 100 100 0 2 0 100",
        batch_word(b) + " " + batch_word(src) + "\t5 10 1 1   # short form",
        "",
        batch_word(a) + " " + batch_word(src) + " 10 \"480@120-5\" 2 2 0 90 80 70 60 5 2 1 75",
        batch_word(a) + " " + batch_word(src) + " 0 10 6 5",
        "   ",
        batch_word(a) + " " + batch_word(src) + " 0",
        batch_word(b) + " " + batch_word(src) + " 30 15 3 3 0 100 100 100 100 -2 3\r",
        batch_word(b) + " \"src.wav 0 10 0 0",
    };
    *numbers = {2, 3, 5, 6, 8, 9};
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

void write_source(const TempDir &dir)
{
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 4000; ++i)
        samples.push_back(static_cast<std::int16_t>((i * 331) % 20001 - 10000));
    write_file(dir.path("src.wav"), make_wav(samples));
}

TEST(Batch, SameFilesAndOutputAsOneProcessPerLine)
{
    TempDir one, batch;
    write_source(one);
    write_source(batch);
    std::vector<Words> runs;
    std::vector<long> numbers;
    batch_text(one, &runs, &numbers);
    std::string expected;
    for (const Words &run : runs)
        expected += run_program(SEGMIX_EXE, run).out;

    const std::string list = batch.path("phrase.txt");
    write_file(list, text_bytes(batch_text(batch, &runs, &numbers)));
    const RunResult r = run_program(SEGMIX_BATCH_EXE, {list});
    EXPECT_EQ(r.status, 1); // two runs and the last line failed
    EXPECT_EQ(r.out, expected);
    for (const char *name : {"a.whd", "a.dat", "b c.whd", "b c.dat"}) {
        EXPECT_TRUE(file_exists(one.path(name))) << name;
        EXPECT_EQ(read_file(batch.path(name)), read_file(one.path(name))) << name;
    }
}

TEST(Batch, SummaryAndExitStatus)
{
    TempDir dir;
    write_source(dir);
    std::vector<Words> runs;
    std::vector<long> numbers;
    const std::string list = dir.path("phrase.txt"), good = dir.path("good.txt");
    write_file(list, text_bytes(batch_text(dir, &runs, &numbers)));
    const Captured c = batch_inprocess({list});
    EXPECT_EQ(c.status, 1);
    const std::string head = "segmix-batch: line 10: unbalanced quote\n"
                             "segmix-batch: 7 runs, 3 failed (lines 6, 8, 10), ";
    EXPECT_EQ(c.err.substr(0, head.size()), head) << c.err;
    const std::string summary = lines_of(c.err)[1];
    EXPECT_EQ(summary.substr(summary.size() - 2), " s") << c.err;
    EXPECT_NE(c.out.find(segmix_usage), std::string::npos);

    // Only the runs that succeed: status 0. A file of comments runs nothing.
    write_file(good, text_bytes(batch_word(dir.path("g")) + " " + batch_word(dir.path("src.wav")) +
                                " 0 20 2 2\n# only this\n"));
    const char *ok_head = "segmix-batch: 1 run, 0 failed, ";
    Captured ok = batch_inprocess({good});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.err.substr(0, std::strlen(ok_head)), ok_head) << ok.err;
    write_file(good, text_bytes("# nothing\n\n"));
    ok = batch_inprocess({good});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err.substr(0, 32), "segmix-batch: 0 runs, 0 failed, ") << ok.err;

    // A wrong command line and an input that cannot be read.
    const Captured usage = batch_inprocess({list, list});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, batch_usage);
    const std::string missing = dir.path("missing.txt");
    const Captured none = batch_inprocess({missing});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "segmix-batch: cannot read " + missing + ": No such file or directory\n");
}

// The lines of the summary after the first and the failed lines' reasons,
// as a person reads them.
std::vector<std::string> summary_details(const std::string &err)
{
    std::vector<std::string> lines = lines_of(err);
    std::vector<std::string> details;
    bool after = false;
    for (const std::string &l : lines) {
        if (after && l.rfind("segmix-batch: line ", 0) != 0)
            details.push_back(l);
        after = after || l.find(" runs, ") != std::string::npos;
    }
    return details;
}

// The summary says why each failed line failed, in the words its run or the
// reader printed: the first ten, after the line that counts them all.
TEST(Batch, SummarySaysWhyEachLineFailed)
{
    TempDir dir;
    write_source(dir);
    write_file(dir.path("text.wav"), text_bytes("not a recording at all, but long enough to be read as one"));
    const std::string out = batch_word(dir.path("out")), src = batch_word(dir.path("src.wav"));
    const struct {
        std::string line;
        const char *reason; // nullptr: the line runs
    } cases[] = {
        {out + " " + batch_word(dir.path("text.wav")) + " 0 20 2 2", "not a wave file"},
        {out + " " + src + " 0 20", "too few parameters"},
        {out + " " + src + " 0 20 2 2", nullptr},
        {out + " " + src + " 0 20 2 2 'open", "unbalanced quote"},
        {out + " " + batch_word(dir.path("folder/none/x")) + " 0 20 2 2", nullptr}, // a rest
        {batch_word(dir.path("no/such/folder/o")) + " " + src + " 0 20 2 2", "cannot create files for the output: "},
    };
    std::string notes;
    std::vector<std::string> expected;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        notes += cases[k].line + "\n";
        if (cases[k].reason)
            expected.push_back("segmix-batch: line " + std::to_string(k + 1) + ": " + cases[k].reason);
    }
    write_file(dir.path("notes.txt"), text_bytes(notes));
    const Captured c = batch_inprocess({dir.path("notes.txt")});
    EXPECT_EQ(c.status, 1);
    const std::vector<std::string> err = lines_of(c.err);
    const auto head = std::ranges::find_if(err, [](const std::string &l) { return l.find(" runs, ") != std::string::npos; });
    ASSERT_NE(head, err.end()) << c.err;
    EXPECT_EQ(head->rfind("segmix-batch: 6 runs, 4 failed (lines 1, 2, 4, 6), ", 0), 0u) << c.err;
    ASSERT_GE(err.end() - head, 1 + static_cast<long>(expected.size())) << c.err;
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(head[static_cast<long>(k) + 1].substr(0, expected[k].size()), expected[k]) << c.err;

    // Many failed lines: the reasons of the first ten, the count in the line above them.
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += out + " " + src + " 0 20\n";
    write_file(dir.path("many.txt"), text_bytes(many));
    const Captured m = batch_inprocess({dir.path("many.txt")});
    std::vector<std::string> reasons;
    for (const std::string &l : lines_of(m.err))
        if (l.rfind("segmix-batch: line ", 0) == 0)
            reasons.push_back(l);
    ASSERT_EQ(reasons.size(), 10u) << m.err;
    EXPECT_EQ(reasons[9], "segmix-batch: line 10: too few parameters");
    EXPECT_NE(m.err.find("segmix-batch: 12 runs, 12 failed (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...), "),
              std::string::npos)
        << m.err;
}

// An unknown option is named as one, with the usage line, and nothing runs;
// a file whose name begins with - is reached as ./-name.
TEST(Batch, UnknownOptionsAreNamed)
{
    TempDir dir;
    write_source(dir);
    const std::string notes = dir.path("notes.txt");
    write_file(notes, text_bytes(batch_word(dir.path("out")) + " " + batch_word(dir.path("src.wav")) + " 0 20 2 2\n"));
    const struct {
        Words args;
        const char *named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--bogus", notes}, "--bogus"},
        {{notes, "-x"}, "-x"},
        {{"--fresh", "--viwe", "a.svg", notes}, "--viwe"},
        {{"-h", notes}, "-h"},
    };
    for (const auto &c : cases) {
        const Captured bad = batch_inprocess(c.args);
        EXPECT_EQ(bad.status, 2) << c.named;
        EXPECT_EQ(bad.err, std::string("segmix-batch: unknown option: ") + c.named + "\n" + batch_usage);
        EXPECT_EQ(bad.out, "");
        EXPECT_FALSE(file_exists(dir.path("out.whd"))) << c.named;
    }
}

// The summary tells what the statuses do not: notes that are silence because
// their source is missing, notes at another rate than their output's, and
// notes that clipped. Standard output and the files are those of the runs.
TEST(Batch, SummaryTellsOfRestsRatesAndClipping)
{
    TempDir dir;
    write_source(dir); // 44100 Hz, samples up to 10000
    WavSpec half;
    half.sample_rate = 22050;
    write_file(dir.path("half.wav"), make_wav(Samples(4000, 100), half));
    const std::string out = batch_word(dir.path("out")), src = batch_word(dir.path("src.wav"));
    std::string lines;
    lines += out + " " + src + " 0 20 2 2\n";                                   // 1: plain
    lines += out + " " + batch_word(dir.path("none.wav")) + " 0 20 2 2\n";              // 2: a rest
    lines += out + " " + batch_word(dir.path("half.wav")) + " 0 20 2 2\n";              // 3: 22050 Hz
    lines += out + " " + src + " 0 20 2 2 0 400 400 400 400\n";                 // 4: clips
    lines += "# a comment\n";                                                   // 5
    lines += out + " " + batch_word(dir.path("gone.wav")) + " 0 20 2 2 0 400 400 400 400\n"; // 6: a rest
    lines += out + " " + src + " 0 20 60 50\n";                                 // 7: refused
    write_file(dir.path("notes.txt"), text_bytes(lines));
    const Captured c = batch_inprocess({dir.path("notes.txt")});
    EXPECT_EQ(c.status, 1);
    ASSERT_NE(c.err.find("segmix-batch: 6 runs, 1 failed (line 7), "), std::string::npos) << c.err;
    const std::vector<std::string> expected = {
        "segmix-batch: notes rendered as silence, their source missing or unreadable: 2 (lines 2, 6)",
        "segmix-batch: notes at another sample rate than their output, which play at the wrong speed: 1 (line 3)",
        "segmix-batch: notes with samples clipped as they were rendered: 1 (line 4), 143 samples in all",
        // Its last point (p4 of 0, at 400 %) ends it in one sample.
        "segmix-batch: notes with a hard edge, which clicks: 1 (line 4)",
    };
    EXPECT_EQ(summary_details(c.err), expected);
    // Many of one kind: the first ten, then "...".
    std::string rests;
    for (int i = 0; i < 12; ++i)
        rests += out + " " + batch_word(dir.path("none.wav")) + " 0 5 0 0\n";
    write_file(dir.path("rests.txt"), text_bytes(rests));
    const Captured r = batch_inprocess({dir.path("rests.txt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(summary_details(r.err),
              std::vector<std::string>{"segmix-batch: notes rendered as silence, their source missing or "
                                       "unreadable: 12 (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...)"});
}

// What a line holds beside its words: a byte-order mark before the first
// line is no part of it; a NUL byte, or a line longer than any run needs,
// fails that line alone.
TEST(Batch, MarksNulBytesAndLongLines)
{
    TempDir dir;
    write_source(dir);
    const std::string src = batch_word(dir.path("src.wav"));
    std::string text = "\xEF\xBB\xBF" + batch_word(dir.path("first")) + " " + src + " 0 20 2 2\n";
    text += batch_word(dir.path("se")) + std::string(1, '\0') + "cond " + src + " 0 20 2 2\n";
    text += batch_word(dir.path("long")) + " " + src + " 0 20 2 2 # " + std::string(2 << 20, 'x') + "\n";
    text += batch_word(dir.path("third")) + " " + src + " 0 20 2 2";
    write_file(dir.path("notes.txt"), text_bytes(text));
    const Captured c = batch_inprocess({dir.path("notes.txt")});
    EXPECT_EQ(c.status, 1);
    EXPECT_TRUE(file_exists(dir.path("first.whd")));
    EXPECT_TRUE(file_exists(dir.path("third.whd")));
    EXPECT_FALSE(file_exists(dir.path("se.whd")));
    EXPECT_FALSE(file_exists(dir.path("long.whd")));
    const std::vector<std::string> err = lines_of(c.err);
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(err[0], "segmix-batch: line 2: NUL byte: save the notes as UTF-8");
    EXPECT_EQ(err[1], "segmix-batch: line 3: longer than 1048576 bytes");
    EXPECT_EQ(err[2].rfind("segmix-batch: 4 runs, 2 failed (lines 2, 3), ", 0), 0u) << err[2];
}

// --view draws the phrase after the runs: the same picture as segmix-view's of
// the same notes, whether they came from a file or from standard input.
TEST(Batch, ViewDrawsThePhraseAfterItsRuns)
{
    TempDir dir;
    write_source(dir);
    const std::string out = batch_word(dir.path("out")), src = batch_word(dir.path("src.wav"));
    const std::string notes = out + " " + src + " 0 20 2 2\n# a rest\n" + out + " " +
                              batch_word(dir.path("none.wav")) + " 0 10 0 0\n" + out + " " + src +
                              " 40 20 2 2 0 400 400 400 400 5\n";
    write_file(dir.path("notes.txt"), text_bytes(notes));
    const Captured c = batch_inprocess({"--view", dir.path("batch.svg"), dir.path("notes.txt")});
    EXPECT_EQ(c.status, 0) << c.err;
    const RunResult v = run_program(SEGMIX_VIEW_EXE, {dir.path("notes.txt"), "-o", dir.path("view.svg")});
    EXPECT_EQ(v.status, 0) << v.out;
    const Bytes picture = read_file(dir.path("view.svg"));
    EXPECT_GT(picture.size(), 1000u);
    EXPECT_EQ(read_file(dir.path("batch.svg")), picture);

    // From standard input, the notes kept for the picture.
    for (const char *ext : {".whd", ".dat"})
        std::filesystem::remove(utf8_path(dir.path("out") + ext));
#ifdef _WIN32
    const std::string command = "\"\"" + std::string(SEGMIX_BATCH_EXE) + "\" --view \"" +
                                dir.path("stdin.svg") + "\" < \"" + dir.path("notes.txt") + "\" > NUL 2>&1\"";
#else
    const std::string command = "'" + std::string(SEGMIX_BATCH_EXE) + "' --view '" + dir.path("stdin.svg") +
                                "' < '" + dir.path("notes.txt") + "' >/dev/null 2>&1";
#endif
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file(dir.path("stdin.svg")), picture);

    // A wrong command line.
    for (const Words &args : {Words{"--view"}, Words{"--view", "a.svg", "--view", "b.svg"},
                              Words{"a", "b"}}) {
        const Captured bad = batch_inprocess(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, batch_usage);
    }
}

// --quoting chooses the rules on every platform, for segmix-batch and for the
// picture it draws; without it a line is split as this platform's command
// lines are.
TEST(BatchLine, QuotingChoosesTheRules)
{
    TempDir dir;
    write_source(dir);
    // The same line names the output q by the POSIX rules and 'q' by the
    // Windows ones.
    for (const Quoting q : {Quoting::posix, Quoting::windows}) {
        const char *name = q == Quoting::posix ? "posix" : "windows";
        const std::string line = quote_word(dir.path(""), q) + "'q' " + quote_word(dir.path("src.wav"), q) +
                                 " 0 20 2 2\n";
        const std::string notes = dir.path(std::string(name) + ".txt");
        write_file(notes, text_bytes(line));
        const std::string svg = dir.path(std::string(name) + ".svg");
        const Captured c = batch_inprocess({"--quoting", name, "--view", svg, notes});
        EXPECT_EQ(c.status, 0) << name << ": " << c.err;
        const std::string out = q == Quoting::posix ? "q" : "'q'";
        EXPECT_TRUE(file_exists(dir.path(out + ".whd"))) << name;
        EXPECT_TRUE(file_exists(svg)) << name;
        // segmix-view reads the line as segmix-batch did: the picture names
        // the same output.
        Capture vout, verr;
        const Argv view({notes, "--quoting", name}, "segmix-view");
        EXPECT_EQ(view_main(view.argc(), view.argv(), vout.file(), verr.file()), 0) << name << ": " << verr.text();
        EXPECT_TRUE(file_exists(dir.path(out + ".svg"))) << name;
        for (const char *ext : {".whd", ".dat"})
            std::filesystem::remove(utf8_path(dir.path(out + ext)));

        // Without --quoting: the rules of this platform, by which the other
        // rules' line names another output, or none.
        const Captured d = batch_inprocess({notes});
        if (q == native_quoting) {
            EXPECT_EQ(d.status, 0) << name << ": " << d.err;
        }
        EXPECT_EQ(file_exists(dir.path(out + ".whd")), q == native_quoting) << name;
    }
    const std::string notes = dir.path("posix.txt");
    for (const Words &args : {Words{"--quoting"}, Words{"--quoting", "cmd", notes},
                              Words{"--quoting", "posix", "--quoting", "posix", notes},
                              Words{notes, "--quoting"}}) {
        const Captured bad = batch_inprocess(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, batch_usage);
        Capture vout, verr;
        const Argv view(args, "segmix-view");
        EXPECT_EQ(view_main(view.argc(), view.argv(), vout.file(), verr.file()), 2);
        EXPECT_EQ(verr.text(), view_usage);
    }
}

// Each line runs as soon as it has been read: a driver that writes a line into
// the pipe finds its note rendered before it writes the next.
TEST(Batch, StreamsLinesAsTheyArrive)
{
    TempDir dir;
    write_source(dir);
    const std::string line = batch_word(dir.path("out")) + " " + batch_word(dir.path("src.wav")) + " 0 20 2 2\n";
#ifdef _WIN32
    std::FILE *pipe = _popen(("\"\"" + std::string(SEGMIX_BATCH_EXE) + "\" > NUL 2>&1\"").c_str(), "wb");
#else
    std::FILE *pipe = popen(("'" + std::string(SEGMIX_BATCH_EXE) + "' >/dev/null 2>&1").c_str(), "w");
#endif
    ASSERT_NE(pipe, nullptr);
    for (int note = 1; note <= 2; ++note) {
        ASSERT_GE(std::fputs(line.c_str(), pipe), 0);
        std::fflush(pipe);
        // The header file counts the notes rendered so far: 20 ms, 882
        // samples, 1764 bytes each.
        bool rendered = false;
        for (int wait = 0; wait < 1000 && !rendered; ++wait) {
            const std::optional<Bytes> h = read_if(dir.path("out.whd"));
            rendered = h && h->size() == 44 && le32_at(*h, 40) == 1764u * static_cast<unsigned>(note);
            if (!rendered)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(rendered) << "note " << note << " was not rendered while the pipe stayed open";
    }
#ifdef _WIN32
    EXPECT_EQ(_pclose(pipe), 0);
#else
    EXPECT_EQ(pclose(pipe), 0);
#endif
}

#ifndef _WIN32
// However long the input, segmix-batch holds one line of it: 101 MB of lines
// and a line of 8 MB through a pipe leave its memory where a few lines do.
TEST(Batch, MemoryStaysBoundedOnALongInput)
{
    int fds[2];
    const pid_t pid = spawn_batch_on_pipe(&fds[1]);
    ASSERT_GT(pid, 0);
    const std::string comments = [] {
        std::string line = "# " + std::string(97, 'c') + "\n";
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += line;
        return block; // 1 MB
    }();
    bool written = true;
    for (int mb = 0; mb < 100 && written; ++mb)
        written = write(fds[1], comments.data(), comments.size()) == static_cast<ssize_t>(comments.size());
    const std::string huge = std::string(8 << 20, 'x') + "\n";
    written = written && write(fds[1], huge.data(), huge.size()) == static_cast<ssize_t>(huge.size());
    // Once this much more has gone into the pipe, the long line has been read.
    written = written && write(fds[1], comments.data(), comments.size()) == static_cast<ssize_t>(comments.size());
    // The high-water mark of the program's own memory (not the test's, which
    // the child was until it started the program).
    const long peak = peak_kb(pid);
    close(fds[1]);
    const Ended e = wait_child(pid);
    EXPECT_TRUE(written);
    EXPECT_EQ(e.status, 1); // the long line failed
    std::printf("segmix-batch read 109 MB with at most %ld KB resident\n", peak);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 64L * 1024);
}

// On a terminal: with no FILE, a hint on standard error before the notes are
// read from the keyboard, then the notes as they are typed, the progress as
// a count (the total is not known), and the summary.
TEST(Batch, OnATerminal)
{
    TempDir dir;
    write_source(dir);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const pid_t pid = spawn({SEGMIX_BATCH_EXE, {}, -1, -1, -1, [&] {
                                 setsid(); // the terminal becomes the program's own
                                 const int fd = open(slave.c_str(), O_RDWR);
                                 for (int stream = 0; stream < 3; ++stream)
                                     dup2(fd, stream);
                             }});
    // Reads what the terminal shows until it holds text, or 10 s have passed.
    std::string shown;
    const auto read_until = [&](const std::string &text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                shown.append(buf, static_cast<std::size_t>(n));
            }
        }
        return shown.find(text) != std::string::npos;
    };
    EXPECT_TRUE(read_until("reading notes from the terminal, one per line; Ctrl-D to end")) << shown;
    const std::string line = batch_word(dir.path("out")) + " " + batch_word(dir.path("src.wav")) + " 0 20 2 2\n";
    ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_TRUE(read_until("1 lines")) << shown;
    ASSERT_EQ(write(master, "\x04", 1), 1); // Ctrl-D at the start of a line: the end
    EXPECT_TRUE(read_until("segmix-batch: 1 run, 0 failed, ")) << shown;
    const Ended e = wait_child(pid, 10);
    close(master);
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(file_exists(dir.path("out.whd")));
}
#endif

} // namespace
