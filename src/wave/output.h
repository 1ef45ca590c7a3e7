// The output of a phrase: the header file (<outfile>.whd, one 44-byte WAVE
// header for everything so far) and the data file (<outfile>.dat, the samples).
//
// A run either commits its whole note or leaves both files as they were. The
// data file is changed first and only from where the note goes (the
// overlapped tail is overwritten in place, the note and any gap written after
// it), the header file last, overwritten in place so that it is never left
// empty. Before either, the run writes a journal into the lock file it holds
// (<outfile>.lock, see journal.h) with what it overwrites. When any file
// operation fails, what the run changed is put back from it; a run that was
// killed, or whose putting back failed, is undone by the next run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "messages.h"
#include "wave/file.h"
#include "wave/header.h"
#include "wave/journal.h"
#include "wave/placement.h"

struct OutputNames {
    std::string outfile, header, data, lock, journal;
};

// <outfile>.whd, <outfile>.dat, <outfile>.lock, and <outfile>.jnl, where
// earlier versions kept a run's journal.
OutputNames output_names(const std::string &outfile);

// An empty name names no file: refused (empty_name), {other} saying what
// it would have named.
Report empty_name(const char *what);

struct Output {
    OutputNames names;
    Lock lock;                   // one writer at a time, from before the journal is looked for
    unsigned char header[header_bytes] = {}; // the header as the commit writes it
    File header_file;            // the header file, read and rewritten through one handle
    Block header_before;         // the header file as it was, to put back on failure
    bool header_loaded = false;  // false: a fresh header, no earlier output
    bool header_existed = false; // the header file existed, loadable or not
    std::int64_t header_length = 0; // its length, loadable or not
    OutputHeader sizes;          // the header's sizes as loaded (a fresh one's: 36, 0)
    File data;                   // the data file, open from placing the note to the commit
    bool data_existed = false;
    std::int64_t data_length = 0; // its length when opened
    Placement placed;            // where the note goes
    Block undo;                  // the data file's bytes from placed.at to its end

    // No earlier output: nothing to mix into, no gap to leave.
    bool fresh() const { return !header_loaded; }
};

// Takes the output's lock and undoes a run that was killed on it, so that the
// output is as the last whole commit left it: names the files, takes the lock
// (<outfile>.lock, a file of its own beside the output that is empty between
// runs; made when missing and left in place), then recovers a journal left by
// an earlier run (recover_output). Waits for a run that holds the lock up to
// the lock wait, and refuses past it (output_busy), when the lock file cannot
// be made (output_folder: the output's folder is missing or cannot be
// written; the lock file itself when it is there and refuses; name_too_long
// when its name passes the file system's limit), or when the journal cannot
// be dealt with. *notice says when a journal that no longer fitted was
// cleared.
Report settle_output(const std::string &outfile, Output *out, Report *notice);

// settle_output for a reader of the output (a join): an output with neither a
// header file nor a journal has nothing to undo and gets no lock file either.
// It takes a shared lock through an existing lock file opened for reading,
// and the writer's lock only where a journal is to be undone. Where there is
// no lock file and none can be made (a folder it may only read), and no
// journal is pending, it reads the output without a lock.
Report settle_to_read(const std::string &outfile, Output *out, Report *notice);

// Starts the output anew: under its lock, with a killed run undone first
// (settle_output), its header and data files removed, so that its next run
// finds a fresh output; the lock is let go on return. A name that is a
// symbolic link is followed as a shell's > follows it: the file the link
// names goes, the link stays, and the next run makes that file again through
// it. A folder (or a device) at either name is refused (not_regular), never
// removed; a file that another program holds is reported so (file_in_use).
// *notice says when a journal that no longer fitted was cleared.
Report start_output(const std::string &outfile, Report *notice);

// Loads the header file, or starts a fresh header in fmt when there is none
// (*notice says why when the file exists but cannot be loaded: it is empty,
// or too large). Refuses a header file that is not a usable output header
// (check_output_header), and a failed file operation. The output is settled
// before this; the header file stays open for the commit.
Report open_output(const FmtRecord &fmt, Output *out, Report *notice);

// Places the note (place_note): opens the data file, and reads what the note
// overwrites (the journal keeps it) and the earlier output that the note
// mixes into, if any, into buf at the placement's mix_into. Changes no file;
// the data file stays open for commit_note.
// overlap_bytes is the plan's, note_bytes the note's own bytes (the buffer
// without its overhang).
Report place_output(Output *out, std::int32_t overlap_bytes, std::int64_t note_bytes,
                    std::span<unsigned char> buf);

// Writes the gap and buf into the data file, then the new sizes into the header
// file. On any failure puts both files back as they were and reports the
// operation and the file.
Report commit_note(Output *out, std::span<const unsigned char> buf);

// What the next run on an output will find pending, as recover_output judges
// it, looked at without the lock and changing nothing: the lock file's
// contents (none, a whole journal to undo, one cut short that changed
// nothing, or what is not a journal), and whether an earlier version's
// journal file is there.
struct PendingJournal {
    JournalFound in_lock = JournalFound::none;
    bool legacy = false;
};
PendingJournal pending_journal(const OutputNames &names);
