// Runs killed at random moments: segmix is started on a long note that
// overlaps the phrase so far and killed with SIGKILL after a random delay,
// then the next note runs. However the kill fell, the output must come out as
// if the killed run had either never started or completed: its header's sizes
// match the data file, and its samples are those of one of the two phrases.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "util.h"
#include "wave/file.h"
#include "wave/journal.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> note_args(const std::string &out, const std::string &src, int offset,
                                   int length, int ovr)
{
    return {out, src, std::to_string(offset), std::to_string(length), "5", "5", "5", "100", "90",
            "80", "70", std::to_string(ovr), "5", "5", "95"};
}

// Starts an executable with its output thrown away.
pid_t start(const std::vector<std::string> &args, const char *exe = SEGMIX_EXE)
{
    return spawn({exe, args, -1, null_fd(), -1, {}});
}

// The operation of a run of note (on the files that put_back makes) that
// writes name, found with the fault seam: the first whose failure reads
// "write failed on <name>"; 0 for none.
std::int64_t write_of(const std::string &name, const std::function<void()> &put_back,
                      const std::vector<std::string> &note)
{
    put_back();
    file_fail_at(0);
    run_inprocess(note);
    const std::int64_t ops = file_ops();
    for (std::int64_t n = 1; n <= ops; ++n) {
        put_back();
        file_fail_at(n);
        const RunResult r = run_inprocess(note);
        file_fail_at(0);
        if (r.out.find("write failed on " + name) != std::string::npos)
            return n;
    }
    return 0;
}

// Waits, up to ten seconds, until the output's files are as stopped says (a
// run stopped by the seam has left them so and stays), and its lock file
// holds a whole journal.
bool reached(const std::string &out, const std::optional<Bytes> &data)
{
    for (int k = 0; k < 10000; ++k) {
        const OutputFiles now = files_of(out);
        const std::optional<Bytes> journal = read_if(out + ".lock");
        if (now.data == data && journal && find_journal(*journal) == JournalFound::whole)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Interrupt, KilledRunsLeaveAWholePhrase)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav");
    const std::string lock = out + ".lock";
    // Eight seconds of a 44100 Hz source: a note of them writes 700 KB.
    std::vector<std::int16_t> s(8 * 44100);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>((i * 7919) % 60000 - 30000);
    write_file(src, make_wav(s));

    // The phrase so far, then the long note that is killed, then the next note.
    ASSERT_EQ(run_program(SEGMIX_EXE, note_args(out, src, 0, 1000, 0)).status, 0);
    const OutputFiles phrase = files_of(out);
    // A data file without its header: the long note starts the output anew,
    // cutting the data file as part of its commit.
    const OutputFiles headless = {std::nullopt, phrase.data};
    const auto long_note = note_args(out, src, 100, 8000, 300);
    const auto next_note = note_args(out, src, 2000, 200, 50);
    for (const auto &[name, before] : {std::pair{"onto a phrase", phrase}, {"onto a data file alone", headless}}) {
        SCOPED_TRACE(name);
        const auto put_back = [&] { set_files(out, before); };
        put_back();
        ASSERT_EQ(run_inprocess(next_note).status, 0);
        const OutputFiles without = files_of(out);
        put_back();
        const auto t0 = std::chrono::steady_clock::now();
        int w = 0;
        waitpid(start(long_note), &w, 0);
        ASSERT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - t0);
        ASSERT_EQ(run_inprocess(next_note).status, 0);
        const OutputFiles with = files_of(out);

        // One kill in three falls anywhere in a run, and a little past it; the
        // others wait for the run's journal to appear in the lock file (its
        // commit has begun) and fall up to 0.15 ms later, while it writes.
        std::mt19937 rng(7);
        std::uniform_int_distribution<long long> anywhere(0, took.count() * 6 / 5), writing(0, 150);
        int killed = 0, finished = 0, torn = 0, journals = 0, inconsistent = 0, neither = 0;
        const int rounds = 150;
        for (int i = 0; i < rounds; ++i) {
            put_back();
            const pid_t pid = start(long_note);
            bool ended = false;
            if (i % 3 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(anywhere(rng)));
            } else {
                while (!journal_pending(out) && !(ended = waitpid(pid, &w, WNOHANG) == pid))
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                std::this_thread::sleep_for(std::chrono::microseconds(writing(rng)));
            }
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, &w, 0);
            }
            if (WIFSIGNALED(w))
                ++killed;
            else
                ++finished;
            // As the kill left it: the two files may disagree until the next run.
            torn += consistent(files_of(out)) ? 0 : 1;
            journals += journal_pending(out) ? 1 : 0;

            const RunResult r = run_inprocess(next_note);
            EXPECT_EQ(r.status, 0) << r.out;
            const OutputFiles after = files_of(out);
            if (!consistent(after))
                ++inconsistent;
            if (!(after == without) && !(after == with))
                ++neither;
            EXPECT_FALSE(journal_pending(out));
        }
        // Kills aimed with the file layer's seam, which stops the run there, so
        // that they land in the commit whatever the timing: once the journal
        // is whole, before the data file changes; and once the data file is
        // written, before the header file is.
        put_back();
        ASSERT_EQ(run_inprocess(long_note).status, 0);
        const OutputFiles noted = files_of(out);
        const struct {
            std::string file;
            std::int64_t after; // the stop: this many operations after that file's write
            std::optional<Bytes> data;
        } stops[] = {{lock, 1, before.data}, {out + ".whd", 0, noted.data}};
        for (const auto &stop : stops) {
            SCOPED_TRACE("stopped at the write of " + stop.file);
            const std::int64_t at = write_of(stop.file, put_back, long_note);
            ASSERT_GT(at, 0);
            put_back();
            std::fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                file_pause_at(at + stop.after, 60000);
                run_inprocess(long_note);
                _exit(0);
            }
            const bool there = reached(out, stop.data);
            kill(pid, SIGKILL);
            waitpid(pid, &w, 0);
            ASSERT_TRUE(there);
            ++killed;
            torn += consistent(files_of(out)) ? 0 : 1;
            ++journals;
            EXPECT_EQ(run_inprocess(next_note).status, 0);
            EXPECT_EQ(files_of(out), without);
        }
        std::printf("%s, %d runs and 2 stopped by the seam: %d killed, %d finished first; %d killed runs left the files "
                    "disagreeing, %d left a journal; after the next note %d inconsistent, %d neither phrase\n",
                    name, rounds, killed, finished, torn, journals, inconsistent, neither);
        EXPECT_EQ(inconsistent, 0);
        EXPECT_EQ(neither, 0);
        // The kills fell where they matter, at least where the seam aimed
        // them: in runs, and in their commits, after the journal was written
        // and before the note was in.
        EXPECT_GE(killed, 2);
        EXPECT_GE(journals, 2);
    }
}

