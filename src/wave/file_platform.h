// What the file layer's platform files give its shared part, and the fault
// seam they all ask first.
#pragma once

#include <cstdint>
#include <cstdio>

#include "wave/file.h"

// Counts one operation on this thread; true (with errno set to the error the
// tests chose) when this one is to fail.
bool injected_failure();

// A stream's operations where the platforms differ, on a stream whose
// buffer is flushed; false with errno set when they fail (stream_id returns
// the error number, 0 when it succeeds).
bool stream_seek(std::FILE *f, std::int64_t pos);
bool stream_length(std::FILE *f, std::int64_t *n);
bool stream_truncate(std::FILE *f, std::int64_t n);
int stream_id(std::FILE *f, FileId *id);
