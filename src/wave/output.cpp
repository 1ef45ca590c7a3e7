#include "wave/output.h"

#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "wave/binload.h"
#include "wave/journal.h"

OutputNames output_names(const std::string &outfile)
{
    return {outfile, outfile + ".whd", outfile + ".dat", outfile + ".jnl", outfile + ".lock"};
}

// A file that the run makes beside the output (its lock, its journal) could
// not be made: where the error says that the folder is not there or takes no
// new file, the report names the output, whose folder a person must fix.
static Report as_folder_trouble(const std::string &outfile, Report r)
{
    const int e = r.error;
    const bool folder = no_such_file(e) || e == ENOTDIR || e == EACCES || e == EPERM || e == EROFS;
    if (r.code == Code::file_failed && std::strcmp(r.op, "open") == 0 && folder) {
        Report f = report(Code::output_folder, outfile);
        f.error = e;
        return f;
    }
    return r;
}

Report settle_output(const std::string &outfile, Output *out, Report *notice)
{
    out->names = output_names(outfile);
    Result<Lock> l = lock_file(out->names.lock);
    if (!l) {
        if (l.report.code == Code::output_busy)
            return report(Code::output_busy, outfile);
        return as_folder_trouble(outfile, std::move(l.report));
    }
    out->lock = std::move(l.value);
    return recover_output(out->names.journal, out->names.header, out->names.data, notice);
}

Report settle_to_read(const std::string &outfile, Output *out, Report *notice)
{
    out->names = output_names(outfile);
    if (!file_id(out->names.header) && !file_id(out->names.journal))
        return {};
    return settle_output(outfile, out, notice);
}

Report open_output(const FmtRecord &fmt, Output *out, Report *notice)
{
    Result<Loaded> l = binload(out->names.header);
    if (!l)
        return std::move(l.report);
    out->header_existed = !l.value.absent || l.value.notice;
    if (l.value.absent) {
        // No earlier output: a fresh header.
        *notice = std::move(l.value.notice);
        fill_header(out->header, fmt, empty_riff_size, 0);
        out->sizes = {empty_riff_size, 0, 0};
        return {};
    }
    out->loaded = std::move(l.value.block);
    if (Report r = check_output_header(out->loaded.bytes(), out->names.header, &out->sizes))
        return r;
    std::memcpy(out->header, out->loaded.data.get(), header_bytes);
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
    // With no data file there is nothing to mix into: the note goes unmixed.
    in.overlap_bytes = !out->data_existed && overlap_bytes > 0 ? 0 : overlap_bytes;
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
        return report(Code::malloc_overlap);
    File &f = out->data;
    if (!f.seek(p.at) || !f.read(out->undo.data.get(), out->undo.size))
        return f.first_failure(names.data);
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
    j.header_length = static_cast<std::int32_t>(out.loaded.size);
    std::memcpy(j.header_new, out.header, header_bytes);
    j.header_old = out.loaded.data.get();
    j.undo = out.undo.data.get();
    return j;
}

// Gives up a commit: puts back the header file (when the run wrote to it) and
// the data file from the journal, then removes the journal. When putting back
// fails the journal stays, and the next run on this output finishes the job.
void abandon(const Output &out, const Journal &j, bool header_touched)
{
    if (header_touched && !undo_header(out.names.header, j))
        return;
    if (undo_data(out.names.data, j))
        remove_file(out.names.journal);
}

// The data file's part of the commit: the gap and the note at the placement's
// at, and a cut where the file was longer than what it now holds.
Report write_data(Output *out, const Journal &j, std::span<const unsigned char> note)
{
    const Placement &p = out->placed;
    const std::string &name = out->names.data;
    if (!out->data) {
        Result<File> o = open_file(name, "w+b");
        if (!o) {
            abandon(*out, j, false);
            return std::move(o.report);
        }
        out->data = std::move(o.value);
    }
    File &f = out->data;
    (void)(f.seek(p.at) && f.write_zeros(p.gap) && f.write(note.data(), note.size()) &&
           (out->data_length <= p.end || f.cut(p.end)) && f.flush());
    Report r = f.finish(name);
    if (r)
        abandon(*out, j, false);
    return r;
}

// The header file's part: rewritten in place with the new sizes, so that it is
// never left empty.
Report write_header(const Output &out, const Journal &j)
{
    const std::string &name = out.names.header;
    Result<File> o = open_file(name, out.header_loaded ? "r+b" : "wb");
    if (!o) {
        abandon(out, j, false);
        return std::move(o.report);
    }
    File &f = o.value;
    // A longer header file keeps only its first 44 bytes, with the new sizes.
    (void)(f.seek(0) && f.write(out.header, header_bytes) &&
           (out.loaded.size <= header_bytes || f.cut(header_bytes)) && f.flush());
    Report r = f.finish(name);
    if (r)
        abandon(out, j, true);
    return r;
}

} // namespace

Report commit_note(Output *out, std::span<const unsigned char> buf)
{
    const Placement &p = out->placed;
    put_le32(out->header + off::riff_size, static_cast<std::uint32_t>(p.riff_size));
    put_le32(out->header + off::data_size, static_cast<std::uint32_t>(p.data_size));
    const Journal j = journal_of(*out);
    if (Report r = write_journal(out->names.journal, j))
        return as_folder_trouble(out->names.outfile, std::move(r));
    if (Report r = write_data(out, j, buf))
        return r;
    if (Report r = write_header(*out, j))
        return r;
    // Removing the journal commits the note.
    if (Report r = remove_file(out->names.journal)) {
        abandon(*out, j, true);
        return r;
    }
    out->sizes.riff_size = p.riff_size;
    out->sizes.data_size = p.data_size;
    return {};
}
