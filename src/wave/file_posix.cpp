// The file layer on POSIX systems: descriptors opened without blocking and
// looked at once (fstat) before anything reads them; pread and pwrite at the
// file's own positions; flock for the lock.
#include "wave/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "wave/file_platform.h"

namespace {

Report not_opened(const std::string &path, int error)
{
    return failure("open", path, error != 0 ? error : EIO);
}

int open_flags(const char *mode)
{
    const bool plus = std::strchr(mode, '+') != nullptr;
    if (mode[0] == 'r')
        return plus ? O_RDWR : O_RDONLY;
    return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
}

bool irregular_mode(mode_t m)
{
    return !S_ISREG(m) && !S_ISDIR(m);
}

FileId id_of(const struct stat &st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

File::Opened opened(int fd, const struct stat &st)
{
    File::Opened o;
    o.handle = fd;
    // A folder counts as on disk too: it opens, and its first read fails
    // (EISDIR), so that a folder named as a file is reported by that read.
    o.on_disk = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
    o.length = o.on_disk ? static_cast<std::int64_t>(st.st_size) : 0;
    o.id = id_of(st);
    o.id_known = true;
    o.mode = static_cast<int>(st.st_mode & 07777);
    return o;
}

// Opens without blocking (a FIFO with no writer would hold an open or a read
// for ever) and looks at what was opened before anything reads it: only a
// regular file (or a folder, which then fails to read) is kept. The
// descriptor stays non-blocking, which changes nothing for a regular file.
Result<File> open_regular(const std::string &path, int flags, int mode, bool folder_ok = true)
{
    Result<File> r;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode < 0 ? 0666 : mode);
    if (fd < 0) {
        const int error = errno;
        // A FIFO without a reader refuses a write-only open (ENXIO); nothing
        // is there to look at when there is no such file.
        struct stat st;
        const bool irregular = error != ENOENT && ::stat(path.c_str(), &st) == 0 &&
                               (irregular_mode(st.st_mode) || (!folder_ok && S_ISDIR(st.st_mode)));
        r.report = irregular ? report(Code::not_regular, path) : not_opened(path, error);
        return r;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || irregular_mode(st.st_mode) || (!folder_ok && S_ISDIR(st.st_mode))) {
        ::close(fd);
        r.report = report(Code::not_regular, path);
        return r;
    }
    r.value = File(opened(fd, st));
    return r;
}

} // namespace

bool sys_read(std::intptr_t h, std::int64_t pos, void *buf, std::size_t n, std::size_t *got)
{
    const int fd = static_cast<int>(h);
    ssize_t r;
    do
        r = pos >= 0 ? ::pread(fd, buf, n, static_cast<off_t>(pos)) : ::read(fd, buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    *got = static_cast<std::size_t>(r);
    return true;
}

bool sys_write(std::intptr_t h, std::int64_t pos, const void *buf, std::size_t n, std::size_t *put)
{
    const int fd = static_cast<int>(h);
    ssize_t r;
    do
        r = pos >= 0 ? ::pwrite(fd, buf, n, static_cast<off_t>(pos)) : ::write(fd, buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    *put = static_cast<std::size_t>(r);
    return true;
}

bool sys_truncate(std::intptr_t h, std::int64_t n)
{
    return ftruncate(static_cast<int>(h), static_cast<off_t>(n)) == 0;
}

bool sys_close(std::intptr_t h)
{
    return ::close(static_cast<int>(h)) == 0;
}

bool sys_length(std::intptr_t h, std::int64_t *n)
{
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0)
        return false;
    *n = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool sys_id(std::intptr_t h, FileId *id)
{
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0)
        return false;
    *id = id_of(st);
    return true;
}

bool sys_chmod(std::intptr_t h, int mode)
{
    return fchmod(static_cast<int>(h), static_cast<mode_t>(mode)) == 0;
}

File File::standard_input()
{
    File::Opened o;
    o.handle = STDIN_FILENO;
    o.owned = false;
    return File(o);
}

Result<File> open_file(const std::string &path, const char *mode)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    return retried([&] {
        return injected_hold() ? Result<File>{File(), not_opened(path, errno)}
                               : open_regular(path, open_flags(mode), -1);
    });
}

Result<File> create_file(const std::string &path, int mode)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    Result<File> r = retried([&] {
        return injected_hold() ? Result<File>{File(), not_opened(path, errno)}
                               : open_regular(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, -1);
    });
    // The bits asked for, whatever the umask takes away.
    if (r && mode >= 0 && fchmod(static_cast<int>(r.value.handle()), static_cast<mode_t>(mode)) != 0) {
        const int error = errno;
        r = {File(), failure("open", path, error)};
        ::unlink(path.c_str());
    }
    return r;
}

int file_mode(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

Result<File> open_stream(const std::string &path, const char *mode)
{
    Result<File> r;
    if (injected_failure()) {
        r.report = not_opened(path, errno);
        return r;
    }
    const int fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        r.report = not_opened(path, errno);
        if (fd >= 0)
            ::close(fd);
        return r;
    }
    r.value = File(opened(fd, st));
    return r;
}

Result<PathKind> path_kind(const std::string &path)
{
    Result<PathKind> r;
    if (injected_failure()) {
        r.report = failure("id", path, errno);
        return r;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (no_such_file(errno))
            r.value = PathKind::missing;
        else
            r.report = failure("id", path, errno);
        return r;
    }
    r.value = S_ISREG(st.st_mode) ? PathKind::regular : PathKind::other;
    return r;
}

std::string final_path(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (real)
            return real.get();
    }
    return path;
}

Report remove_file(const std::string &path)
{
    if (injected_failure())
        return failure("remove", path, errno);
    return retried([&] {
        if (!injected_hold() && std::remove(path.c_str()) == 0)
            return Report{};
        return failure("remove", path, errno != 0 ? errno : EIO);
    });
}

Report rename_file(const std::string &from, const std::string &to, bool replace)
{
    if (injected_failure())
        return failure("rename", to, errno);
    return retried([&] {
        const auto failed = [&] { return failure("rename", to, errno); };
        if (injected_hold())
            return failed();
        if (replace)
            return ::rename(from.c_str(), to.c_str()) == 0 ? Report{} : failed();
        // A second name, then the first one gone: link fails where to exists.
        if (::link(from.c_str(), to.c_str()) == 0)
            return ::unlink(from.c_str()) == 0 ? Report{} : failed();
        if (errno == EEXIST)
            return failed();
        // File systems without hard links: rename where nothing is in the way.
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0)
            return failure("rename", to, EEXIST);
        return ::rename(from.c_str(), to.c_str()) == 0 ? Report{} : failed();
    });
}

Result<FileId> file_id(const std::string &path)
{
    Result<FileId> r;
    struct stat st;
    if (injected_failure() || ::stat(path.c_str(), &st) != 0)
        r.report = failure("id", path, errno);
    else
        r.value = id_of(st);
    return r;
}

Result<File> Lock::open_for_lock(const std::string &path, LockKind kind, int mode)
{
    if (injected_hold())
        return {File(), not_opened(path, errno)};
    const int flags = kind == LockKind::exclusive ? O_RDWR | O_CREAT | O_NOFOLLOW : O_RDONLY | O_NOFOLLOW;
    return open_regular(path, flags, mode, false);
}

bool Lock::try_lock(LockKind kind)
{
    return flock(static_cast<int>(file_.handle()), (kind == LockKind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

void Lock::unlock()
{
    // Closing the last descriptor of the open file releases the lock.
    file_ = File();
    held_ = false;
}
