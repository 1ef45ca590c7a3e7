// The file layer on POSIX systems: descriptors opened without blocking and
// looked at before stdio gets them, flock for the lock.
#include "wave/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    return (plus ? O_RDWR : O_WRONLY) | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
}

bool irregular_mode(mode_t m)
{
    return !S_ISREG(m) && !S_ISDIR(m);
}

// Opens without blocking (a FIFO with no writer would hold an open or a read
// for ever), checks what was opened, and only then hands it to stdio.
Result<File> open_fd(const std::string &path, int flags, const char *mode)
{
    Result<File> r;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // A FIFO without a reader refuses a write-only open (ENXIO).
        struct stat st;
        const bool irregular = ::stat(path.c_str(), &st) == 0 && irregular_mode(st.st_mode);
        r.report = irregular ? report(Code::not_regular, path) : not_opened(path, error);
        return r;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || irregular_mode(st.st_mode)) {
        ::close(fd);
        r.report = report(Code::not_regular, path);
        return r;
    }
    const int status = fcntl(fd, F_GETFL);
    std::FILE *f = status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0 ? nullptr
                                                                              : fdopen(fd, mode);
    if (!f) {
        const int error = errno;
        ::close(fd);
        r.report = not_opened(path, error);
        return r;
    }
    r.value = File(f);
    return r;
}

FileId id_of(const struct stat &st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace

bool stream_seek(std::FILE *f, std::int64_t pos)
{
    return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
}

bool stream_length(std::FILE *f, std::int64_t *n)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return false;
    *n = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool stream_truncate(std::FILE *f, std::int64_t n)
{
    return ftruncate(fileno(f), static_cast<off_t>(n)) == 0;
}

int stream_id(std::FILE *f, FileId *id)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return errno;
    *id = id_of(st);
    return 0;
}

Result<File> open_file(const std::string &path, const char *mode)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    return open_fd(path, open_flags(mode), mode);
}

Result<File> create_file(const std::string &path)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    return open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "wb");
}

Result<File> open_stream(const std::string &path, const char *mode)
{
    Result<File> r;
    if (injected_failure()) {
        r.report = not_opened(path, errno);
        return r;
    }
    errno = 0;
    std::FILE *f = std::fopen(path.c_str(), mode);
    if (!f)
        r.report = not_opened(path, errno);
    else
        r.value = File(f);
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
    errno = 0;
    if (std::remove(path.c_str()) == 0)
        return {};
    return failure("remove", path, errno != 0 ? errno : EIO);
}

Report rename_file(const std::string &from, const std::string &to, bool replace)
{
    if (injected_failure())
        return failure("rename", to, errno);
    const auto failed = [&] { return failure("rename", to, errno); };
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

Result<Lock> Lock::open_for_lock(const std::string &path)
{
    Result<Lock> l;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        const bool irregular = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        l.report = irregular ? report(Code::not_regular, path) : not_opened(path, error);
        return l;
    }
    l.value.handle_ = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        l.value.release();
        l.report = report(Code::not_regular, path);
    }
    return l;
}

bool Lock::try_lock()
{
    return flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) == 0;
}

void Lock::release()
{
    if (handle_ != no_handle) {
        ::close(static_cast<int>(handle_)); // closing the last descriptor releases the lock
        handle_ = no_handle;
    }
}
