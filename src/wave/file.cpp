// What the two platforms' file layers share: the fault seam, the stream's
// reads and writes (the C library's on both), whole-file reading, scratch
// files, and the wait for a lock.
#include "wave/file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "wave/file_platform.h"

namespace {

// The fault-injection countdown: thread-local, so that runs on other threads
// neither see nor disturb it; a run without faults pays one increment per call.
thread_local std::int64_t op_count = 0;
thread_local std::int64_t fail_at = 0;
thread_local bool fail_after = false;
thread_local int fail_error = EIO;

thread_local std::int64_t lock_wait_ms = 30000;

} // namespace

bool injected_failure()
{
    ++op_count;
    if (fail_at == 0 || op_count < fail_at || (op_count > fail_at && !fail_after))
        return false;
    errno = fail_error;
    return true;
}

void file_fail_at(std::int64_t n, bool and_after, int error)
{
    op_count = 0;
    fail_at = n;
    fail_after = and_after;
    fail_error = error != 0 ? error : EIO;
}

std::int64_t file_ops()
{
    return op_count;
}

bool alloc_block(Block *block, std::size_t n)
{
    block->data.reset(new (std::nothrow) unsigned char[n == 0 ? 1 : n]());
    block->size = block->data ? n : 0;
    return block->data != nullptr;
}

File::File(File &&o) noexcept
    : f_(o.f_), owned_(o.owned_), error_(o.error_), first_op_(o.first_op_), first_error_(o.first_error_)
{
    o.f_ = nullptr;
}

File &File::operator=(File &&o) noexcept
{
    if (this != &o) {
        if (f_ && owned_)
            std::fclose(f_);
        f_ = o.f_;
        owned_ = o.owned_;
        error_ = o.error_;
        first_op_ = o.first_op_;
        first_error_ = o.first_error_;
        o.f_ = nullptr;
    }
    return *this;
}

File::~File()
{
    if (f_ && owned_)
        std::fclose(f_);
}

// Records why op failed: the system's errno, or EIO where the C library
// reports a failure without one (a short read at an unexpected end).
bool File::failed(const char *op)
{
    error_ = errno != 0 ? errno : EIO;
    if (!first_op_) {
        first_op_ = op;
        first_error_ = error_;
    }
    return false;
}

bool File::read(void *buf, std::size_t n)
{
    errno = 0;
    if (injected_failure())
        return failed("read");
    return n == 0 || std::fread(buf, 1, n, f_) == n || failed("read");
}

bool File::read_some(void *buf, std::size_t n, std::size_t *got)
{
    *got = 0;
    errno = 0;
    if (injected_failure())
        return failed("read");
    *got = std::fread(buf, 1, n, f_);
    return *got > 0 || std::ferror(f_) == 0 || failed("read");
}

LineRead File::read_line(std::string *line, std::size_t max)
{
    line->clear();
    errno = 0;
    if (injected_failure()) {
        failed("read");
        return LineRead::error;
    }
    bool got_any = false, too_long = false, no_memory = false;
    for (int c; (c = std::getc(f_)) != EOF;) {
        got_any = true;
        if (c == '\n')
            return too_long ? LineRead::too_long : no_memory ? LineRead::no_memory : LineRead::line;
        if (too_long || no_memory)
            continue;
        if (line->size() >= max) {
            too_long = true;
            continue;
        }
        try {
            *line += static_cast<char>(c);
        } catch (const std::bad_alloc &) {
            no_memory = true;
            std::string().swap(*line);
        }
    }
    if (std::ferror(f_)) {
        failed("read");
        return LineRead::error;
    }
    if (too_long)
        return LineRead::too_long;
    if (no_memory)
        return LineRead::no_memory;
    return got_any ? LineRead::last : LineRead::end;
}

bool File::write(const void *buf, std::size_t n)
{
    errno = 0;
    if (injected_failure()) {
        // A short write: the first half lands.
        if (n > 1)
            std::fwrite(buf, 1, n / 2, f_);
        return failed("write");
    }
    return n == 0 || std::fwrite(buf, 1, n, f_) == n || failed("write");
}

bool File::write_zeros(std::int64_t n)
{
    static const unsigned char zeros[4096] = {};
    while (n > 0) {
        const std::size_t step = n < 4096 ? static_cast<std::size_t>(n) : sizeof zeros;
        if (!write(zeros, step))
            return false;
        n -= static_cast<std::int64_t>(step);
    }
    return true;
}

