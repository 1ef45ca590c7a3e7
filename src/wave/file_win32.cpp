// The file layer's primitives on Windows: every path through the wide
// interface (a name of any script, whatever the ANSI code page), Win32
// handles read and written at explicit offsets, and LockFileEx for the lock.
// The fault seam and the retries are file.cpp's, around these.
#include "wave/file.h"

#include <cerrno>
#include <cstring>
#include <string>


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
    case ERROR_DELETE_PENDING:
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
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

HANDLE as_handle(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// The errno value of the call that just failed, and whether it was refused
// because another program holds the file for a moment: a scanner, an indexer
// or a backup tool that opened it without sharing, or a delete not yet done.
// Access denied may be such a refusal too, except where the path is a folder
// or a read-only file, which refuse for good.
int last_error(const std::wstring &path)
{
    const DWORD code = GetLastError();
    Held held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_DELETE_PENDING
                    ? Held::surely
                    : Held::no;
    if (code == ERROR_ACCESS_DENIED && !path.empty()) {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0)
            held = Held::maybe;
    }
    set_held(held);
    return errno_of(code);
}

// A failed operation op on path, as the call that just failed says: a name
// that Windows takes for no file (a '"', '*' or '?' in it) says so.
Report failed_on(const char *op, const std::string &path, const std::wstring &wide)
{
    if (GetLastError() == ERROR_INVALID_NAME) {
        Report r = report(Code::name_invalid, path);
        r.error = EINVAL; // for a reader that says only the system's reason
        return r;
    }
    return failure(op, path, last_error(wide));
}

// The volume's serial number and the file's index: 0, or the error number.
// Asked only where files are compared (a join's inputs, a picture's path):
// besides the file, it asks its volume, which Wine answers by looking for
// the volume's mount point, about 0.5 ms, where the two queries below cost
// some microseconds; on Windows the kernel's work is about the same.
int id_of(HANDLE h, FileId *id)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return errno_of(GetLastError());
    id->volume = info.dwVolumeSerialNumber;
    id->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return 0;
}

// Whether the handle is on a file on disk: a name such as CON, NUL or COM1
// opens a device, whose reads would wait for a keyboard or a line, and a
// pipe's name a pipe.
bool on_disk(HANDLE h)
{
    return GetFileType(h) == FILE_TYPE_DISK;
}

// The length of a file on disk: 0, or the error number.
int length_of(HANDLE h, File::Opened *o)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size))
        return errno_of(GetLastError());
    o->length = size.QuadPart;
    return 0;
}

struct Access {
    DWORD rights, disposition;
};

Access access_of(const char *mode)
{
    const bool plus = std::strchr(mode, '+') != nullptr;
    if (mode[0] == 'r')
        return {plus ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING};
    return {plus ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, CREATE_ALWAYS};
}

// Opens path; with regular set, only a file on disk is kept (see on_disk).
// Files are opened with no sharing restriction, as other programs may read
// an output while it grows. The length is asked unless the caller learns it
// later (a lock file's, once the lock is held).
enum class Length { now, later };

Result<File> open_handle(const std::string &path, Access a, DWORD share, bool regular,
                         Length length = Length::now, Links links = Links::follow)
{
    Result<File> r;
    const std::wstring wide = wide_path(path);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (links == Links::refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE h = CreateFileW(wide.c_str(), a.rights, share, nullptr, a.disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.report = failed_on("open", path, wide);
        return r;
    }
    // A link where none is followed is not the file asked for.
    if (links == Links::refuse) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            CloseHandle(h);
            r.report = report(Code::not_regular, path);
            r.report.error = ELOOP;
            return r;
        }
    }
    File::Opened o;
    o.handle = reinterpret_cast<std::intptr_t>(h);
    o.on_disk = on_disk(h);
    if (regular && !o.on_disk) {
        CloseHandle(h);
        r.report = report(Code::not_regular, path);
        return r;
    }
    if (o.on_disk && length == Length::now) {
        if (const int error = length_of(h, &o); error != 0) {
            CloseHandle(h);
            r.report = not_opened(path, error);
            return r;
        }
    }
    r.value = File(o);
    return r;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle on what is at path, without reading or writing it: for its
// identity and its type. INVALID_HANDLE_VALUE when it cannot be had.
HANDLE query_handle(const std::wstring &wide)
{
    return CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The offset of a positioned read or write.
OVERLAPPED at_offset(std::int64_t pos)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    return at;
}

// The byte the lock is taken on: far past anything a file of the output, or
// a journal in the lock file, can hold, so that the lock never keeps a reader
// from the lock file's bytes.
OVERLAPPED lock_byte()
{
    return at_offset(std::int64_t{1} << 62);
}

} // namespace

