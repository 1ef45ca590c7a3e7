// What a user owns around the output: the permission bits of a joined file
// and of the lock file that holds a copy of the output's bytes, an output in
// a folder the joiner may only read, files held for a moment by another
// program, names past the file system's limit, and a source that changes
// while it is read.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "segmix/segmix.h"
#include "util.h"
#include "wave/file.h"

#ifdef _WIN32
#include <thread>

#include "win32.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
int mode_of(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A joined file keeps the bits of the file it replaces, whatever the umask;
// the lock file, once a journal with a copy of the output's bytes goes in
// it, lets no one read it who may not read the data file.
TEST(Keep, PermissionBits)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav"), wav = dir.path("priv.wav");
    write_file(src, ramp_source());
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 0, 10)).status, 0);
    write_file(wav, text_bytes("an earlier join"));
    for (const int mode : {0600, 0640, 0664}) {
        ASSERT_EQ(chmod(wav.c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_EQ(run_program(SEGJOIN_EXE, {out, wav}).status, 0);
        EXPECT_EQ(mode_of(wav), mode);
    }
    const RunResult made = run_program(SEGJOIN_EXE, {out, dir.path("new.wav")});
    EXPECT_EQ(made.status, 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(dir.path("new.wav")), 0666 & ~static_cast<int>(mask));

    ASSERT_EQ(chmod((out + ".dat").c_str(), 0600), 0);
    ASSERT_EQ(chmod((out + ".lock").c_str(), 0644), 0);
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 10, 10, "2")).status, 0);
    EXPECT_EQ(mode_of(out + ".lock"), 0600);
    EXPECT_EQ(mode_of(out + ".dat"), 0600);
}

// Links: the header and data files are followed, as a shell's >> follows
// them; the lock file never is; a link where earlier versions kept a journal
// is none of ours, never followed: nothing in the way, whether it leads
// nowhere or to a journal.
TEST(Keep, Links)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav");
    write_file(src, ramp_source());
    fs::create_directories(dir.path("elsewhere"));
    fs::create_symlink(dir.path("elsewhere/real.dat"), out + ".dat");
    fs::create_symlink(dir.path("gone"), out + ".jnl");
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 0, 10)).status, 0);
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 10, 10, "2")).status, 0);
    EXPECT_TRUE(fs::is_symlink(out + ".dat"));
    EXPECT_EQ(read_file(dir.path("elsewhere/real.dat")).size(), 2u * (20 - 2));
    EXPECT_TRUE(fs::is_symlink(out + ".jnl"));
    // A whole journal that the link leads to (a run killed in its commit
    // left it): not followed, so neither undone nor removed.
    const OutputFiles phrase = files_of(out);
    ASSERT_TRUE(leave_journal(out, full_gain_note(out, src, 20, 10, "2")));
    const Bytes journal = read_file(out + ".lock");
    ASSERT_FALSE(journal.empty());
    set_files(out, phrase);
    write_file(dir.path("elsewhere/journal"), journal);
    fs::remove(out + ".jnl");
    fs::create_symlink(dir.path("elsewhere/journal"), out + ".jnl");
    EXPECT_EQ(run_inprocess(full_gain_note(out, src, 20, 10, "2")).status, 0);
    EXPECT_EQ(read_file(dir.path("elsewhere/journal")), journal);
    EXPECT_TRUE(fs::is_symlink(out + ".jnl"));
    // A link at the lock file is refused, and nothing changes.
    const OutputFiles before = files_of(out);
    fs::remove(out + ".lock");
    fs::create_symlink(dir.path("elsewhere/lock"), out + ".lock");
    const RunResult r = run_inprocess(full_gain_note(out, src, 20, 10, "2"));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(lines_of(r.out).back(), "open failed on " + out + ".lock: Too many levels of symbolic links");
    EXPECT_FALSE(fs::exists(dir.path("elsewhere/lock")));
    EXPECT_EQ(files_of(out), before);
}

// segmix-batch --fresh follows links as a shell's > does: the file the link
// names starts anew, and the link stays; a folder at an output's name is
// refused and stays.
TEST(Keep, FreshFollowsLinksAndLeavesFolders)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav"), notes = dir.path("n.txt");
    write_file(src, ramp_source());
    write_file(notes, text_bytes(batch_line(full_gain_note(out, src, 0, 10)) + "\n"));
    ASSERT_EQ(run_program(SEGMIX_BATCH_EXE, {notes}).status, 0);
    const OutputFiles phrase = files_of(out);
    ASSERT_EQ(run_program(SEGMIX_BATCH_EXE, {notes}).status, 0); // two notes now
    fs::create_directories(dir.path("other"));
    for (const char *ext : {".whd", ".dat"}) {
        fs::rename(out + ext, dir.path("other/out") + ext);
        fs::create_symlink(dir.path("other/out") + ext, out + ext);
    }
    EXPECT_EQ(run_program(SEGMIX_BATCH_EXE, {"--fresh", notes}).status, 0);
    for (const char *ext : {".whd", ".dat"})
        EXPECT_TRUE(fs::is_symlink(out + ext)) << ext;
    EXPECT_EQ(files_of(dir.path("other/out")), phrase);

    const std::string d = dir.path("d");
    fs::create_directories(d + ".whd");
    write_file(notes, text_bytes(batch_line(full_gain_note(d, src, 0, 10)) + "\n"));
    const RunResult r = run_program(SEGMIX_BATCH_EXE, {"--fresh", notes});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_directory(d + ".whd"));
    EXPECT_FALSE(fs::exists(d + ".dat"));
}

