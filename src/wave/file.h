// Every file operation the tools make goes through here, so that each one is
// checked in one way, reports in one way (a Report naming the operation, the
// file and the system's reason), and can be made to fail by the tests' fault
// seam. Each operation is stated once below, with what it does on each
// platform where the two differ; file_posix.cpp and file_win32.cpp each hold
// one platform whole, file.cpp what they share.
//
// Names are UTF-8. On Windows every path reaches the system through its wide
// interface, a path near MAX_PATH in its \\?\ form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "messages.h"

// Lengths are signed 32-bit counts throughout the system, so a file of 2 GiB
// or more is one it cannot load.
inline constexpr std::int64_t max_file_bytes = INT32_MAX;

// A heap block and its size; a whole file read into memory, or a buffer.
struct Block {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;

    std::span<unsigned char> bytes() { return {data.get(), size}; }
    std::span<const unsigned char> bytes() const { return {data.get(), size}; }
};

// Allocates n bytes, all zero; false when the heap has none to give.
bool alloc_block(Block *block, std::size_t n);

// What File::read_line found.
enum class LineRead {
    line,     // a line, ended by '\n'
    last,     // a last line without '\n'
    end,      // nothing more
    too_long, // a line of more than max bytes: its first max bytes, the rest skipped
    no_memory,// no memory for the line: the rest of it skipped
    error,    // a read failed
};

// The identity of a file: the same for every name of one file (its device
// and inode on POSIX; its volume's serial number and its index on Windows).
struct FileId {
    std::uint64_t volume = 0, index = 0;
    bool operator==(const FileId &) const = default;
};

// An open file, owned: closed when it goes, quietly. A file written to is
// closed with finish() (or close()), which tells whether everything reached
// the file. Each operation returns false when it fails; the first failure is
// kept, with its operation's name, for finish().
//
// A file on disk is read and written at explicit positions (pread and pwrite,
// ReadFile and WriteFile with an offset): seek() sets where the next read or
// write goes and costs no call to the system; its length and identity are
// learned once, when it is opened, and kept up to date by what is written
// through it. Anything else (a pipe, a terminal, a device opened by
// open_stream) is read and written in order, and seek() fails on it.
class File {
public:
    // How an open file was found, for the platform files that open one.
    struct Opened {
        std::intptr_t handle = -1;
        bool on_disk = false;     // a regular file: positioned reads and writes
        std::int64_t length = 0;  // on disk: its length when opened
        FileId id;                // on disk: its identity, where id_known
        bool id_known = false;    // false: asked of the system when id() wants it
        int mode = -1;            // its permission bits (POSIX), or -1
        bool owned = true;        // closed here (standard input is not)
        bool ctrl_z_ends = false; // a Ctrl-Z byte ends the input, as a console's text mode has it
    };

    File() = default;
    explicit File(const Opened &o);
    File(File &&o) noexcept;
    File &operator=(File &&o) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    // Standard input, borrowed: never closed here.
    static File standard_input();

    explicit operator bool() const { return handle_ != no_handle; }

    // Reads exactly n bytes; false on a short read ("read"): an end before n
    // bytes on a file on disk means that it shrank while it was read.
    bool read(void *buf, std::size_t n);
    // Reads up to n bytes into *got; *got is 0 at the end. False on a read error.
    bool read_some(void *buf, std::size_t n, std::size_t *got);
    // Reads one line, up to and without its '\n', into *line; returns as soon
    // as the line is in, so that lines are taken as a pipe delivers them.
    LineRead read_line(std::string *line, std::size_t max);
    // Writes exactly n bytes; false on a short write ("write").
    bool write(const void *buf, std::size_t n);
    // Writes n zero bytes.
    bool write_zeros(std::int64_t n);
    // Where the next read or write of a file on disk goes, pos bytes from its
    // start ("seek").
    bool seek(std::int64_t pos);
    // The file's length in bytes ("size"), as it was when the file was opened
    // and has been written through it since.
    bool length(std::int64_t *n);
    // Learns the length again from the system ("size"): for a file that
    // another may have changed since it was opened (a lock file, once its
    // lock is taken).
    bool learn_length();
    // Cuts (or extends with zeros) the file to n bytes ("cut").
    bool cut(std::int64_t n);
    // The identity of the open file ("id").
    bool id(FileId *id);
    // Takes from the file's permission bits those that allowed is without: a
    // file that comes to hold a copy of another's bytes should let no one read
    // them who may not read that one. A call to the system (and an operation
    // of the fault seam) only where bits are to go; nothing on Windows. Its
    // failure is not one that finish() reports.
    bool narrow_mode(int allowed);
    // Closes the file; false when the close reports an error ("close"). The
    // file is released either way.
    bool close();
    // Closes the file and reports, naming name, the first operation on it
    // that failed, else a failed close; an empty report when all went well.
    Report finish(const std::string &name);
    // The first operation that failed, naming name, without closing; a read
    // that found a file on disk shorter than it was is file_changed.
    Report first_failure(const std::string &name) const;