// segjoin killed at random moments: the joined file's name holds the old file
// or the whole new one, never a part.
TEST(Interrupt, KilledJoinsLeaveTheOldFileOrTheNew)
{
    TempDir dir;
    const std::string out = dir.path("out"), wav = dir.path("phrase.wav");
    // 16 MB of samples: a join of some milliseconds.
    Bytes data(16 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131);
    write_file(out + ".whd", header_for(static_cast<std::uint32_t>(data.size())));
    write_file(out + ".dat", data);
    Bytes joined = header_for(static_cast<std::uint32_t>(data.size()));
    joined.insert(joined.end(), data.begin(), data.end());
    const Bytes old = text_bytes("an earlier phrase");

    write_file(wav, old);
    const auto t0 = std::chrono::steady_clock::now();
    int w = 0;
    waitpid(start({out, wav}, SEGJOIN_EXE), &w, 0);
    ASSERT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(read_file(wav), joined);

    std::mt19937 rng(11);
    std::uniform_int_distribution<long long> when(0, took.count() * 6 / 5);
    int killed = 0, olds = 0, news = 0, neither = 0;
    const int rounds = 40;
    for (int i = 0; i < rounds; ++i) {
        write_file(wav, old);
        const pid_t pid = start({out, wav}, SEGJOIN_EXE);
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        kill(pid, SIGKILL);
        waitpid(pid, &w, 0);
        killed += WIFSIGNALED(w) ? 1 : 0;
        const Bytes now = read_file(wav);
        if (now == old)
            ++olds;
        else if (now == joined)
            ++news;
        else
            ++neither;
    }
    std::printf("%d joins: %d killed; the file was the old one %d times, the new one %d times, "
                "neither %d times\n", rounds, killed, olds, news, neither);
    EXPECT_EQ(neither, 0);
    EXPECT_GT(killed, 0);
}

} // namespace
#endif
