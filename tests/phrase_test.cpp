// A phrase in one command (segmix-batch --fresh --join --rate), what a
// listener is told of each note (the findings, from the parameter reader to
// the picture and the summary), the picture that never replaces an input, and
// the lines on standard error as a person reads them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/args.h"
#include "front/batch.h"
#include "front/view.h"
#include "util.h"
#include "view/findings.h"
#include "view/html.h"
#include "view/text.h"
#include "wave/file.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Words = std::vector<std::string>;

Captured view(const Words &args)
{
    const Argv argv(args, "segmix-view");
    Capture out, err;
    const int status = view_main(argv.argc(), argv.argv(), out.file(), err.file());
    return {status, out.text(), err.text()};
}

// A source at 1000 frames a second holding value in every frame.
void constant(const std::string &path, std::int16_t value, int frames = 1000, std::int32_t rate = 1000)
{
    WavSpec s;
    s.sample_rate = rate;
    write_file(path, make_wav(Samples(static_cast<std::size_t>(frames), value), s));
}

std::string text_of(const std::string &path)
{
    const Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// What the reader makes of each word: whether it is read, a number, the
// number's text the whole word; the values are those the runs always took.
TEST(ArgsSeen, WhatTheReaderMadeOfEachWord)
{
    struct Case {
        Words words;
        int at;
        bool read, number, whole;
        double value;
    } cases[] = {
        {{"o", "s", "43O0", "100", "0", "0"}, arg::offset, true, true, false, 43},
        {{"o", "s", "0", "1OO", "0", "0"}, arg::length, true, true, false, 1},
        {{"o", "s", "0", "100", "4,300", "0"}, arg::p1, true, true, false, 4},
        {{"o", "s", "0", "100", "12ms", "0"}, arg::p1, true, true, false, 12},
        {{"o", "s", "0", "100", "x", "0"}, arg::p1, true, false, false, 0},
        {{"o", "s", "0", "100", "1e3", "0"}, arg::p1, true, true, true, 1000},
        {{"o", "s", "0", "100", " 5", "0"}, arg::p1, true, true, true, 5},
        {{"o", "s", "0", "480@160+25", "0", "0"}, arg::length, true, true, true, 400},
        {{"o", "s", "0", "480@16O", "0", "0"}, arg::length, true, true, false, 60000.0 / 16},
        {{"o", "s", "0", "480@160+2S", "0", "0"}, arg::length, true, true, false, 377},
        // Not read by the short form: its default stands, whatever the word holds.
        {{"o", "s", "0", "100", "0", "0", "0", "5O"}, arg::v1, false, true, false, 100},
        {{"o", "s", "0", "100", "0", "0", "0", "5O", "100", "0", "0"}, arg::v1, true, true, false, 5},
        {{"o", "s", "0", "100", "0", "0", "0", "100", "100", "0", "0", "1x"}, arg::ovr, true, true, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(batch_line(c.words));
        const Argv argv(c.words);
        NoteArgs a;
        TimePoints tp;
        read_note_args(argv.argc(), argv.argv(), &a, &tp);
        const ArgsSeen seen = args_seen(argv.argc(), argv.argv(), a);
        EXPECT_EQ(seen.argc, argv.argc());
        const WordSeen &w = seen.word[static_cast<std::size_t>(c.at)];
        EXPECT_EQ(w.read, c.read);
        EXPECT_EQ(w.number, c.number);
        EXPECT_EQ(w.whole, c.whole);
        EXPECT_DOUBLE_EQ(w.value, c.value);
    }
    // The words the form leaves unread, by the parameters given.
    const int unread[] = {0, 1, 2, 3, 4, 0, 0, 0, 1, 0, 1, 2};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(unread_words(min_argc + k), unread[k]) << (min_argc + k - 1) << " parameters";
}

view::NoteFacts facts(std::array<std::int32_t, pt::count> i, std::array<double, pt::count> gains, double x)
{
    view::NoteFacts f;
    f.plan.frame = i;
    f.plan.frames_available = 1000;
    f.gains = gains;
    f.source_at.fill(x);
    f.source_rate = f.output_rate = 1000;
    f.words = 6;
    return f;
}

std::vector<view::FindingKind> kinds(const std::vector<view::Finding> &found)
{
    std::vector<view::FindingKind> k;
    for (const view::Finding &f : found)
        k.push_back(f.kind);
    return k;
}

TEST(Findings, OfANoteFromItsOwnFacts)
{
    using view::FindingKind;
    const std::array<double, pt::count> soft = {0, 1, 1, 1, 1, 1, 0};
    const std::array<std::int32_t, pt::count> smooth = {0, 10, 20, 20, 90, 100, 110};
    struct Case {
        const char *what;
        view::NoteFacts f;
        std::vector<FindingKind> found;
        std::int64_t from, to; // of the first
        std::string detail;    // of the first, when given
    };
    std::vector<Case> cases;
    cases.push_back({"a smooth note", facts(smooth, soft, 8000), {}, 0, 0, ""});
    cases.push_back({"a hard start", facts({0, 0, 20, 20, 90, 100, 110}, soft, 8000), {FindingKind::click}, 500, 500,
                     "hard edge at its start: gain 0 % to 100 % in one sample, the source at 8000"});
    cases.push_back({"a hard start over a quiet source", facts({0, 0, 20, 20, 90, 100, 110}, soft, 1000), {}, 0, 0, ""});
    cases.push_back({"a hard end", facts({0, 10, 20, 20, 90, 110, 110}, soft, -2000), {FindingKind::click}, 610, 610,
                     "hard edge at its end: gain 100 % to 0 % in one sample, the source at -2000"});
    cases.push_back({"a step inside", facts(smooth, {0, 1, 1, 0.2, 0.2, 1, 0}, 4000), {FindingKind::click}, 520, 520,
                     "hard edge at p5: gain 100 % to 20 % in one sample, the source at 4000"});
    cases.push_back({"an empty note", facts({5, 5, 5, 5, 5, 5, 5}, soft, 8000), {}, 0, 0, ""});
    view::NoteFacts cut = facts(smooth, soft, 100);
    cut.plan.frames_available = 60;
    cases.push_back({"a note past its source's end", cut, {FindingKind::cut}, 560, 610,
                     "it runs past its source's end: its last 50 ms are silence"});
    view::NoteFacts rest = cut;
    rest.rest = true;
    rest.source_rate = 44100;
    cases.push_back({"a rest is neither cut nor at another rate", rest, {}, 0, 0, ""});
    view::NoteFacts fast = facts(smooth, soft, 100);
    fast.source_rate = 22050;
    fast.output_rate = 44100;
    cases.push_back({"another rate", fast, {FindingKind::rate}, 500, 610,
                     "its source is at 22050 Hz, the output at 44100 Hz: it plays 2 times as fast"});
    view::NoteFacts unread = facts(smooth, soft, 100);
    unread.words = 10;
    unread.unread = 4;
    unread.typos.push_back({"p1", "1OO", true, 1});
    unread.typos.push_back({"p2", "x", false, 0});
    cases.push_back({"four words unread and two typos", unread, {FindingKind::ignored, FindingKind::typo, FindingKind::typo}, 500, 610,
                     "10 parameters: the short form reads 6 (the long form needs 11), 4 ignored"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<view::Finding> found = view::note_findings(c.f, 500);
        EXPECT_EQ(kinds(found), c.found);
        if (found.empty())
            continue;
        EXPECT_EQ(found[0].from, c.from);
        EXPECT_EQ(found[0].to, c.to);
        if (!c.detail.empty()) {
            EXPECT_EQ(found[0].detail, c.detail);
        }
    }
    EXPECT_EQ(view::note_findings(unread, 0)[1].detail, "p1 `1OO` reads as 1");
    EXPECT_EQ(view::note_findings(unread, 0)[2].detail, "p2 `x` holds no number: 0 stands");

    // The output's samples around the ends: a jump of jump_step clicks, one
    // less does not, and a hard edge there is said once.
    const view::NoteFacts plain = facts(smooth, soft, 100);
    struct Jump {
        view::Edges edges;
        std::vector<FindingKind> found;
    } jumps[] = {
        {{0, view::jump_step - 1, 0, 0}, {}},
        {{0, view::jump_step, 0, 0}, {FindingKind::click}},
        {{-4000, 4192, 100, -8092}, {FindingKind::click, FindingKind::click}},
    };
    for (const Jump &j : jumps)
        EXPECT_EQ(kinds(view::all_findings(plain, 0, 110, j.edges, 0)), j.found);
    // Said once: the end's jump by the note that starts there, none where
    // another note's hard edge is.
    EXPECT_EQ(kinds(view::all_findings(plain, 0, 110, {-4000, 4192, 100, -8092}, 0, {{}, {110}})),
              std::vector<FindingKind>{FindingKind::click});
    EXPECT_EQ(kinds(view::all_findings(plain, 0, 110, {-4000, 4192, 100, -8092}, 0, {{0, 110}, {}})),
              std::vector<FindingKind>{});
    EXPECT_EQ(view::all_findings(plain, 0, 110, {0, 8192, 0, 0}, 0)[0].detail,
              "the output jumps by 8192 between two samples at its start (from 0 to 8192)");
    const view::NoteFacts hard = facts({0, 0, 20, 20, 90, 100, 110}, soft, 8000);
    EXPECT_EQ(kinds(view::all_findings(hard, 0, 110, {0, 8000, 0, 0}, 3)), (std::vector<FindingKind>{FindingKind::click, FindingKind::clipping}));
}

// A phrase rendered with every kind of finding, found by segmix-view where
// the runs put the notes, printed for programs, and counted by segmix-batch.
TEST(Findings, OfAPhraseDrawnPrintedAndSummed)
{
    TempDir dir;
    const std::string out = dir.path("out"), loud = dir.path("loud.wav"), half = dir.path("half.wav");
    constant(loud, 8000, 44100, 44100);
    constant(half, 100, 22050, 22050);
    const std::string notes = dir.path("notes.txt");
    write_file(notes, text_bytes(batch_line({out, loud, "0", "100", "10", "10"}) + "\n" +              // 1
                                 batch_line({out, loud, "0", "100", "0", "0", "0", "100", "100", "100", "100"}) + "\n" + // 2
                                 batch_line({out, half, "0", "100", "10", "10"}) + "\n" +              // 3
                                 batch_line({out, loud, "900", "300", "10", "10"}) + "\n" +            // 4
                                 batch_line({out, loud, "0", "100", "10", "1O", "0", "100"}) + "\n")); // 5
    const Captured b = batch_inprocess({"--fresh", "--view", dir.path("p.svg"), notes});
    EXPECT_EQ(b.status, 0) << b.err;
    const std::vector<std::string> err = lines_of(b.err);
    const std::vector<std::string> expected = {
        "segmix-batch: notes at another sample rate than their output, which play at the wrong speed: 1 (line 3)",
        "segmix-batch: notes cut short by their source's end: 1 (line 4)",
        "segmix-batch: notes with a hard edge, which clicks: 1 (line 2)",
        "segmix-batch: notes with parameters that are not read: 1 (line 5)",
        "segmix-batch: notes with a likely typo in a number: 1 (line 5)",
        "segmix-batch: findings in the picture: 6 (lines 2, 3, 4, 5)",
    };
    ASSERT_EQ(err.size(), expected.size() + 1) << b.err;
    EXPECT_EQ(err[0].rfind("segmix-batch: 5 runs, 0 failed, ", 0), 0u) << err[0];
    EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.end()), expected);

    const Captured t = view({notes, "--findings"});
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_FALSE(file_exists(out + ".svg")); // the findings alone draw nothing
    const std::string src = view::tsv_field(loud);
    EXPECT_EQ(t.out, "line\tnote\tsource\twhat\tfrom\tto\tdetail\n"
                     "2\t2\t" + src + "\tclick\t0.100000\t0.100000\thard edge at its start: gain 0 % to 100 % in one sample, the source at 8000\n"
                     "2\t2\t" + src + "\tclick\t0.200000\t0.200000\thard edge at its end: gain 100 % to 0 % in one sample, the source at 8000\n"
                     "3\t3\t" + view::tsv_field(half) + "\trate\t0.200000\t0.250000\tits source is at 22050 Hz, the output at 44100 Hz: it plays 2 times as fast\n"
                     "4\t4\t" + src + "\tcut\t0.350000\t0.550000\tit runs past its source's end: its last 200 ms are silence\n"
                     "5\t5\t" + src + "\tignored\t0.550000\t0.650000\t8 parameters: the short form reads 6 (the long form needs 11), 2 ignored\n"
                     "5\t5\t" + src + "\ttypo\t0.550000\t0.650000\tp2 `1O` reads as 1\n");
    const Captured j = view({notes, "--findings=json", "-o", dir.path("j.svg")});
    EXPECT_EQ(j.status, 0);
    EXPECT_TRUE(file_exists(dir.path("j.svg")));
    const std::vector<std::string> json = lines_of(j.out);
    ASSERT_EQ(json.size(), 6u) << j.out;
    EXPECT_EQ(json[5], "{\"line\":5,\"note\":5,\"source\":" + view::json_string(loud) +
                           ",\"what\":\"typo\",\"from\":0.550000,\"to\":0.650000,\"detail\":\"p2 `1O` reads as 1\"}");
    // The picture marks them and lists them.
    const std::string svg = text_of(dir.path("p.svg"));
    EXPECT_NE(svg.find(">Findings</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#e8590c\""), std::string::npos);
    EXPECT_NE(svg.find(" \xc2\xb7 6 findings</text>"), std::string::npos);
}

// One command for a phrase: twice, the same files; the join named on
// standard error; --rate for new outputs, over the environment's samples.
TEST(BatchPhrase, FreshJoinAndRateGiveTheSameFilesEachTime)
{
    TempDir dir;
    constant(dir.path("a.wav"), 3000, 1000, 44100);
    const std::string out = dir.path("o"), notes = dir.path("n.txt");
    write_file(notes, text_bytes(batch_line({out, dir.path("a.wav"), "0", "10", "1", "1"}) + "\n" +
                                 batch_line({"./" + std::string(std::filesystem::path(out).filename().string()),
                                             dir.path("a.wav"), "0", "10", "1", "1", "0", "100", "100", "100",
                                             "100", "2"}) + "\n"));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.dir());
    Bytes first;
    for (int round = 0; round < 2; ++round) {
        const Captured c = batch_inprocess({"--fresh", "--join", "--rate", "22050", notes});
        EXPECT_EQ(c.status, 0) << c.err;
        EXPECT_NE(c.err.find("segmix-batch: joined into " + out + "\n"), std::string::npos) << c.err;
        EXPECT_NE(c.err.find("segmix-batch: joined into ./o\n"), std::string::npos) << c.err;
        EXPECT_EQ(c.out, "samples/sec:22050\ninfile_size:" + std::to_string(36 + 2000) +
                             "\nsamples/sec:22050\ninfile_size:" + std::to_string(36 + 2000) + "\n");
        const Bytes joined = read_file(out);
        // Both lines' notes on one output, spelled two ways, started anew once.
        EXPECT_EQ(le32_at(joined, 24), 22050u);
        EXPECT_EQ(joined.size(), 44u + 2 * (441 + 441 - 88));
        if (round == 0)
            first = joined;
        else
            EXPECT_EQ(joined, first);
    }
    std::filesystem::current_path(here);

    // The option wins over the environment, which still works alone.
    const std::string one = dir.path("one.txt");
    write_file(one, text_bytes(batch_line({out, dir.path("a.wav"), "0", "10", "1", "1"}) + "\n"));
        set_samples("11025");
    Captured c = batch_inprocess({"--fresh", "--rate", "8000", one});
    EXPECT_EQ(le32_at(read_file(out + ".whd"), 24), 8000u);
    c = batch_inprocess({"--fresh", one});
    EXPECT_EQ(le32_at(read_file(out + ".whd"), 24), 11025u);
    set_samples("-5");
    c = batch_inprocess({"--fresh", "--rate", "8000", one});
    EXPECT_EQ(c.status, 0) << c.out;
    set_samples(nullptr);

    // Without --fresh the output goes on growing, as it always has.
    const std::size_t grown = read_file(out + ".dat").size();
    batch_inprocess({one});
    EXPECT_GT(read_file(out + ".dat").size(), grown);

    // --join=FILE joins one output; the notes that name two are refused there.
    const std::string two = dir.path("two.txt");
    write_file(two, text_bytes(batch_line({out, dir.path("a.wav"), "0", "10", "1", "1"}) + "\n# x\n" +
                               batch_line({dir.path("p"), dir.path("a.wav"), "0", "10", "1", "1"}) + "\n"));
    c = batch_inprocess({"--join=" + dir.path("one.wav"), two});
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("segmix-batch: --join=" + dir.path("one.wav") + " joins one output, and the notes name several (" +
                         out + ", then " + dir.path("p") + " on line 3)\n"),
              std::string::npos)
        << c.err;
    EXPECT_FALSE(file_exists(dir.path("one.wav")));
    c = batch_inprocess({"--join=" + dir.path("one.wav"), one});
    EXPECT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(read_file(dir.path("one.wav")).size(), 44 + read_file(out + ".dat").size());

    // A wrong command line.
    for (const Words &args : {Words{"--rate"}, Words{"--fresh", "--fresh", one}, Words{"--join", "--join=x", one}}) {
        const Captured bad = batch_inprocess(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, batch_usage);
    }
    for (const char *rate : {"0", "-5", "44.1", "1073741824", "x"}) {
        const Captured bad = batch_inprocess({"--rate", rate, one});
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.err, std::string("segmix-batch: --rate takes a sample rate from 1 to 1073741823, not ") + rate + "\n");
    }
}

