// What the file layer's platform files give its shared part (file.cpp), and
// what the shared part gives them: the fault seam and the retries of an
// operation refused by a file held for a moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// The platform's operations on names, as file.h describes open_file,
// create_file, open_stream, path_kind, remove_file, rename_file and file_id,
// each without the fault seam and the retries, which file.cpp puts around
// them once. A call refused by a file held for a moment says so (set_held).
Result<File> sys_open(const std::string &path, const char *mode, Links links);
Result<File> sys_create(const std::string &path, int mode);
Result<File> sys_open_stream(const std::string &path, const char *mode);
Result<PathKind> sys_path_kind(const std::string &path);
Report sys_remove(const std::string &path);
Report sys_rename(const std::string &from, const std::string &to, bool replace);
Result<FileId> sys_file_id(const std::string &path);

// A failed open of path, for the system's error number (EIO for none).
Report not_opened(const std::string &path, int error);

// Whether the call that just failed was refused because another program
// holds the file: surely (a sharing violation, a lock, a pending delete), or
// maybe (access denied, which a file being deleted gives too). Either is
// tried again; a refusal that outlasts the tries is reported as the file in
// use only when it was surely one.
enum class Held { no, maybe, surely };
void set_held(Held held);
