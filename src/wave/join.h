// Joining two files into a third: the header file and the data file of an
// output make one WAVE file.
#pragma once

#include <cstdint>
#include <string>

#include "messages.h"

// Copies first, then second, into output through one 64 KiB buffer; the bytes
// copied, or what failed. Both inputs are opened, and the output checked to be
// neither of them (join_same), before anything is written. The copy goes
// through write_whole: into a scratch file beside the output that takes the
// output's name only once it is whole, so that the name holds the old file or
// the whole new one, however the join ends; through a symbolic link the file
// it leads to is replaced. A device or a pipe (/dev/stdout) is written to
// directly. Failures name an input ("open", "read") or the output ("create",
// "write", "rename").
Result<std::int64_t> join_files(const std::string &first, const std::string &second,
                                const std::string &output);

// Joins the output named so into output, as segjoin does once the output is
// settled: the header file, checked as a run checks it (check_output_header),
// gives its first 44 bytes, and the data file follows, which must hold exactly
// the bytes the header counts (data_short, data_long). A header file longer
// than 44 bytes gives only those. Written as join_files writes.
struct OutputNames;
Result<std::int64_t> join_output_files(const OutputNames &names, const std::string &output);

// Whether a failed join failed on one of its inputs rather than its output.
bool input_failed(const Report &r, const std::string &first, const std::string &second);

// A join's result as the library and the tools return it: the bytes copied
// (capped at INT32_MAX); -2 when it failed on an input (first or second), -1
// on its output.
std::int32_t join_result(const Result<std::int64_t> &r, const std::string &first, const std::string &second);

// The bytes copied (capped at INT32_MAX); -1 when the output cannot be
// created or written (or is one of the inputs); -2 when an input cannot be
// opened or read. The output is changed only on success.
std::int32_t binjoin(const char *first, const char *second, const char *output);
