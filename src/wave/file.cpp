// What the two platforms' file layers share: the fault seam and the retries
// of files held for a moment, a file's reads and writes over the platform's
// calls, and the wait for a lock. Files written and read whole are in
// file_whole.cpp.
#include "wave/file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

#include "wave/file_platform.h"

namespace {

// The fault-injection countdown: thread-local, so that runs on other threads
// neither see nor disturb it; a run without faults pays one increment per call.
thread_local std::int64_t op_count = 0;
thread_local std::int64_t fail_at = 0;
thread_local bool fail_after = false;
thread_local int fail_error = EIO;
thread_local std::int64_t hold_at = 0;
thread_local int holds_left = 0;
thread_local Held held = Held::no;
thread_local std::int64_t pause_at = 0;
thread_local int pause_for_ms = 0;

thread_local std::int64_t lock_wait_ms = 30000;
thread_local int pause_ms = hold_pause_ms;

// The tests' hold on the operation going on (file_hold_at): true, with errno
// EACCES, on the attempts that it refuses, as a file held by another program
// refuses them.
bool injected_hold()
{
    if (hold_at == 0 || op_count != hold_at || holds_left == 0)
        return false;
    --holds_left;
    errno = EACCES;
    held = Held::surely;
    return true;
}

template <class R>
R refusal(Report r)
{
    if constexpr (std::is_same_v<R, Report>) {
        return r;
    } else {
        R result;
        result.report = std::move(r);
        return result;
    }
}

Report &report_of(Report &r)
{
    return r;
}

template <class T>
Report &report_of(Result<T> &r)
{
    return r.report;
}

// An operation on a name, as every one is made: counted by the fault seam
// (and failed there when the tests say so), then done once.
template <class Attempt>
auto once(const char *op, const std::string &path, Attempt attempt) -> decltype(attempt())
{
    if (injected_failure())
        return refusal<decltype(attempt())>(failure(op, path, errno));
    return attempt();
}

// An operation that a file held for a moment may refuse: tried again while it
// is refused so, up to hold_tries times in all, after growing pauses; one
// refused to the end, surely by another program's hold, says so.
template <class Attempt>
auto held_retried(const char *op, const std::string &path, Attempt attempt) -> decltype(attempt())
{
    using R = decltype(attempt());
    if (injected_failure())
        return refusal<R>(failure(op, path, errno));
    bool surely = false; // some try was refused by a hold for sure: a file
                         // being deleted then refuses as access denied
    for (int k = 1;; ++k) {
        held = Held::no;
        R r = injected_hold() ? refusal<R>(failure(op, path, errno)) : attempt();
        Report &why = report_of(r);
        if (!why || held == Held::no)
            return r;
        surely = surely || held == Held::surely;
        if (k == hold_tries) {
            if (surely && why.code == Code::file_failed)
                why.code = Code::file_in_use;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms * k));
    }
}

} // namespace

bool injected_failure()
{
    ++op_count;
    if (op_count == pause_at)
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_for_ms));
    if (fail_at == 0 || op_count < fail_at || (op_count > fail_at && !fail_after))
        return false;
    errno = fail_error;
    return true;
}

void set_held(Held h)
{
    held = h;
}

Report not_opened(const std::string &path, int error)
{
    return failure("open", path, error != 0 ? error : EIO);
}

void file_hold_pause(int milliseconds)
{
    pause_ms = milliseconds;
}

// Each of the seam's settings starts the count anew and clears the others.
static void seam_anew()
{
    op_count = fail_at = hold_at = pause_at = 0;
    holds_left = 0;
}

void file_fail_at(std::int64_t n, bool and_after, int error)
{
    seam_anew();
    fail_at = n;
    fail_after = and_after;
    fail_error = error != 0 ? error : EIO;
}

void file_pause_at(std::int64_t n, int milliseconds)
{
    seam_anew();
    pause_at = n;
    pause_for_ms = milliseconds;
}

