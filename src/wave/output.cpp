#include "wave/output.h"

#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "wave/binload.h"
#include "wave/journal.h"

OutputNames output_names(const std::string &outfile)
{
    return {outfile, outfile + ".whd", outfile + ".dat", outfile + ".lock", outfile + ".jnl"};
}

Report empty_name(const char *what)
{
    Report r = report(Code::empty_name);
    r.other = what;
    return r;
}

namespace {

// The lock file could not be opened or made: where the error says that the
// folder is not there or takes no new file, the report names the output,
// whose folder a person must fix; where the lock file is there and refuses,
// it names the lock file; a name past the file system's limit says so.
Report lock_trouble(const OutputNames &names, Report r)
{
    if (r.code == Code::name_invalid)
        return report(Code::name_invalid, names.outfile);
    const int e = r.error;
    if (r.code != Code::file_failed || std::strcmp(r.op, "open") != 0)
        return r;
    if (e == ENAMETOOLONG)
        return report(Code::name_too_long, names.outfile);
    const bool folder = no_such_file(e) || e == ENOTDIR || e == EACCES || e == EPERM || e == EROFS;
    if (!folder || file_id(names.lock))
        return r;
    Report f = report(Code::output_folder, names.outfile);
    f.error = e;
    return f;
}

JournalPlaces places_of(const OutputNames &names)
{
    return {names.lock, names.journal, names.header, names.data};
}

bool exists(const std::string &path)
{
    return static_cast<bool>(file_id(path));
}

} // namespace

Report settle_output(const std::string &outfile, Output *out, Report *notice)
{
    if (outfile.empty())
        return empty_name("the outfile");
    out->names = output_names(outfile);
    Result<Lock> l = lock_file(out->names.lock);
    if (!l) {
        if (l.report.code == Code::output_busy)
            return report(Code::output_busy, outfile);
        return lock_trouble(out->names, std::move(l.report));
    }
    out->lock = std::move(l.value);
    return recover_output(out->lock.file(), places_of(out->names), notice);
}

Report settle_to_read(const std::string &outfile, Output *out, Report *notice)
{
    if (outfile.empty())
        return empty_name("the outfile");
    const OutputNames names = out->names = output_names(outfile);
    Result<Lock> shared = lock_file(names.lock, LockKind::shared);
    if (shared) {
        std::int64_t pending = 0;
        if (!shared.value.file().length(&pending))
            return shared.value.file().first_failure(names.lock);
        if (pending == 0 && !exists(names.journal)) {
            out->lock = std::move(shared.value);
            return {};
        }
        // A journal to undo: that takes the writer's lock.
        shared.value = Lock();
    } else if (!missing(shared.report)) {
        return shared.report.code == Code::output_busy ? report(Code::output_busy, outfile)
                                                       : std::move(shared.report);
    } else if (!exists(names.header) && !exists(names.journal)) {
        // No output yet, or only a data file: nothing to undo, and no lock
        // file is made for a reader.
        return {};
    }
    Report r = settle_output(outfile, out, notice);
    // A folder it may only read, with no lock file and no journal: nothing
    // to undo, and nothing to lock against but runs that cannot run there.
    const bool may_not_write = r.code == Code::output_folder &&
                               (r.error == EACCES || r.error == EPERM || r.error == EROFS);
    if (may_not_write && !shared && !exists(names.journal))
        return {};
    return r;
}

Report start_output(const std::string &outfile, Report *notice)
{
    Output out;
    if (Report r = settle_output(outfile, &out, notice))
        return r;
    for (const std::string *name : {&out.names.header, &out.names.data}) {
        const Result<PathKind> kind = path_kind(*name);
        if (!kind)
            return kind.report;
        if (kind.value == PathKind::other)
            return report(Code::not_regular, *name);
        if (kind.value == PathKind::missing)
            continue;
        if (Report gone = remove_file(final_path(*name)); gone && !missing(gone))
            return gone;
    }
    return {};
}