// The picture and the join are never written over one of their inputs:
// refused before anything runs or is written, saying which input it is.
TEST(PictureGuard, NeverReplacesAnInput)
{
    TempDir dir;
    const std::string src = dir.path("a.wav"), out = dir.path("o"), notes = dir.path("n.txt");
    constant(src, 3000);
    write_file(notes, text_bytes("# a phrase\n" + batch_line({out, src, "0", "10", "1", "1"}) + "\n" +
                                 batch_line({out, dir.path("rest.wav"), "0", "10", "1", "1"}) + "\n"));
    ASSERT_EQ(batch_inprocess({notes}).status, 0);
    const OutputFiles made = files_of(out);
    const Bytes notes_bytes = read_file(notes), source = read_file(src);
    std::error_code ec;
    std::filesystem::create_hard_link(utf8_path(notes), utf8_path(dir.path("link.txt")), ec);
    struct Case {
        std::string picture, what;
    } cases[] = {
        {notes, "the notes file"},
        {out + ".whd", "the header file of the output on line 2"},
        {out + ".dat", "the data file of the output on line 2"},
        {out + ".lock", "the lock file of the output on line 2"},
        {out + ".jnl", "the journal of the output on line 2"},
        {src, "the source on line 2"},
        {dir.path("rest.wav"), "the source on line 3"},
        {dir.path("./a.wav"), "the source on line 2"},
        {dir.path("link.txt"), "the notes file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        if (c.picture == dir.path("link.txt") && ec)
            continue;
        const std::string line = c.picture + " is " + c.what +
                                 ": a picture never replaces an input, choose another name\n";
        const Captured v = view({notes, "-o", c.picture});
        EXPECT_EQ(v.status, 1);
        EXPECT_EQ(v.err, "segmix-view: " + line);
        const Captured b = batch_inprocess({"--view", c.picture, notes});
        EXPECT_EQ(b.status, 2);
        EXPECT_EQ(b.err, "segmix-batch: " + line);
        EXPECT_EQ(b.out, ""); // nothing run
        const Captured j = batch_inprocess({"--fresh", "--join=" + c.picture, notes});
        EXPECT_EQ(j.status, 2);
        EXPECT_EQ(j.err, "segmix-batch: " + c.picture + " is " + c.what +
                             ": a join never replaces an input, choose another name\n");
        EXPECT_EQ(j.out, "");
        EXPECT_EQ(files_of(out), made);
        EXPECT_EQ(read_file(notes), notes_bytes);
        EXPECT_EQ(read_file(src), source);
        EXPECT_FALSE(file_exists(dir.path("rest.wav")));
    }
    // Each output joined into its outfile, which is an input of a line.
    const struct {
        std::string notes, line, what;
    } joins[] = {
        {dir.path("j1.txt"), batch_line({src, src, "0", "10", "1", "1"}), "the source on line 1"},
        {dir.path("j2.txt"), batch_line({dir.path("j2.txt"), src, "0", "10", "1", "1"}), "the notes file"},
        {dir.path("j3.txt"), batch_line({out, src, "0", "10", "1", "1"}) + "\n" +
                                 batch_line({dir.path("x"), out, "0", "10", "1", "1"}),
         "the source on line 2"},
    };
    for (const auto &c : joins) {
        SCOPED_TRACE(c.what);
        write_file(c.notes, text_bytes(c.line + "\n"));
        const Bytes before = read_file(c.notes);
        const Captured j = batch_inprocess({"--fresh", "--join", c.notes});
        EXPECT_EQ(j.status, 2);
        EXPECT_NE(j.err.find(" is " + c.what + ": a join never replaces an input, choose another name\n"),
                  std::string::npos) << j.err;
        EXPECT_EQ(j.out, "");
        EXPECT_EQ(read_file(c.notes), before);
        EXPECT_EQ(read_file(src), source);
        EXPECT_EQ(files_of(out), made);
    }
#ifndef _WIN32
    // A device is not a picture's place: the truth, not an errno of another call.
    const Captured dev = view({notes, "-o", "/dev/null"});
    EXPECT_EQ(dev.status, 1);
    EXPECT_EQ(dev.err, "segmix-view: not a regular file: /dev/null\n");
    // From standard input, each line is looked at before it runs.
    const std::string command = "'" + std::string(SEGMIX_BATCH_EXE) + "' --view '" + out + ".whd' < '" + notes +
                                "' > /dev/null 2> '" + dir.path("err.txt") + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
    EXPECT_NE(text_of(dir.path("err.txt")).find("segmix-batch: " + out + ".whd is the header file of the output on line 2"),
              std::string::npos);
    EXPECT_EQ(files_of(out), made);
#endif

    // A picture that cannot be written leaves the old one whole: every
    // operation from the scratch file's write on fails, as on a full disk.
    const std::string picture = dir.path("p.svg");
    ASSERT_EQ(view({notes, "-o", picture}).status, 0);
    const Bytes old = read_file(picture);
    write_file(notes, text_bytes(batch_line({out, src, "0", "10", "1", "1"}) + "\n"));
    file_fail_at(0);
    Capture err;
    ASSERT_EQ(view_phrase(notes.c_str(), picture.c_str(), err.file()), 0);
    const std::int64_t ops = file_ops();
    for (std::int64_t k = ops - 3; k <= ops; ++k) {
        SCOPED_TRACE(k);
        write_file(picture, old);
        file_fail_at(k, false, ENOSPC);
        Capture e;
        EXPECT_EQ(view_phrase(notes.c_str(), picture.c_str(), e.file()), 1);
        file_fail_at(0);
        EXPECT_EQ(read_file(picture), old);
        EXPECT_EQ(scratch_files(picture), std::vector<std::string>{});
    }
}

// Names in the tools' lines on standard error are escaped: a name cannot
// forge a line of its own.
TEST(StandardError, NamesEscapedAndReasonsTold)
{
    const std::string forged = "missing\nsegmix-batch: 0 runs, 0 failed, 0.000 s";
    const std::string shown = "missing\\nsegmix-batch: 0 runs, 0 failed, 0.000 s: ";
    // One line each, the name escaped, then the system's reason (which
    // Windows gives otherwise for a name it cannot hold).
    Captured b = batch_inprocess({forged});
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(lines_of(b.err).size(), 1u) << b.err;
    EXPECT_EQ(b.err.rfind("segmix-batch: cannot read " + shown, 0), 0u) << b.err;
    const Captured v = view({forged});
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(lines_of(v.err).size(), 1u) << v.err;
    EXPECT_EQ(v.err.rfind("segmix-view: cannot read " + shown, 0), 0u) << v.err;
#ifndef _WIN32
    EXPECT_EQ(v.err, "segmix-view: cannot read " + shown + std::generic_category().message(ENOENT) + "\n");
    // A program's own stream, as a person's terminal gets it.
    const RunResult p = run_program(SEGMIX_VIEW_EXE, {"no\tsuch.notes"});
    EXPECT_EQ(p.status, 1);

    TempDir dir;
    const std::string odd = dir.path("o\x1b[2Jx");
    write_file(dir.path("n.txt"), text_bytes(batch_line({odd, dir.path("a.wav"), "0", "10", "1", "1"}) + "\n"));
    b = batch_inprocess({"--join=" + dir.path("j\nk.wav"), "--view", odd + ".whd", dir.path("n.txt")});
    EXPECT_EQ(b.err, "segmix-batch: " + dir.path("o\\x1b[2Jx") + ".whd is the header file of the output on line 1: "
                     "a picture never replaces an input, choose another name\n");
    b = batch_inprocess({"--join=" + dir.path("j\nk.wav"), dir.path("n.txt")});
    EXPECT_NE(b.err.find("segmix-batch: joined into " + dir.path("j\\nk.wav") + "\n"), std::string::npos) << b.err;
#endif
}

// Every line that fails is counted, and the first ten listed.
TEST(BatchSummary, ListsTheFirstTenOfManyFailures)
{
    TempDir dir;
    std::string text;
    for (int k = 0; k < 25; ++k)
        text += "o a 1 2 3\n";
    write_file(dir.path("n.txt"), text_bytes(text));
    const Captured c = batch_inprocess({dir.path("n.txt")});
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err.rfind("segmix-batch: 25 runs, 25 failed (lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...), ", 0), 0u)
        << c.err;
}