// segjoin reads an output: in a folder it may only read, it takes a shared
// lock through the lock file that is there, or joins without one where there
// is none and none can be made; it needs to write there only to undo a run
// that was killed, and then says so, naming the lock file.
TEST(Keep, JoinsAnOutputItMayOnlyRead)
{
    TempDir dir;
    const std::string folder = dir.path("ro"), target = dir.path("joined.wav");
    fs::create_directories(folder);
    const std::string out = folder + "/out", src = dir.path("src.wav");
    write_file(src, ramp_source());
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 0, 10)).status, 0);
    Bytes whole = read_file(out + ".whd");
    const Bytes data = read_file(out + ".dat");
    whole.insert(whole.end(), data.begin(), data.end());
    // The folder not the joiner's to write: root writes anywhere, so a child
    // that is root drops to nobody first.
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(folder.c_str(), root ? 0755 : 0555), 0);
    ASSERT_EQ(chmod(dir.dir().c_str(), 0777), 0);
    // nobody may not reach the build tree (a clone in a folder of mode 0700),
    // so a root run starts a copy of segjoin from the test's folder.
    std::string joiner = SEGJOIN_EXE;
    if (root) {
        joiner = dir.path("segjoin");
        fs::copy_file(SEGJOIN_EXE, joiner);
        ASSERT_EQ(chmod(joiner.c_str(), 0755), 0);
    }
    const auto join_as_reader = [&] {
        const Capture printed;
        const Ended e = wait_child(spawn({joiner, {out, target}, -1, fileno(printed.file()), -1, [&] {
                                              if (root && (setgid(65534) != 0 || setuid(65534) != 0))
                                                  _exit(126);
                                          }}),
                                   10);
        return std::pair{e.status, printed.text()};
    };
    struct Case {
        const char *what;
        bool lock_there;
        Bytes lock;
        int status;
        std::string printed;
    } cases[] = {
        {"its lock file there", true, {}, 0, ""},
        {"no lock file, and none can be made", false, {}, 0, ""},
        {"a journal to undo", true, text_bytes("SJ"), 1,
         "open failed on " + out + ".lock: Permission denied\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(target, ec);
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        if (c.lock_there)
            write_file(out + ".lock", c.lock);
        else
            fs::remove(out + ".lock");
        ASSERT_EQ(chmod(folder.c_str(), root ? 0755 : 0555), 0);
        if (root && c.lock_there) {
            // nobody may read the lock file, but not write it
            ASSERT_EQ(chmod((out + ".lock").c_str(), 0644), 0);
        }
        const auto [status, printed] = join_as_reader();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        if (c.status == 0) {
            EXPECT_EQ(read_file(target), whole);
        }
        EXPECT_EQ(fs::exists(out + ".lock"), c.lock_there);
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}
#endif

// A file held for a moment by another program (a scanner, an indexer) makes
// Windows refuse an open, a create, a rename or a remove: each is tried again
// while it lasts. Here the refusals come from the fault seam, on every
// operation of a run in turn: held for a few tries, the run goes through as if
// nothing had happened; held for good, it ends saying that another program
// is using the file, with the output as it was.
TEST(Keep, FilesHeldForAMoment)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav");
    write_file(src, ramp_source());
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 0, 10)).status, 0);
    const OutputFiles before = files_of(out);
    file_fail_at(0);
    const RunResult clean = run_inprocess(full_gain_note(out, src, 20, 4, "2"));
    const std::int64_t ops = file_ops();
    const OutputFiles after = files_of(out);
    file_hold_pause(1);
    int held_for_good = 0;
    for (std::int64_t n = 1; n <= ops; ++n) {
        SCOPED_TRACE("operation " + std::to_string(n));
        set_files(out, before);
        file_hold_at(n, hold_tries - 1);
        const RunResult r = run_inprocess(full_gain_note(out, src, 20, 4, "2"));
        file_fail_at(0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, clean.out);
        EXPECT_EQ(files_of(out), after);

        set_files(out, before);
        file_hold_at(n, hold_tries);
        const RunResult gave_up = run_inprocess(full_gain_note(out, src, 20, 4, "2"));
        file_fail_at(0);
        if (gave_up.status == 0)
            continue; // an operation that is not tried again: read, write, cut
        ++held_for_good;
        EXPECT_EQ(gave_up.status, -1);
        EXPECT_NE(gave_up.out.find(": another program is using it\n"), std::string::npos) << gave_up.out;
        EXPECT_EQ(files_of(out), before);
    }
    file_hold_pause(hold_pause_ms);
    // The opens of the source, the lock file, the header file and the data file.
    EXPECT_GE(held_for_good, 4);
}