Report open_output(const FmtRecord &fmt, Output *out, Report *notice)
{
    const std::string &name = out->names.header;
    Result<File> o = open_file(name, "r+b");
    if (!o && !missing(o.report))
        return std::move(o.report);
    out->header_existed = static_cast<bool>(o);
    out->header_file = std::move(o.value);
    File &f = out->header_file;
    if (f && !f.length(&out->header_length))
        return f.first_failure(name);
    // A missing header file, or one that counts as missing: no earlier
    // output, a fresh header.
    if (Report counted = f ? counts_as_missing(out->header_length) : Report{}; !f || counted) {
        *notice = std::move(counted);
        fill_header(out->header, fmt, empty_riff_size, 0);
        out->sizes = {empty_riff_size, 0, 0};
        return {};
    }
    if (!alloc_block(&out->header_before, static_cast<std::size_t>(out->header_length)))
        return report(Code::no_memory_file);
    if (!f.read(out->header_before.data.get(), out->header_before.size))
        return f.first_failure(name);
    if (Report r = check_output_header(out->header_before.bytes(), name, &out->sizes))
        return r;
    std::memcpy(out->header, out->header_before.data.get(), header_bytes);
    out->header_loaded = true;
    return {};
}

Report place_output(Output *out, std::int32_t overlap_bytes, std::int64_t note_bytes,
                    std::span<unsigned char> buf)
{
    const OutputNames &names = out->names;
    Result<File> o = open_file(names.data, "r+b");
    if (!o && !missing(o.report))
        return std::move(o.report);
    out->data_existed = static_cast<bool>(o);
    out->data = std::move(o.value);
    if (out->data && !out->data.length(&out->data_length))
        return out->data.first_failure(names.data);
    Landing in;
    in.fresh = out->fresh();
    in.file_length = out->data_length;
    in.riff_size = out->sizes.riff_size;
    in.data_size = out->sizes.data_size;
    in.overlap_bytes = overlap_bytes;
    in.note_bytes = note_bytes;
    in.buffer_bytes = static_cast<std::int32_t>(buf.size());
    const Placement &p = out->placed = place_note(in);
    if (p.refusal != Code::ok)
        return report(p.refusal, p.refusal == Code::riff_range ? names.header : names.data);
    if (p.at == out->data_length)
        return {};
    // What the note overwrites, from where it goes to the end: the journal
    // keeps it, and the note mixes into its head.
    if (!alloc_block(&out->undo, static_cast<std::size_t>(out->data_length - p.at)))
        return report(Code::no_memory_journal);
    File &f = out->data;
    if (!f.seek(p.at) || !f.read(out->undo.data.get(), out->undo.size))
        return f.first_failure(names.data);
    if (p.mix_bytes > 0)
        std::memcpy(buf.data() + p.mix_into, out->undo.data.get(), static_cast<std::size_t>(p.mix_bytes));
    return {};
}

