// Joins of one output into one file at the same time, from processes (some
// killed at random) and from threads: whatever the timing, each join that
// reports success leaves the file whole, a join that fails or is killed
// leaves it as it was, and no join removes another's scratch file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/types.h>
#endif

#include "segmix/segmix.h"
#include "util.h"

namespace {

// An output of bytes of samples at out (a consistent header and data file);
// what its join gives.
Bytes make_output(const std::string &out, std::size_t bytes)
{
    Bytes data(bytes);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + i / 977);
    Bytes joined = header_for(static_cast<std::uint32_t>(data.size()));
    write_file(out + ".whd", joined);
    write_file(out + ".dat", data);
    joined.insert(joined.end(), data.begin(), data.end());
    return joined;
}

// Threads joining one output into one file at once, through the library:
// every join returns the whole length, and the file read right after any
// success is the whole join (a name that held something else, or a part,
// would be a join lost to another's scratch file).
TEST(JoinsAtOnce, ThreadsOfTheLibrary)
{
    TempDir dir;
    const std::string out = dir.path("out"), wav = dir.path("joined.wav");
    const Bytes joined = make_output(out, 1 << 20);
    write_file(wav, text_bytes("an earlier file"));
    constexpr int threads = 4, joins = 20;
    std::atomic<int> wrong_return{0}, not_whole{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&] {
            for (int i = 0; i < joins; ++i) {
                if (segmix_join_output(out.c_str(), wav.c_str()) != static_cast<int>(joined.size())) {
                    ++wrong_return;
                    continue;
                }
                // On Windows a name that another join is replacing this very
                // moment refuses to open: tried again, a bounded number of
                // times. What opens must be whole.
                Bytes now;
                for (int k = 0; k < 1000 && now.empty(); ++k)
                    if ((now = read_file(wav)).empty())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                not_whole += now != joined ? 1 : 0;
            }
        });
    for (std::thread &t : running)
        t.join();
    std::printf("%d joins on %d threads: %d failed, %d left a file that was not the whole join\n",
                threads * joins, threads, wrong_return.load(), not_whole.load());
    EXPECT_EQ(wrong_return.load(), 0);
    EXPECT_EQ(not_whole.load(), 0);
    EXPECT_EQ(read_file(wav), joined);
    EXPECT_EQ(remove_scratch_files(wav), 0);
}

#ifndef _WIN32
// Whether file is a join of the output at some moment: a header that
// describes exactly the samples after it, which are the first ones of
// final_data, ended at a note's boundary (grown from base bytes by notes of
// note bytes each).
bool a_whole_join(const Bytes &file, const Bytes &final_data, std::size_t base, std::size_t note)
{
    if (file.size() < 44 + base)
        return false;
    const std::size_t n = file.size() - 44;
    if ((n - base) % note != 0 || n > final_data.size())
        return false;
    const Bytes header = header_for(static_cast<std::uint32_t>(n));
    return std::equal(header.begin(), header.end(), file.begin()) &&
           std::equal(file.begin() + 44, file.end(), final_data.begin());
}

// Starts an executable with its output thrown away.
pid_t start(const char *exe, const std::vector<std::string> &args)
{
    return spawn({exe, args, -1, null_fd(), null_fd(), {}});
}

// Rounds of four processes joining one output into one file at once, one of
// them killed at a random moment (seeded: the moments vary, what must hold
// does not). Each round: every process that was not killed ended with 0; the
// file is the old one only where no join succeeded, else a whole join;
// scratch files are left only by killed processes. Process k takes the
// arguments args[k % args.size()].
struct Rounds {
    const char *exe;
    std::vector<std::vector<std::string>> args;
    std::string target;
    int rounds = 12;
    std::function<bool(const Bytes &)> whole; // the file is a whole join
};