bool File::seek(std::int64_t pos)
{
    errno = 0;
    if (injected_failure())
        return failed("seek");
    return stream_seek(f_, pos) || failed("seek");
}

bool File::length(std::int64_t *n)
{
    errno = 0;
    if (injected_failure() || std::fflush(f_) != 0 || !stream_length(f_, n))
        return failed("size");
    return true;
}

bool File::cut(std::int64_t n)
{
    errno = 0;
    if (injected_failure())
        return failed("cut");
    if (n < 0) {
        errno = EINVAL;
        return failed("cut");
    }
    return (std::fflush(f_) == 0 && stream_truncate(f_, n)) || failed("cut");
}

bool File::id(FileId *id)
{
    errno = 0;
    if (injected_failure())
        return failed("id");
    if (const int error = stream_id(f_, id); error != 0) {
        errno = error;
        return failed("id");
    }
    return true;
}

bool File::flush()
{
    errno = 0;
    if (injected_failure())
        return failed("flush");
    return std::fflush(f_) == 0 || failed("flush");
}

bool File::close()
{
    errno = 0;
    const bool fail = injected_failure();
    const int injected = errno;
    std::FILE *f = f_;
    f_ = nullptr;
    if (owned_ && std::fclose(f) != 0)
        return failed("close");
    if (fail) {
        errno = injected;
        return failed("close");
    }
    return true;
}

Report File::first_failure(const std::string &name) const
{
    return first_op_ ? failure(first_op_, name, first_error_) : Report{};
}

Report File::finish(const std::string &name)
{
    close();
    return first_failure(name);
}

bool no_such_file(int error)
{
    return error == ENOENT;
}

bool missing(const Report &r)
{
    return r.code == Code::file_failed && no_such_file(r.error);
}

std::string scratch_name(const std::string &target)
{
    return target + ".tmp";
}

Report write_whole(const std::string &target, bool replace,
                   const std::function<Report(File &)> &write)
{
    const std::string scratch = scratch_name(target);
    if (Report r = remove_file(scratch); r && !missing(r))
        return r;
    Result<File> made = create_file(scratch);
    if (!made)
        return made.report;
    Report own = write(made.value);
    Report r = made.value.finish(scratch);
    if (own)
        r = std::move(own);
    if (!r)
        r = rename_file(scratch, target, replace);
    if (r)
        remove_file(scratch);
    return r;
}

Lock::Lock(Lock &&o) noexcept : handle_(o.handle_)
{
    o.handle_ = no_handle;
}

Lock &Lock::operator=(Lock &&o) noexcept
{
    if (this != &o) {
        release();
        handle_ = o.handle_;
        o.handle_ = no_handle;
    }
    return *this;
}

Lock::~Lock()
{
    release();
}

void file_lock_wait(std::int64_t milliseconds)
{
    lock_wait_ms = milliseconds;
}

Result<Lock> lock_file(const std::string &path)
{
    Result<Lock> l;
    if (injected_failure()) {
        l.report = failure("open", path, errno);
        return l;
    }
    l = Lock::open_for_lock(path);
    if (!l)
        return l;
    // Waits that grow from 1 ms to 20 ms: a note's run takes a few ms, and a
    // waiting run should follow soon after the holder lets go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        if (l.value.try_lock())
            return l;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    l.value.release();
    l.report = report(Code::output_busy, path);
    return l;
}

Result<Block> read_whole_file(const std::string &path)
{
    Result<Block> w;
    Result<File> o = open_file(path, "rb");
    if (!o) {
        w.report = std::move(o.report);
        return w;
    }
    File &f = o.value;
    std::int64_t length = 0;
    if (!f.length(&length) || !f.seek(0)) {
        w.report = f.first_failure(path);
        return w;
    }
    if (length > max_file_bytes) {
        w.report = report(Code::large_binload, path);
        return w;
    }
    // Not zeroed: the read fills every byte.
    const auto bytes = static_cast<std::size_t>(length);
    w.value.data.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (!w.value.data) {
        w.report = report(Code::malloc_binload, path);
        return w;
    }
    w.value.size = bytes;
    if (!f.read(w.value.data.get(), bytes)) {
        w.value = Block{};
        w.report = f.first_failure(path);
    }
    return w; // read-only: the quiet close loses nothing
}
