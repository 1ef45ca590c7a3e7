// The file layer on Windows: every path through the wide interface (a name of
// any script, whatever the ANSI code page), streams of the C runtime, and
// LockFileEx for the lock.
#include "wave/file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>

#include "wave/file_platform.h"
#include "win32.h"

namespace {

// The wide form of a path, which is UTF-8 inside the tools: a path that nears
// MAX_PATH (260) characters reaches the file system as the \\?\ form of its
// full path. Bytes that are not UTF-8 become U+FFFD, a name no file has.
std::wstring wide_path(const std::string &path)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    if (wide.size() < MAX_PATH - 12)
        return wide;
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return wide;
    std::wstring full(size, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (got == 0 || got >= size)
        return wide;
    full.resize(got);
    if (full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The errno value for a Windows error code, as the C runtime maps them.
int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

Report not_opened(const std::string &path, int error)
{
    return failure("open", path, error != 0 ? error : EIO);
}

HANDLE handle_of(std::FILE *f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// A stream that is a disk file: a name such as CON, NUL or COM1 opens a
// device, whose reads would wait for a keyboard or a line.
bool on_disk(std::FILE *f)
{
    return GetFileType(handle_of(f)) == FILE_TYPE_DISK;
}

Result<File> open_wide(const std::string &path, const char *mode, bool regular)
{
    Result<File> r;
    const std::wstring wide = wide_path(path);
    const std::wstring wmode(mode, mode + std::strlen(mode));
    errno = 0;
    std::FILE *f = _wfopen(wide.c_str(), wmode.c_str());
    if (!f) {
        r.report = not_opened(path, errno);
    } else if (regular && !on_disk(f)) {
        std::fclose(f);
        r.report = report(Code::not_regular, path);
    } else {
        r.value = File(f);
    }
    return r;
}

// A handle on what is at path, without reading or writing it: for its
// identity and its type. INVALID_HANDLE_VALUE when it cannot be had.
HANDLE query_handle(const std::wstring &wide)
{
    return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The volume's serial number and the file's index: 0, or the error number.
int id_of(HANDLE h, FileId *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return errno_of(GetLastError());
    id->volume = info.dwVolumeSerialNumber;
    id->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return 0;
}

} // namespace

bool stream_seek(std::FILE *f, std::int64_t pos)
{
    return _fseeki64(f, pos, SEEK_SET) == 0;
}

bool stream_length(std::FILE *f, std::int64_t *n)
{
    const __int64 len = _filelengthi64(_fileno(f));
    if (len < 0)
        return false;
    *n = len;
    return true;
}

bool stream_truncate(std::FILE *f, std::int64_t n)
{
    return _chsize_s(_fileno(f), n) == 0;
}

int stream_id(std::FILE *f, FileId *id)
{
    return id_of(handle_of(f), id);
}

Result<File> open_file(const std::string &path, const char *mode)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    return open_wide(path, mode, true);
}

Result<File> create_file(const std::string &path)
{
    Result<File> r;
    if (injected_failure()) {
        r.report = not_opened(path, errno);
        return r;
    }
    const std::wstring wide = wide_path(path);
    // CREATE_NEW fails where anything of the name exists, a link included.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.report = not_opened(path, errno_of(GetLastError()));
        return r;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        r.report = not_opened(path, EMFILE);
        return r;
    }
    std::FILE *f = _fdopen(fd, "wb");
    if (!f) {
        _close(fd);
        r.report = not_opened(path, EMFILE);
        return r;
    }
    r.value = File(f);
    return r;
}

Result<File> open_stream(const std::string &path, const char *mode)
{
    if (injected_failure())
        return {File(), not_opened(path, errno)};
    return open_wide(path, mode, false);
}

Result<PathKind> path_kind(const std::string &path)
{
    Result<PathKind> r;
    if (injected_failure()) {
        r.report = failure("id", path, errno);
        return r;
    }
    const std::wstring wide = wide_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = errno_of(GetLastError());
        if (no_such_file(error))
            r.value = PathKind::missing;
        else
            r.report = failure("id", path, error);
        return r;
    }
    // A name such as NUL or CON is a device, whatever folder it is in.
    const HANDLE h = query_handle(wide);
    const bool disk = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    r.value = disk && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? PathKind::regular : PathKind::other;
    return r;
}

std::string final_path(const std::string &path)
{
    return path;
}

Report remove_file(const std::string &path)
{
    if (injected_failure())
        return failure("remove", path, errno);
    errno = 0;
    if (_wremove(wide_path(path).c_str()) == 0)
        return {};
    return failure("remove", path, errno != 0 ? errno : EIO);
}

Report rename_file(const std::string &from, const std::string &to, bool replace)
{
    if (injected_failure())
        return failure("rename", to, errno);
    const std::wstring wfrom = wide_path(from), wto = wide_path(to);
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return {};
    return failure("rename", to, errno_of(GetLastError()));
}

Result<FileId> file_id(const std::string &path)
{
    Result<FileId> r;
    if (injected_failure()) {
        r.report = failure("id", path, errno);
        return r;
    }
    const HANDLE h = query_handle(wide_path(path));
    if (h == INVALID_HANDLE_VALUE) {
        r.report = failure("id", path, errno_of(GetLastError()));
        return r;
    }
    if (const int error = id_of(h, &r.value); error != 0)
        r.report = failure("id", path, error);
    CloseHandle(h);
    return r;
}

Result<Lock> Lock::open_for_lock(const std::string &path)
{
    Result<Lock> l;
    const std::wstring wide = wide_path(path);
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int error = errno_of(GetLastError());
        // A folder of the name refuses the open as access denied.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        l.report = folder ? report(Code::not_regular, path) : not_opened(path, error);
        return l;
    }
    l.value.handle_ = reinterpret_cast<std::intptr_t>(h);
    if (GetFileType(h) != FILE_TYPE_DISK) {
        l.value.release();
        l.report = report(Code::not_regular, path);
    }
    return l;
}

bool Lock::try_lock()
{
    OVERLAPPED at = {};
    return LockFileEx(reinterpret_cast<HANDLE>(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                      0, 1, 0, &at) != 0;
}

void Lock::release()
{
    if (handle_ != no_handle) {
        const auto h = reinterpret_cast<HANDLE>(handle_);
        OVERLAPPED at = {};
        UnlockFileEx(h, 0, 1, 0, &at);
        CloseHandle(h);
        handle_ = no_handle;
    }
}