void race(const Rounds &r)
{
    const Bytes old = text_bytes("an earlier file");
    // One join alone, for the span of the kills.
    write_file(r.target, old);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_child(start(r.exe, r.args[0]), 60).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_TRUE(r.whole(read_file(r.target)));
    std::mt19937 rng(29);
    std::uniform_int_distribution<long long> when(0, took.count() * 3 / 2);
    std::uniform_int_distribution<int> which(0, 3);
    int succeeded = 0, failed = 0, killed = 0, left_whole = 0, left_old = 0, scratch = 0;
    for (int round = 0; round < r.rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_file(r.target, old);
        pid_t pids[4];
        for (std::size_t k = 0; k < 4; ++k)
            pids[k] = start(r.exe, r.args[k % r.args.size()]);
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        const int victim = which(rng);
        kill(pids[victim], SIGKILL);
        int ok = 0, dead = 0;
        for (int k = 0; k < 4; ++k) {
            const Ended e = wait_child(pids[k], 60);
            if (e.signal == SIGKILL && k == victim) {
                ++dead;
                continue;
            }
            EXPECT_EQ(e.status, 0) << "process " << k;
            e.status == 0 ? ++ok : ++failed;
        }
        succeeded += ok;
        killed += dead;
        const Bytes now = read_file(r.target);
        if (now == old) {
            ++left_old;
            EXPECT_EQ(ok, 0) << "a join reported success and left the old file";
        } else {
            EXPECT_TRUE(r.whole(now)) << "the file holds " << now.size() << " bytes, not a whole join";
            left_whole += r.whole(now) ? 1 : 0;
        }
        const int left = remove_scratch_files(r.target);
        scratch += left;
        EXPECT_LE(left, dead) << "scratch files of joins that were not killed";
    }
    std::printf("%d rounds of 4 joins, 1 killed at random: %d succeeded, %d failed, %d killed; "
                "the file whole %d times, old %d times; %d scratch files left by killed joins\n",
                r.rounds, succeeded, failed, killed, left_whole, left_old, scratch);
}

TEST(JoinsAtOnce, SegjoinProcessesKilledAtRandom)
{
    TempDir dir;
    const std::string out = dir.path("out"), wav = dir.path("joined.wav");
    const Bytes joined = make_output(out, 8 << 20);
    race({SEGJOIN_EXE, {{out, wav}}, wav, 12, [&](const Bytes &b) { return b == joined; }});
}

// segmix-batch --join=FILE: each process runs a note onto one of two
// outputs, then joins it (runs on one output wait for its joins, so the
// joins that meet are of two outputs); the file must be one of them as it
// stood after some number of those notes.
TEST(JoinsAtOnce, BatchJoinsKilledAtRandom)
{
    TempDir dir;
    const std::string wav = dir.path("joined.wav"), src = dir.path("src.wav");
    write_file(src, ramp_source());
    const std::size_t base = 4 << 20;
    std::vector<std::vector<std::string>> args;
    for (const char *name : {"a", "b"}) {
        const std::string out = dir.path(name), notes = dir.path(std::string(name) + ".txt");
        make_output(out, base);
        write_file(notes, text_bytes(batch_line(full_gain_note(out, src, 100, 20)) + "\n"));
        args.push_back({"--join=" + wav, notes});
    }
    // What one note adds.
    const std::string ref = dir.path("ref");
    make_output(ref, base);
    ASSERT_EQ(run_inprocess(full_gain_note(ref, src, 100, 20)).status, 0);
    const std::size_t note = read_file(ref + ".dat").size() - base;
    ASSERT_GT(note, 0u);
    race({SEGMIX_BATCH_EXE, args, wav, 12, [&](const Bytes &b) {
                   return a_whole_join(b, read_file(dir.path("a.dat")), base, note) ||
                          a_whole_join(b, read_file(dir.path("b.dat")), base, note);
               }});
    // A run killed in its commit is undone by the next join: each output is whole notes.
    for (const char *name : {"a", "b"}) {
        const std::string out = dir.path(name), last = dir.path(std::string(name) + ".wav");
        ASSERT_GT(segmix_join_output(out.c_str(), last.c_str()), 0);
        EXPECT_TRUE(a_whole_join(read_file(last), read_file(out + ".dat"), base, note));
    }
}
#endif

} // namespace
