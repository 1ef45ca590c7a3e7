// The journal of a run's commit, kept in the output's lock file
// (<outfile>.lock), which the run holds locked. A run writes it whole there,
// from the file's start, before it changes either file of its output, and
// cuts the lock file back to nothing once both are written: it holds what the
// run is about to overwrite (the data file's tail from the note's position
// on, the header file as it was) and where the run's bytes go. Cutting it is
// the commit: a run that ends with 0 has cut it, and a run that finds one
// undoes the run that left it, which was stopped halfway or could not undo
// its own changes. So a run that ended with -1, or did not end, never has its
// note in the output. Between runs the lock file is empty; no file is made,
// renamed or removed by a commit.
//
// Earlier versions kept the journal in a file of its own, <outfile>.jnl: one
// left behind is still undone, and never made again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "messages.h"
#include "wave/file.h"
#include "wave/header.h"

// Offsets of the journal's fields, every number a little-endian 32-bit value.
// After the fixed part come the old header file's header_length bytes, then
// the data file's bytes from write_at to data_length, then a checksum (FNV-1a)
// of everything before it.
namespace jnl_off {
inline constexpr std::size_t magic = 0;         // "SJNL"
inline constexpr std::size_t length = 4;        // the journal's length in bytes
inline constexpr std::size_t flags = 8;         // 1: data file created, 2: header file existed
inline constexpr std::size_t data_length = 12;
inline constexpr std::size_t write_at = 16;
inline constexpr std::size_t data_end = 20;
inline constexpr std::size_t header_length = 24;
inline constexpr std::size_t header_new = 28;   // the new header, 44 bytes
inline constexpr std::size_t fixed_bytes = header_new + header_bytes;
} // namespace jnl_off

struct Journal {
    bool data_created = false;       // the data file did not exist before the run
    bool header_existed = false;     // the header file existed before the run
    std::int32_t data_length = 0;    // the data file's length before the run
    std::int32_t write_at = 0;       // where the run's bytes begin in it
    std::int32_t data_end = 0;       // its length once they are all in
    std::int32_t header_length = 0;  // the header file's length before the run
    unsigned char header_new[header_bytes] = {};
    const unsigned char *header_old = nullptr; // its header_length bytes
    const unsigned char *undo = nullptr;       // data_length - write_at bytes from write_at
};

// The journal's bytes, whole and checksummed, into *bytes; refuses
// (journal_large, naming where it would go) a journal of 2 GiB or more, which
// no later run could read back.
Report encode_journal(const Journal &j, Block *bytes, const std::string &where);

// Puts the header file, or the data file, back as it was before the run;
// the file operation that failed, and why, if one does.
Report undo_header(const std::string &name, const Journal &j);
Report undo_data(const std::string &name, const Journal &j);

// The files a recovery looks at and puts back.
struct JournalPlaces {
    std::string lock;   // the lock file, where a journal is kept
    std::string legacy; // <outfile>.jnl, where earlier versions kept it
    std::string header, data;
};

// Deals with a journal left by an earlier run on this output, which was
// killed or could not put back what it changed, in the lock file (read and
// cut through lock, which the caller holds, so no live run is writing it) or
// at <outfile>.jnl: its run is undone and the journal cleared. A journal that
// does not fit the output as it now stands (the files were replaced since) is
// cleared, with a notice. A journal of ours cut short (its run was killed
// while writing it, before it changed anything) is cleared. Anything else in
// the lock file, or at <outfile>.jnl, is not ours and never touched: refused
// (journal_foreign). A failed file operation is refused; the journal then
// stays.
Report recover_output(File &lock, const JournalPlaces &at, Report *notice);

// Whether bytes hold a journal: a whole one, a journal of ours cut short, or
// neither (none for no bytes at all).
enum class JournalFound { none, whole, cut_short, foreign };
JournalFound find_journal(std::span<const unsigned char> bytes);

// Sets the length field and the checksum of a journal's bytes (at least the
// fixed part and the checksum) so that they match its contents.
void seal_journal(std::span<unsigned char> bytes);