bool sys_read(std::intptr_t h, std::int64_t pos, void *buf, std::size_t n, std::size_t *got)
{
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD done = 0;
    OVERLAPPED at = at_offset(pos);
    if (!ReadFile(as_handle(h), buf, want, &done, pos >= 0 ? &at : nullptr)) {
        const DWORD code = GetLastError();
        // The end of a file read at an offset, or of a pipe whose writer is gone.
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) {
            *got = 0;
            return true;
        }
        errno = errno_of(code);
        return false;
    }
    *got = done;
    return true;
}

bool sys_write(std::intptr_t h, std::int64_t pos, const void *buf, std::size_t n, std::size_t *put)
{
    const DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD done = 0;
    OVERLAPPED at = at_offset(pos);
    if (!WriteFile(as_handle(h), buf, want, &done, pos >= 0 ? &at : nullptr)) {
        errno = errno_of(GetLastError());
        return false;
    }
    *put = done;
    return true;
}

bool sys_truncate(std::intptr_t h, std::int64_t n)
{
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = n;
    if (SetFileInformationByHandle(as_handle(h), FileEndOfFileInfo, &end, sizeof end))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

bool sys_close(std::intptr_t h)
{
    if (CloseHandle(as_handle(h)))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

bool sys_length(std::intptr_t h, std::int64_t *n)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(as_handle(h), &size)) {
        errno = errno_of(GetLastError());
        return false;
    }
    *n = size.QuadPart;
    return true;
}

bool sys_chmod(std::intptr_t, int)
{
    return true;
}

bool sys_id(std::intptr_t h, FileId *id)
{
    if (const int error = id_of(as_handle(h), id); error != 0) {
        errno = error;
        return false;
    }
    return true;
}

char sys_name_char(char c)
{
    if (c == '\\')
        return '/';
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint64_t sys_process_id()
{
    return GetCurrentProcessId();
}

File File::standard_input()
{
    // Read in order, as it comes, and ended by a Ctrl-Z as the C runtime's
    // text mode ends it (a console's way to say that the notes are done).
    File::Opened o;
    o.handle = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_INPUT_HANDLE));
    o.owned = false;
    o.ctrl_z_ends = true;
    return File(o);
}

Result<File> sys_open(const std::string &path, const char *mode, Links links)
{
    return open_handle(path, access_of(mode), share_all, true, Length::now, links);
}

Result<File> sys_create(const std::string &path, int)
{
    // CREATE_NEW fails where anything of the name exists, a link included.
    return open_handle(path, {GENERIC_WRITE, CREATE_NEW}, FILE_SHARE_READ, true);
}

int file_mode(const std::string &)
{
    return -1;
}

Result<File> sys_open_stream(const std::string &path, const char *mode)
{
    return open_handle(path, access_of(mode), share_all, false);
}

Result<PathKind> sys_path_kind(const std::string &path)
{
    Result<PathKind> r;
    const std::wstring wide = wide_path(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_INVALID_NAME) {
            r.report = report(Code::name_invalid, path);
            r.report.error = EINVAL;
            return r;
        }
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

Report sys_remove(const std::string &path)
{
    const std::wstring wide = wide_path(path);
    if (!DeleteFileW(wide.c_str()))
        return failed_on("remove", path, wide);
    // Another program that has the file open with delete sharing keeps its
    // name until it lets go: the file is not gone yet, and its name still
    // refuses to open.
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
        set_held(Held::surely);
        return failure("remove", path, EACCES);
    }
    return {};
}

Report sys_rename(const std::string &from, const std::string &to, bool replace)
{
    const std::wstring wfrom = wide_path(from), wto = wide_path(to);
    if (MoveFileExW(wfrom.c_str(), wto.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return Report{};
    return failed_on("rename", to, wto);
}

Result<FileId> sys_file_id(const std::string &path)
{
    Result<FileId> r;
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

Result<File> Lock::open_for_lock(const std::string &path, LockKind kind, int)
{
    const Access a = kind == LockKind::exclusive ? Access{GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS}
                                                 : Access{GENERIC_READ, OPEN_EXISTING};
    // Its length is learned once the lock is held.
    Result<File> r = open_handle(path, a, share_all, true, Length::later);
    // A folder of the name refuses the open as access denied.
    if (!r && r.report.code == Code::file_failed) {
        const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            r.report = report(Code::not_regular, path);
    }
    return r;
}

bool Lock::try_lock(LockKind kind)
{
    OVERLAPPED at = lock_byte();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(as_handle(file_.handle()), flags, 0, 1, 0, &at) != 0;
}

void Lock::unlock()
{
    OVERLAPPED at = lock_byte();
    UnlockFileEx(as_handle(file_.handle()), 0, 1, 0, &at);
    file_ = File();
    held_ = false;
}
