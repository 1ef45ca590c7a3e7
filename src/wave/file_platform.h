// What the file layer's platform files give its shared part (file.cpp), and
// what the shared part gives them: the fault seam and the retries of an
// operation refused by a file held for a moment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wave/file.h"

// Counts one operation on this thread; true (with errno set to the error the
// tests chose) when this one is to fail.
bool injected_failure();

// The platform's calls on an open handle; false with errno set when they
// fail. A read or write at pos < 0 goes where the stream is (a pipe, a
// terminal); *got is 0 at the end.
bool sys_read(std::intptr_t h, std::int64_t pos, void *buf, std::size_t n, std::size_t *got);
bool sys_write(std::intptr_t h, std::int64_t pos, const void *buf, std::size_t n, std::size_t *put);
bool sys_truncate(std::intptr_t h, std::int64_t n);
bool sys_close(std::intptr_t h);
bool sys_length(std::intptr_t h, std::int64_t *n);
bool sys_chmod(std::intptr_t h, int mode);
// The identity of an open file on disk, for a file opened without it.
bool sys_id(std::intptr_t h, FileId *id);

// A character of a name as the file system compares it: on Windows a
// backslash is a slash and letters have one case.
char sys_name_char(char c);

// This process's id, for names that no other writer picks.
std::uint64_t sys_process_id();

// Whether the call that just failed was refused because another program
// holds the file for a moment (see hold_tries); set by the platform's calls
// that are tried again, and by the tests' holds.
bool refused_by_holder();
void set_refused_by_holder(bool held);

// The tests' hold on the operation going on (file_hold_at): true, with errno
// EACCES, on the attempts that it refuses.
bool injected_hold();

// Tries an attempt (returning a Result or a Report) again while it is
// refused by a file held for a moment, up to hold_tries times in all, after
// growing pauses.
void hold_pause(int attempt);

inline bool refused(const Report &r)
{
    return static_cast<bool>(r);
}

template <class T>
bool refused(const Result<T> &r)
{
    return !r;
}

template <class Attempt>
auto retried(Attempt attempt) -> decltype(attempt())
{
    for (int k = 1;; ++k) {
        set_refused_by_holder(false);
        auto r = attempt();
        if (!refused(r) || k == hold_tries || !refused_by_holder())
            return r;
        hold_pause(k);
    }
}