    // No operation on the file has failed so far.
    bool ok() const { return first_op_ == nullptr; }
    // The system's error number of the last operation that failed, 0 if none.
    int error() const { return error_; }
    // The platform's handle (a descriptor, or a HANDLE), for the lock.
    std::intptr_t handle() const { return handle_; }
    // Its permission bits when it was opened (POSIX), or -1.
    int mode() const { return mode_; }

private:
    bool failed(const char *op, int error);
    // One read of up to n bytes, from the line buffer first.
    bool read_once(void *buf, std::size_t n, std::size_t *got);
    void release();

    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t handle_ = no_handle;
    bool owned_ = true, on_disk_ = false, ctrl_z_ends_ = false, ended_ = false;
    std::int64_t pos_ = 0, length_ = 0;
    FileId id_;
    bool id_known_ = false;
    int mode_ = -1;
    std::string ahead_;          // bytes read past the last line, for read_line
    std::size_t ahead_at_ = 0;
    int error_ = 0;
    const char *first_op_ = nullptr; // the first operation that failed
    int first_error_ = 0;
    bool first_changed_ = false;     // it was a read that found the file shorter than it was
};

// Whether a report says that there is no such file (an open that found none).
bool missing(const Report &r);
// Whether an error number says that there is no such file.
bool no_such_file(int error);

// Opens a source or a file of an output, mode "rb", "r+b", "wb" or "w+b":
// only a regular file is opened. A FIFO, a device or a socket is refused
// (not_regular) before anything can block on it; on POSIX a FIFO is opened
// without blocking to be looked at, and on Windows a name such as CON, NUL or
// COM1 opens a device and is refused. A folder behaves as the C library makes
// it (it may open for reading and then fail to read). Otherwise a failure is
// "open" and its reason.
Result<File> open_file(const std::string &path, const char *mode);

// Creates a file for writing ("wb") where nothing of that name exists, and
// never through a symbolic link (O_EXCL | O_NOFOLLOW; CREATE_NEW). On POSIX
// its permission bits are mode when it is given (whatever the umask), else
// what the umask leaves of 0666.
Result<File> create_file(const std::string &path, int mode = -1);

// The permission bits of the file at path (POSIX), or -1: for a file that
// replaces another and should keep what it allowed.
int file_mode(const std::string &path);

// Opens any stream that can be read ("rb") or written ("wb") in order, a
// pipe or a device as well as a file, as fopen does: for a batch of notes
// read from a pipe, or a join written to one.
Result<File> open_stream(const std::string &path, const char *mode = "rb");

// What is at a path, following symbolic links. On Windows a device name
// (NUL, CON) in any folder is other.
enum class PathKind { missing, regular, other };
Result<PathKind> path_kind(const std::string &path);

// The path of the file a path leads to: symbolic links followed, so that a
// file put in its place replaces the file the link leads to and the link
// stays. The path itself where there is nothing to follow, and always on
// Windows, where a rename over a link replaces the link itself.
std::string final_path(const std::string &path);

// Removes a file ("remove").
Report remove_file(const std::string &path);

// Renames from to to ("rename", naming to). With replace, an existing to is
// replaced in one step, so that the name always holds one of the two files.
// Without it an existing to is left alone and the rename fails: in one step
// on Windows (MoveFileEx) and on POSIX file systems with hard links (link,
// then unlink); where there are none (some FUSE and network file systems) it
// looks first and renames then, and a file that appears in between is
// replaced.
Report rename_file(const std::string &from, const std::string &to, bool replace);

// The identity of the file at path ("id").
Result<FileId> file_id(const std::string &path);