#ifndef _WIN32
// Millions of failing lines through a pipe: the program's memory stays where
// a few lines leave it (every failed line number kept would take tens of MB).
TEST(BatchSummary, MemoryStaysBoundedWhenLinesFail)
{
    int input = -1;
    const pid_t pid = spawn_batch_on_pipe(&input);
    ASSERT_GT(pid, 0);
    std::string block;
    for (int i = 0; i < 100000; ++i)
        block += "o m 1 2 3\n";
    bool written = true;
    for (int k = 0; k < 40 && written; ++k) // 4 million lines
        written = write(input, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    const long peak = peak_kb(pid);
    close(input);
    const Ended e = wait_child(pid);
    EXPECT_TRUE(written);
    EXPECT_EQ(e.status, 1);
    std::printf("segmix-batch failed 4 million lines with at most %ld KB resident\n", peak);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak, 24L * 1024);
}
#endif

// Text for a page's script and for programs: nothing in a name ends the
// script element, breaks the JSON or a tab-separated line.
TEST(PageText, EscapedForScriptsAndFields)
{
    EXPECT_EQ(view::json_string("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
    EXPECT_EQ(view::json_string("</script><!--&"), "\"</script><!--&\"");
    EXPECT_EQ(view::json_string("</script><!--&", true), "\"\\u003c/script\\u003e\\u003c!--\\u0026\"");
    EXPECT_EQ(view::json_string("\xe2\x80\xa8|\xe2\x80\xa9", true), "\"\\u2028|\\u2029\"");
    EXPECT_EQ(view::json_string("bad \xff", true), "\"bad \\ufffd\"");
    EXPECT_EQ(view::json_string("bad \xff"), "\"bad \xef\xbf\xbd\"");
    EXPECT_EQ(view::tsv_field("a\tb\\c\nd\x01"), "a\\tb\\\\c\\nd\\x01");
    EXPECT_EQ(view::url_path("out dir/\xc3\xa9 #1.wav"), "out%20dir/%C3%A9%20%231.wav");
    view::Base64 b;
    const unsigned char bytes[] = {'M', 'a', 'n', 'y', ' ', 'h', 'a', 'n', 'd', 's'};
    std::string all;
    for (const unsigned char &c : bytes)
        all += b.feed(&c, 1);
    EXPECT_EQ(all + b.finish(), "TWFueSBoYW5kcw==");

    // A page of notes whose names try to end the script and the markup.
    TempDir dir;
#ifdef _WIN32
    // Names as hostile as Windows lets a file name be.
    const std::string src = dir.path("&'x\xe2\x80\xa8.wav");
    const std::string out = dir.path("&o");
#else
    const std::string src = dir.path("</script><script>alert(1)</script>\xe2\x80\xa8.wav");
    const std::string out = dir.path("<b>&o");
#endif
    constant(src, 3000);
    write_file(dir.path("n.txt"), text_bytes(batch_line({out, src, "0", "10", "1", "1"}) + "\n"));
    ASSERT_EQ(batch_inprocess({dir.path("n.txt")}).status, 0);
    const std::string page = dir.path("p.html");
    write_file(dir.path("a b.wav"), make_wav({0, 1}));
    const Captured v = view({dir.path("n.txt"), "-o", page, "--audio", dir.path("a b.wav")});
    ASSERT_EQ(v.status, 0) << v.err;
    const std::string html = text_of(page);
    EXPECT_EQ(html.find("<script><script>"), std::string::npos);
    EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // The data, in its script element: no raw U+2028, which would end a
    // string of a script in older readers.
    const std::size_t data_at = html.find("<script type=\"application/json\" id=\"phrase\">");
    ASSERT_NE(data_at, std::string::npos);
    const std::string script = html.substr(data_at, html.find("</script>", data_at) - data_at);
    EXPECT_EQ(script.find("\xe2\x80\xa8"), std::string::npos);
    EXPECT_NE(script.find("\\u2028"), std::string::npos);
    EXPECT_NE(html.find("src=\"a%20b.wav\""), std::string::npos);
    // Two script elements of ours, and nothing that closes one early.
    std::size_t scripts = 0;
    for (std::size_t at = html.find("</script>"); at != std::string::npos; at = html.find("</script>", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 2u);
    // The audio inside: the join's bytes as a data: URI.
    const Captured e = view({dir.path("n.txt"), "-o", dir.path("in.html"), "--embed-audio"});
    ASSERT_EQ(e.status, 0) << e.err;
    Bytes joined = read_file(out + ".whd");
    const Bytes data = read_file(out + ".dat");
    joined.insert(joined.end(), data.begin(), data.end());
    view::Base64 all64;
    std::string uri = "src=\"data:audio/wav;base64," + all64.feed(joined.data(), joined.size());
    uri += all64.finish() + "\"";
    EXPECT_NE(text_of(dir.path("in.html")).find(uri), std::string::npos);
    // The audio goes with a page.
    EXPECT_EQ(view({dir.path("n.txt"), "--embed-audio"}).status, 2);
    EXPECT_EQ(view({dir.path("n.txt"), "-o", dir.path("x.svg"), "--audio", "a.wav"}).status, 2);
}

} // namespace