void file_hold_at(std::int64_t n, int tries)
{
    seam_anew();
    hold_at = n;
    holds_left = tries;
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

File::File(const Opened &o)
    : handle_(o.handle), owned_(o.owned), on_disk_(o.on_disk), ctrl_z_ends_(o.ctrl_z_ends),
      length_(o.length), id_(o.id), id_known_(o.id_known), mode_(o.mode)
{
}

File::File(File &&o) noexcept
{
    *this = std::move(o);
}

File &File::operator=(File &&o) noexcept
{
    if (this != &o) {
        release();
        handle_ = o.handle_;
        owned_ = o.owned_;
        on_disk_ = o.on_disk_;
        ctrl_z_ends_ = o.ctrl_z_ends_;
        ended_ = o.ended_;
        pos_ = o.pos_;
        length_ = o.length_;
        id_ = o.id_;
        id_known_ = o.id_known_;
        mode_ = o.mode_;
        ahead_ = std::move(o.ahead_);
        ahead_at_ = o.ahead_at_;
        error_ = o.error_;
        first_op_ = o.first_op_;
        first_error_ = o.first_error_;
        first_changed_ = o.first_changed_;
        o.handle_ = no_handle;
    }
    return *this;
}

File::~File()
{
    release();
}

void File::release()
{
    if (handle_ != no_handle && owned_)
        sys_close(handle_);
    handle_ = no_handle;
}

// Records why op failed: the system's error number, or EIO where it gave none.
bool File::failed(const char *op, int error)
{
    error_ = error != 0 ? error : EIO;
    if (!first_op_) {
        first_op_ = op;
        first_error_ = error_;
    }
    return false;
}

bool File::read_once(void *buf, std::size_t n, std::size_t *got)
{
    *got = 0;
    if (ahead_at_ < ahead_.size()) {
        *got = std::min(n, ahead_.size() - ahead_at_);
        std::memcpy(buf, ahead_.data() + ahead_at_, *got);
        ahead_at_ += *got;
        return true;
    }
    if (ended_ || n == 0)
        return true;
    errno = 0;
    if (!sys_read(handle_, on_disk_ ? pos_ : -1, buf, n, got))
        return failed("read", errno);
    if (on_disk_)
        pos_ += static_cast<std::int64_t>(*got);
    if (ctrl_z_ends_) {
        // A console's text mode ends the input at Ctrl-Z, as the C runtime
        // reads it.
        const auto *p = static_cast<const char *>(buf);
        if (const void *z = std::memchr(p, 0x1a, *got)) {
            *got = static_cast<std::size_t>(static_cast<const char *>(z) - p);
            ended_ = true;
        }
    }
    return true;
}

bool File::read(void *buf, std::size_t n)
{
    if (injected_failure())
        return failed("read", errno);
    auto *p = static_cast<unsigned char *>(buf);
    for (std::size_t done = 0; done < n;) {
        std::size_t got = 0;
        if (!read_once(p + done, n - done, &got))
            return false;
        if (got == 0) {
            // A file on disk is read up to the length it had when it was
            // opened: an end before it means that it shrank meanwhile.
            if (on_disk_ && !first_op_)
                first_changed_ = true;
            return failed("read", EIO);
        }
        done += got;
    }
    return true;
}

bool File::read_some(void *buf, std::size_t n, std::size_t *got)
{
    *got = 0;
    if (injected_failure())
        return failed("read", errno);
    return read_once(buf, n, got);
}

LineRead File::read_line(std::string *line, std::size_t max)
{
    line->clear();
    if (injected_failure()) {
        failed("read", errno);
        return LineRead::error;
    }
    bool got_any = false, too_long = false, no_memory = false;
    char chunk[65536];
    for (;;) {
        if (ahead_at_ == ahead_.size()) {
            std::size_t got = 0;
            if (!read_once(chunk, sizeof chunk, &got))
                return LineRead::error;
            if (got == 0)
                break;
            ahead_.assign(chunk, got);
            ahead_at_ = 0;
        }
        got_any = true;
        const char *at = ahead_.data() + ahead_at_;
        const std::size_t left = ahead_.size() - ahead_at_;
        const auto *nl = static_cast<const char *>(std::memchr(at, '\n', left));
        const std::size_t take = nl ? static_cast<std::size_t>(nl - at) : left;
        ahead_at_ += take + (nl ? 1 : 0);
        if (!too_long && !no_memory) {
            if (line->size() + take > max) {
                too_long = true;
                std::string().swap(*line);
            } else {
                try {
                    line->append(at, take);
                } catch (const std::bad_alloc &) {
                    no_memory = true;
                    std::string().swap(*line);
                }
            }
        }
        if (nl)
            return too_long ? LineRead::too_long : no_memory ? LineRead::no_memory : LineRead::line;
    }
    if (too_long)
        return LineRead::too_long;
    if (no_memory)
        return LineRead::no_memory;
    return got_any ? LineRead::last : LineRead::end;
}

bool File::write(const void *buf, std::size_t n)
{
    const auto *p = static_cast<const unsigned char *>(buf);
    if (injected_failure()) {
        // A short write: the first half lands.
        const int error = errno;
        std::size_t put = 0;
        if (n > 1 && sys_write(handle_, on_disk_ ? pos_ : -1, p, n / 2, &put) && on_disk_) {
            pos_ += static_cast<std::int64_t>(put);
            length_ = std::max(length_, pos_);
        }
        return failed("write", error);
    }
    for (std::size_t done = 0; done < n;) {
        std::size_t put = 0;
        errno = 0;
        if (!sys_write(handle_, on_disk_ ? pos_ : -1, p + done, n - done, &put))
            return failed("write", errno);
        if (put == 0)
            return failed("write", ENOSPC);
        done += put;
        if (on_disk_) {
            pos_ += static_cast<std::int64_t>(put);
            length_ = std::max(length_, pos_);
        }
    }
    return true;
}

bool File::write_zeros(std::int64_t n)
{
    static const unsigned char zeros[65536] = {};
    while (n > 0) {
        const std::size_t step = n < 65536 ? static_cast<std::size_t>(n) : sizeof zeros;
        if (!write(zeros, step))
            return false;
        n -= static_cast<std::int64_t>(step);
    }
    return true;
}

bool File::seek(std::int64_t pos)
{
    if (injected_failure())
        return failed("seek", errno);
    if (!on_disk_ || pos < 0)
        return failed("seek", on_disk_ ? EINVAL : ESPIPE);
    pos_ = pos;
    ahead_.clear();
    ahead_at_ = 0;
    return true;
}

bool File::length(std::int64_t *n)
{
    if (injected_failure())
        return failed("size", errno);
    if (!on_disk_)
        return failed("size", ESPIPE);
    *n = length_;
    return true;
}

bool File::learn_length()
{
    if (injected_failure())
        return failed("size", errno);
    errno = 0;
    return (on_disk_ && sys_length(handle_, &length_)) || failed("size", on_disk_ ? errno : ESPIPE);
}

bool File::cut(std::int64_t n)
{
    if (injected_failure())
        return failed("cut", errno);
    if (n < 0 || !on_disk_)
        return failed("cut", on_disk_ ? EINVAL : ESPIPE);
    errno = 0;
    if (!sys_truncate(handle_, n))
        return failed("cut", errno);
    length_ = n;
    return true;
}

bool File::id(FileId *id)
{
    if (injected_failure())
        return failed("id", errno);
    if (!id_known_) {
        errno = 0;
        if (!on_disk_ || !sys_id(handle_, &id_))
            return failed("id", on_disk_ ? errno : ESPIPE);
        id_known_ = true;
    }
    *id = id_;
    return true;
}

bool File::narrow_mode(int allowed)
{
    if (mode_ < 0 || allowed < 0 || (mode_ & ~allowed) == 0)
        return true;
    // Not among the failures that finish() reports: the caller decides what
    // a file it may not change the bits of means.
    errno = 0;
    if (injected_failure() || !sys_chmod(handle_, mode_ & allowed)) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    mode_ &= allowed;
    return true;
}

bool File::close()
{
    const bool fail = injected_failure();
    const int injected = errno;
    const std::intptr_t h = handle_;
    handle_ = no_handle;
    errno = 0;
    if (owned_ && h != no_handle && !sys_close(h))
        return failed("close", errno);
    return !fail || failed("close", injected);
}

Report File::first_failure(const std::string &name) const
{
    if (first_changed_)
        return report(Code::file_changed, name);
    return first_op_ ? failure(first_op_, name, first_error_) : Report{};
}

Report File::finish(const std::string &name)
{
    close();
    return first_failure(name);
}

Result<File> open_file(const std::string &path, const char *mode, Links links)
{
    return held_retried("open", path, [&] { return sys_open(path, mode, links); });
}

Result<File> create_file(const std::string &path, int mode)
{
    return held_retried("open", path, [&] { return sys_create(path, mode); });
}

Result<File> open_stream(const std::string &path, const char *mode)
{
    return once("open", path, [&] { return sys_open_stream(path, mode); });
}

Result<PathKind> path_kind(const std::string &path)
{
    return once("id", path, [&] { return sys_path_kind(path); });
}

Report remove_file(const std::string &path)
{
    return held_retried("remove", path, [&] { return sys_remove(path); });
}

Report rename_file(const std::string &from, const std::string &to, bool replace)
{
    return held_retried("rename", to, [&] { return sys_rename(from, to, replace); });
}

Result<FileId> file_id(const std::string &path)
{
    return once("id", path, [&] { return sys_file_id(path); });
}

bool no_such_file(int error)
{
    return error == ENOENT;
}

bool missing(const Report &r)
{
    return r.code == Code::file_failed && no_such_file(r.error);
}


Lock::Lock(Lock &&o) noexcept : file_(std::move(o.file_)), held_(o.held_)
{
    o.held_ = false;
}

Lock &Lock::operator=(Lock &&o) noexcept
{
    if (this != &o) {
        if (held_)
            unlock();
        file_ = std::move(o.file_);
        held_ = o.held_;
        o.held_ = false;
    }
    return *this;
}

Lock::~Lock()
{
    if (held_)
        unlock();
}

void file_lock_wait(std::int64_t milliseconds)
{
    lock_wait_ms = milliseconds;
}

Result<Lock> lock_file(const std::string &path, LockKind kind, int mode)
{
    Result<Lock> l;
    Result<File> f = held_retried("open", path, [&] { return Lock::open_for_lock(path, kind, mode); });
    if (!f) {
        l.report = std::move(f.report);
        return l;
    }
    l.value.file_ = std::move(f.value);
    // Waits that grow from 1 ms to 20 ms: a note's run takes a few ms, and a
    // waiting run should follow soon after the holder lets go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        if (l.value.try_lock(kind)) {
            l.value.held_ = true;
            // What the file holds now, with the lock: another holder may have
            // written or cut it while this one waited.
            if (!l.value.file_.learn_length()) {
                l.report = l.value.file_.first_failure(path);
                l.value = Lock();
            }
            return l;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    l.value = Lock();
    l.report = report(Code::output_busy, path);
    return l;
}