#ifdef _WIN32
// Another program (this one) holds a file of the output open without sharing
// while segmix.exe or segjoin.exe runs, as a scanner or an indexer does for a
// moment: the tool waits for it. Held for 300 ms, the run succeeds once it
// lets go, as if nothing had held it; held for good, it ends saying that
// another program is using the file, and the output is as it was.
TEST(Keep, FilesHeldByAnotherProgram)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav"), wav = dir.path("phrase.wav");
    write_file(src, ramp_source());
    const std::vector<std::string> first = full_gain_note(out, src, 0, 10);
    const std::vector<std::string> second = full_gain_note(out, src, 20, 4, "2");
    ASSERT_EQ(run_program(SEGMIX_EXE, first).status, 0);
    const OutputFiles before = files_of(out);
    const RunResult clean = run_program(SEGMIX_EXE, second);
    ASSERT_EQ(clean.status, 0);
    const OutputFiles after = files_of(out);
    const auto hold = [](const std::string &path) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
        return CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    for (const char *ext : {".whd", ".dat", ".lock"}) {
        SCOPED_TRACE(ext);
        set_files(out, before);
        HANDLE h = hold(out + ext);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::thread let_go([h] {
            Sleep(300);
            CloseHandle(h);
        });
        const RunResult r = run_program(SEGMIX_EXE, second);
        let_go.join();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, clean.out);
        EXPECT_EQ(files_of(out), after);

        set_files(out, before);
        h = hold(out + ext);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const RunResult held = run_program(SEGMIX_EXE, second);
        CloseHandle(h);
        EXPECT_EQ(held.status, exit_failure_status);
        EXPECT_NE(held.out.find(": another program is using it"), std::string::npos) << held.out;
        EXPECT_EQ(files_of(out), before);
    }
    // segjoin's output, replaced once it is whole.
    write_file(wav, text_bytes("an earlier join"));
    HANDLE h = hold(wav);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::thread let_go([h] {
        Sleep(300);
        CloseHandle(h);
    });
    const RunResult joined = run_program(SEGJOIN_EXE, {out, wav});
    let_go.join();
    EXPECT_EQ(joined.status, 0) << joined.out;
    Bytes whole = *before.header;
    whole.insert(whole.end(), before.data->begin(), before.data->end());
    EXPECT_EQ(read_file(wav), whole);
}
#endif

#ifdef _WIN32
// While another program holds a file of the output open with delete sharing
// (a scanner), starting the output anew cannot take it away: it says that
// another program is using it, and goes no further. A name with a
// '"' in it is one that Windows takes for none, and the run says so.
TEST(Keep, WhatStandsInTheWayOnWindows)
{
    TempDir dir;
    const std::string out = dir.path("out"), src = dir.path("src.wav");
    write_file(src, ramp_source());
    ASSERT_EQ(run_inprocess(full_gain_note(out, src, 0, 10)).status, 0);
    const OutputFiles before = files_of(out);
    const std::wstring wide = utf8_path(out + ".whd").wstring();
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    file_hold_pause(1);
    std::vector<std::string> said;
    const int started = segmix_start_output_ex(
        out.c_str(), [](void *to, const char *line) { static_cast<std::vector<std::string> *>(to)->emplace_back(line); },
        &said, nullptr);
    file_hold_pause(hold_pause_ms);
    CloseHandle(h);
    EXPECT_EQ(started, -1);
    EXPECT_EQ(said, std::vector<std::string>{"remove failed on " + out + ".whd: another program is using it"});
    EXPECT_EQ(files_of(out).data, before.data);

    const std::string odd = dir.path("o\"x");
    const RunResult r = run_inprocess(full_gain_note(odd, src, 0, 10));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(lines_of(r.out).back(), "not a valid name on Windows: " + odd);
}
#endif

#ifndef _WIN32
// A name the file system cannot take is refused at once, saying so. (Windows
// counts a name's limit in UTF-16 units, and Wine says no such path.)
TEST(Keep, OutfileNamesPastTheLimit)
{
    TempDir dir;
    const std::string src = dir.path("src.wav");
    write_file(src, ramp_source());
    // 251 bytes: <outfile>.whd fits a 255-byte name, <outfile>.lock does not.
    const std::string out = dir.path(std::string(251, 'n'));
    const RunResult r = run_inprocess(full_gain_note(out, src, 0, 4));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(lines_of(r.out).back(),
              "outfile name too long: " + out + ".lock passes the file system's limit on a name");
    EXPECT_FALSE(file_exists(out + ".whd"));
}
#endif

// A file on disk is read up to the length it had when it was opened; one
// that shrinks meanwhile (another program writing it) says so.
TEST(Keep, FileThatShrinksWhileItIsRead)
{
    TempDir dir;
    const std::string path = dir.path("src.wav");
    write_file(path, Bytes(1000, 7));
    Result<File> f = open_file(path, "rb");
    ASSERT_TRUE(f);
    write_file(path, Bytes(10, 7));
    Bytes back(1000);
    EXPECT_FALSE(f.value.read(back.data(), back.size()));
    EXPECT_EQ(f.value.first_failure(path).code, Code::file_changed);
}

} // namespace
