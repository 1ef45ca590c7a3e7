// An output joined into one WAVE file, or started anew, as the tools and the
// library do it.
#pragma once

#include "core/sink.h"

// Joins the output outfile (outfile.whd, then outfile.dat) into wavfile, or
// into outfile itself when wavfile is null: takes the output's lock and undoes
// a killed run first (settle_to_read), then join_files. Its lines (a journal
// removed, why the join failed) go to out. Returns the bytes joined (capped at
// INT32_MAX); -1 when wavfile cannot be created or written or is one of the
// output's files, or for want of memory; -2 when the output's files cannot be
// opened or read; -3 when the output cannot be settled (busy past the lock's
// wait, a killed run that cannot be undone).
int join_output(const char *outfile, const char *wavfile, const Sink &out) noexcept;

// Starts the output outfile anew (start_output): under its lock, a killed run
// undone first, its header and data files removed (through a link, the file
// it names), so that its next run finds a fresh output. Its lines (a journal
// removed, why it failed) go to out. Returns 0, or -1 when it failed, leaving
// the files as they were where nothing could be removed.
int start_output_afresh(const char *outfile, const Sink &out, Report *why = nullptr) noexcept;
