// Runs on different outputs at the same time, on several threads of one
// process, give byte for byte the files and the messages that the same runs
// give one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/run.h"
#include "segmix/segmix.h"
#include "util.h"

namespace {

constexpr int phrases = 6;
constexpr int notes = 24;

// Three sources of 120 ms: mono at 44100 Hz, stereo at 22050 Hz, mono at 8000 Hz.
void write_sources(const TempDir &dir)
{
    const struct {
        std::int32_t rate;
        std::uint16_t channels;
    } kinds[] = {{44100, 1}, {22050, 2}, {8000, 1}};
    for (int k = 0; k < 3; ++k) {
        WavSpec shape;
        shape.sample_rate = kinds[k].rate;
        shape.channels = kinds[k].channels;
        std::vector<std::int16_t> samples;
        const int count = kinds[k].rate * 12 / 100 * kinds[k].channels;
        for (int i = 0; i < count; ++i)
            samples.push_back(static_cast<std::int16_t>((i * (151 + 40 * k)) % 30001 - 15000));
        write_file(dir.path("src" + std::to_string(k) + ".wav"), make_wav(samples, shape));
    }
}

// Note i of phrase p: offsets, lengths, gains and overlaps (into the previous
// note, none, or a gap before the note) vary with both.
std::vector<std::string> note_args(const TempDir &dir, int p, int i)
{
    const int ovr = i == 0 ? 0 : (i % 7 == 3 ? -4 : 3 + (p + i) % 5);
    return {dir.path("out" + std::to_string(p)),
            dir.path("src" + std::to_string(p % 3) + ".wav"),
            std::to_string((i * 13 + p * 7) % 60),
            std::to_string(20 + (i * 5 + p) % 30),
            "2", "3", "4",
            std::to_string(60 + (i * 3) % 40), "90", "70", "50",
            std::to_string(ovr),
            "2", "1", "80"};
}

// Renders phrase p into dir, note after note, printing on out; the statuses
// go to *status.
void render_phrase(const TempDir &dir, int p, std::FILE *out, std::vector<int> *status)
{
    for (int i = 0; i < notes; ++i) {
        const Argv argv(note_args(dir, p, i));
        status->push_back(segmix_main(argv.argc(), argv.argv(), stream_sink(out)));
    }
}

TEST(Threads, RunsOnDifferentOutputsAtOnceMatchRunsOneAtATime)
{
    TempDir one;
    write_sources(one);
    std::vector<int> one_status;
    std::vector<std::string> one_out;
    for (int p = 0; p < phrases; ++p) {
        Capture out;
        render_phrase(one, p, out.file(), &one_status);
        one_out.push_back(out.text());
    }
    ASSERT_EQ(one_status, std::vector<int>(phrases * notes, 0));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir many;
        write_sources(many);
        std::vector<std::vector<int>> status(phrases);
        std::vector<Capture> out(phrases);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int p = 0; p < phrases; ++p)
            threads.emplace_back([&, p] {
                const auto at = static_cast<std::size_t>(p);
                // Every thread starts its phrase once all of them are up.
                ++ready;
                while (ready.load() < phrases)
                    std::this_thread::yield();
                render_phrase(many, p, out[at].file(), &status[at]);
            });
        for (std::thread &t : threads)
            t.join();

        for (int p = 0; p < phrases; ++p) {
            SCOPED_TRACE("phrase " + std::to_string(p));
            EXPECT_EQ(status[static_cast<std::size_t>(p)], std::vector<int>(notes, 0));
            for (const char *ext : {".whd", ".dat"}) {
                const std::string name = "out" + std::to_string(p) + ext;
                const Bytes expected = read_file(one.path(name));
                EXPECT_GE(expected.size(), 44u) << name;
                EXPECT_EQ(read_file(many.path(name)), expected) << name;
            }
            EXPECT_EQ(out[static_cast<std::size_t>(p)].text(), one_out[static_cast<std::size_t>(p)]);
        }
    }
}

// segmix_join_output joins an output as the runs leave it, even while
// threads render onto it: each joined file is one WAVE file whose header
// describes exactly the data after it, and one joined at rest is the output's
// two files. (segmix_join, which joins two files as they are and takes no
// lock, fails this: some of its joins catch a note half committed.)
TEST(Threads, JoinsOfAnOutputThatThreadsRenderOnto)
{
    TempDir dir;
    write_sources(dir);
    const std::string out = dir.path("out0");
    std::atomic<int> rendering{8};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Capture printed;
            for (int i = 0; i < 5; ++i) {
                const Argv argv(note_args(dir, 0, t * 5 + i));
                EXPECT_EQ(segmix_main(argv.argc(), argv.argv(), stream_sink(printed.file())), 0);
            }
            --rendering;
        });
    int joins = 0, whole = 0;
    // Joins while the threads render, and once they are done until one
    // succeeds; bounded, so that joins that never succeed fail the test.
    for (int tries = 0; tries < 5000 && (rendering.load() > 0 || joins == 0); ++tries) {
        const std::string wav = dir.path("joined" + std::to_string(joins) + ".wav");
        const int bytes = segmix_join_output(out.c_str(), wav.c_str());
        if (bytes == -2)
            continue; // before the first note
        ASSERT_GE(bytes, 44);
        ++joins;
        const Bytes joined = read_file(wav);
        ASSERT_EQ(joined.size(), static_cast<std::size_t>(bytes));
        whole += le32_at(joined, 40) == joined.size() - 44 && le32_at(joined, 4) == joined.size() - 8;
    }
    for (std::thread &t : threads)
        t.join();
    const std::string last = dir.path("last.wav");
    ASSERT_GT(segmix_join_output(out.c_str(), last.c_str()), 44);
    Bytes at_rest = read_file(out + ".whd");
    const Bytes data = read_file(out + ".dat");
    at_rest.insert(at_rest.end(), data.begin(), data.end());
    EXPECT_EQ(read_file(last), at_rest);
    std::printf("%d joins while 8 threads rendered 40 notes: %d whole\n", joins, whole);
    EXPECT_GT(joins, 0);
    EXPECT_EQ(whole, joins);
}

} // namespace