namespace {

Journal journal_of(const Output &out)
{
    const Placement &p = out.placed;
    Journal j;
    j.data_created = !out.data_existed;
    j.header_existed = out.header_existed;
    j.data_length = static_cast<std::int32_t>(out.data_length);
    j.write_at = static_cast<std::int32_t>(p.at);
    j.data_end = static_cast<std::int32_t>(p.end);
    j.header_length = static_cast<std::int32_t>(out.header_before.size);
    std::memcpy(j.header_new, out.header, header_bytes);
    j.header_old = out.header_before.data.get();
    j.undo = out.undo.data.get();
    return j;
}

// Gives up a commit: puts back the header file (when the run wrote to it) and
// the data file from the journal, then clears the journal. When putting back
// fails the journal stays, and the next run on this output finishes the job.
void abandon(Output &out, const Journal &j, bool header_touched)
{
    out.header_file = File();
    out.data = File();
    if (header_touched && undo_header(out.names.header, j))
        return;
    if (!undo_data(out.names.data, j))
        out.lock.file().cut(0);
}

// The journal into the lock file, from its start. The lock file, which now
// holds a copy of the output's bytes, lets no one read them who may not read
// the data file (as far as its owner lets it be changed).
Report write_journal(Output *out, const Journal &j)
{
    Block bytes;
    File &lock = out->lock.file();
    if (Report r = encode_journal(j, &bytes, out->names.lock))
        return r;
    if (out->data)
        lock.narrow_mode(out->data.mode());
    if (lock.seek(0) && lock.write(bytes.data.get(), bytes.size))
        return {};
    Report r = lock.first_failure(out->names.lock);
    lock.cut(0); // a journal cut short changes nothing, and the next run clears it
    return r;
}

// A file of the output that the run found missing, made for the commit; a
// failure puts back what the commit changed so far.
Report open_for_commit(Output *out, const Journal &j, File *f, const std::string &name, const char *mode)
{
    if (*f)
        return {};
    Result<File> o = open_file(name, mode);
    if (!o) {
        abandon(*out, j, false);
        return std::move(o.report);
    }
    *f = std::move(o.value);
    return {};
}

// The data file's part of the commit: the gap and the note at the placement's
// at, and a cut where the file was longer than what it now holds.
Report write_data(Output *out, const Journal &j, std::span<const unsigned char> note)
{
    const Placement &p = out->placed;
    const std::string &name = out->names.data;
    if (Report r = open_for_commit(out, j, &out->data, name, "w+b"))
        return r;
    File &f = out->data;
    (void)(f.seek(p.at) && f.write_zeros(p.gap) && f.write(note.data(), note.size()) &&
           (out->data_length <= p.end || f.cut(p.end)));
    Report r = f.finish(name);
    if (r)
        abandon(*out, j, false);
    return r;
}

// The header file's part: rewritten in place with the new sizes, so that it is
// never left empty; a longer one keeps only its first 44 bytes.
Report write_header(Output *out, const Journal &j)
{
    const std::string &name = out->names.header;
    if (Report r = open_for_commit(out, j, &out->header_file, name, "wb"))
        return r;
    File &f = out->header_file;
    (void)(f.seek(0) && f.write(out->header, header_bytes) &&
           (out->header_length <= static_cast<std::int64_t>(header_bytes) || f.cut(header_bytes)));
    Report r = f.finish(name);
    if (r)
        abandon(*out, j, true);
    return r;
}

} // namespace

Report commit_note(Output *out, std::span<const unsigned char> buf)
{
    const Placement &p = out->placed;
    put_le32(out->header + off::riff_size, static_cast<std::uint32_t>(p.riff_size));
    put_le32(out->header + off::data_size, static_cast<std::uint32_t>(p.data_size));
    const Journal j = journal_of(*out);
    if (Report r = write_journal(out, j))
        return r;
    if (Report r = write_data(out, j, buf))
        return r;
    if (Report r = write_header(out, j))
        return r;
    // Cutting the journal from the lock file commits the note.
    if (File &lock = out->lock.file(); !lock.cut(0)) {
        Report r = lock.first_failure(out->names.lock);
        abandon(*out, j, true);
        return r;
    }
    out->sizes.riff_size = p.riff_size;
    out->sizes.data_size = p.data_size;
    return {};
}

PendingJournal pending_journal(const OutputNames &names)
{
    PendingJournal p;
    const Result<Block> lock = read_whole_file(names.lock);
    if (lock)
        p.in_lock = find_journal(lock.value.bytes());
    else if (!missing(lock.report))
        // Too large to read whole, or unreadable: whatever it is, the next
        // run must deal with it first.
        p.in_lock = JournalFound::foreign;
    p.legacy = static_cast<bool>(open_file(names.journal, "rb"));
    return p;
}