// Writes a file whole under a scratch name beside target (target + ".tmp"),
// then gives it target's name; so the name holds what it held before, or the
// whole new file, however the writing ends. The scratch file is made anew
// (one left by a writer that was killed is removed first), never through a
// link; write fills it; it is closed with every error checked; then it is
// renamed over target (replace) or to target where nothing is (not replace).
// On any failure the scratch file is removed. write returns a failure of its
// own (an input that cannot be read), which is what write_whole reports;
// otherwise reports name the scratch file for its own operations ("remove",
// "open", the first failed write, "close") and target for "rename".
// The scratch file takes mode's permission bits when given (file_mode of the
// file it replaces, say).
Report write_whole(const std::string &target, bool replace,
                   const std::function<Report(File &)> &write, int mode = -1);

// The scratch name write_whole writes target under.
std::string scratch_name(const std::string &target);

// A lock on a file, held until it goes (or its process dies). Two Locks on
// one file exclude each other, one exclusive lock excluding all others,
// whether they are in two processes or in two threads of one: flock on POSIX
// (its locks belong to the open file description; record locks would not keep
// out the threads of one process), LockFileEx on Windows, on one byte far past
// anything the file holds, so that the lock never keeps a reader from its
// bytes. The locked file is open for the holder: a run keeps its journal in
// it.
enum class LockKind {
    exclusive, // a writer: the file opened for reading and writing, made when missing
    shared,    // a reader: an existing file opened for reading only
};

class Lock {
public:
    Lock() = default;
    Lock(Lock &&o) noexcept;
    Lock &operator=(Lock &&o) noexcept;
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ~Lock();

    explicit operator bool() const { return held_; }
    // The locked file.
    File &file() { return file_; }

private:
    friend Result<Lock> lock_file(const std::string &path, LockKind kind, int mode);
    // The platform's part: open the file at path for a lock of this kind
    // (never through a link; made with mode's permission bits, or the
    // umask's, when an exclusive lock finds none); take the lock if it is
    // free; let go.
    static Result<File> open_for_lock(const std::string &path, LockKind kind, int mode);
    bool try_lock(LockKind kind);
    void unlock();

    File file_;
    bool held_ = false;
};

// Opens the file at path and takes its lock, waiting for another holder to
// let go for up to the lock wait (30 s). Refuses output_busy (naming path)
// past the wait, not_regular, or the failed "open" (a missing file, for a
// shared lock).
Result<Lock> lock_file(const std::string &path, LockKind kind = LockKind::exclusive, int mode = -1);

// The longest a lock_file on this thread waits; for tests.
void file_lock_wait(std::int64_t milliseconds);

// Reads the file at path whole: one open, its length, one read. Refuses a
// missing file (missing() tells), a FIFO, a device or a socket (not_regular),
// a file of max_file_bytes or more (file_too_large), one the heap has no
// block for (no_memory_file), and a failed operation ("open", "size", "seek",
// "read"). A file that exists may be empty.
Result<Block> read_whole_file(const std::string &path);

// Files held for a moment. Scanners, indexers and backup tools open new and
// changed files for a moment; while they do, Windows refuses an open, a
// create, a rename or a remove of the file with a sharing violation, access
// denied, a lock violation or a pending delete. Those operations are tried
// again, for those errors alone, up to hold_tries times with pauses that grow
// from hold_pause_ms (about 1.4 s in all); a failure that lasts is reported
// as it is. POSIX systems refuse nothing so.
inline constexpr int hold_tries = 10;
inline constexpr int hold_pause_ms = 25;

// Fault injection, for tests. Every operation above except the quiet close of
// a File that goes, the release of a Lock, finish() itself (its close counts)
// and missing() is counted per thread (write_zeros counts as the writes it
// makes, write_whole and lock_file as the operations they make). After
// file_fail_at(n), the n-th operation from then on fails as the system would
// report it (n = 0: none fails); with and_after set, so does every operation
// after it, as when a disk goes away. A failed operation reports error (EIO
// unless given), a failed write writes the first half of its bytes, a failed
// close still releases the file; the other operations fail without acting.
void file_fail_at(std::int64_t n, bool and_after = false, int error = 0);

// After file_hold_at(n, tries), the n-th operation from then on (one that is
// tried again: an open, a create, a rename, a remove) is refused, as a file
// held by another program refuses it (EACCES), on its first tries attempts.
void file_hold_at(std::int64_t n, int tries);

// The first pause of the tries again on this thread, in ms; for tests.
void file_hold_pause(int milliseconds);

// Operations counted on this thread since the last file_fail_at.
std::int64_t file_ops();
