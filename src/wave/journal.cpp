#include "wave/journal.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "bytes.h"
#include "wave/file.h"

namespace {

constexpr std::size_t check_bytes = 4;
constexpr std::uint32_t flag_created = 1, flag_existed = 2;
constexpr char magic[] = "SJNL";

// FNV-1a, carried across the pieces of the journal.
constexpr std::uint32_t checksum_start = 2166136261u;
std::uint32_t checksum(std::uint32_t h, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// A file of the output read whole for the recovery: *exists false for a
// missing one, which is no failure here.
Report read_for_recovery(const std::string &name, Block *block, bool *exists)
{
    Result<Block> w = read_whole_file(name);
    *exists = w || !missing(w.report);
    if (w)
        *block = std::move(w.value);
    return missing(w.report) ? Report{} : std::move(w.report);
}

// The data file's length, or that it does not exist.
Report data_state(const std::string &name, bool *exists, std::int64_t *length)
{
    Result<File> o = open_file(name, "rb");
    *exists = static_cast<bool>(o);
    *length = 0;
    if (!o)
        return missing(o.report) ? Report{} : std::move(o.report);
    if (!o.value.length(length))
        return o.value.first_failure(name);
    return {};
}

bool decode(std::span<const unsigned char> raw, Journal *j)
{
    const unsigned char *p = raw.data();
    const std::size_t n = raw.size();
    if (n < jnl_off::fixed_bytes + check_bytes || std::memcmp(p, magic, 4) != 0 ||
        get_le32(p + jnl_off::length) != n ||
        get_le32(p + n - check_bytes) != checksum(checksum_start, p, n - check_bytes))
        return false;
    const std::uint32_t flags = get_le32(p + jnl_off::flags);
    j->data_created = (flags & flag_created) != 0;
    j->header_existed = (flags & flag_existed) != 0;
    j->data_length = get_le32s(p + jnl_off::data_length);
    j->write_at = get_le32s(p + jnl_off::write_at);
    j->data_end = get_le32s(p + jnl_off::data_end);
    j->header_length = get_le32s(p + jnl_off::header_length);
    std::memcpy(j->header_new, p + jnl_off::header_new, header_bytes);
    if (flags > (flag_created | flag_existed) || j->write_at < 0 || j->data_length < j->write_at ||
        j->data_end < j->write_at || j->header_length < 0 || (j->data_created && j->data_length != 0))
        return false;
    const auto kept = static_cast<std::size_t>(j->header_length);
    const auto undo = static_cast<std::size_t>(j->data_length - j->write_at);
    if (n != jnl_off::fixed_bytes + kept + undo + check_bytes)
        return false;
    j->header_old = p + jnl_off::fixed_bytes;
    j->undo = p + jnl_off::fixed_bytes + kept;
    return true;
}

bool same_as_old(const Journal &j, bool exists, const Block &h)
{
    if (!exists)
        return !j.header_existed;
    return j.header_existed && h.size == static_cast<std::size_t>(j.header_length) &&
           std::memcmp(h.data.get(), j.header_old, static_cast<std::size_t>(j.header_length)) == 0;
}

// Whether the files are in a state that the journal's run, or an undo of it,
// can have left: each of the header's first 44 bytes old or new and the rest
// as it was, and the data file's length between its length before and after
// the run.
bool journal_fits_files(const Journal &j, bool header_exists, const Block &h, bool data_exists,
          std::int64_t length)
{
    const auto old_length = static_cast<std::size_t>(j.header_length);
    bool header_ok;
    if (!header_exists) {
        header_ok = !j.header_existed;
    } else if (old_length == 0) {
        // Made anew: what is there is the start of the new header.
        header_ok = h.size <= header_bytes && std::memcmp(h.data.get(), j.header_new, h.size) == 0;
    } else {
        // Rewritten in place, and a longer one cut to 44 bytes.
        header_ok = h.size == old_length || (h.size >= header_bytes && h.size < old_length);
        for (std::size_t i = 0; header_ok && i < h.size; ++i)
            header_ok = h.data[i] == j.header_old[i] || (i < header_bytes && h.data[i] == j.header_new[i]);
    }
    const std::int64_t lo = std::min(j.data_length, j.data_end);
    const std::int64_t hi = std::max(j.data_length, j.data_end);
    const bool data_ok = j.data_created ? !data_exists || length <= hi
                                        : data_exists && length >= lo && length <= hi;
    return header_ok && data_ok;
}

} // namespace

Report encode_journal(const Journal &j, Block *bytes, const std::string &where)
{
    const auto kept = static_cast<std::size_t>(j.header_length);
    const auto undo = static_cast<std::size_t>(j.data_length - j.write_at);
    const std::uint64_t total = jnl_off::fixed_bytes + std::uint64_t{kept} + undo + check_bytes;
    // What the journal holds must be readable whole by the run that undoes it.
    if (total > static_cast<std::uint64_t>(max_file_bytes))
        return report(Code::journal_large, where);
    if (!alloc_block(bytes, static_cast<std::size_t>(total)))
        return report(Code::no_memory_journal);
    unsigned char *p = bytes->data.get();
    std::memcpy(p + jnl_off::magic, magic, 4);
    put_le32(p + jnl_off::flags, (j.data_created ? flag_created : 0) | (j.header_existed ? flag_existed : 0));
    put_le32(p + jnl_off::data_length, static_cast<std::uint32_t>(j.data_length));
    put_le32(p + jnl_off::write_at, static_cast<std::uint32_t>(j.write_at));
    put_le32(p + jnl_off::data_end, static_cast<std::uint32_t>(j.data_end));
    put_le32(p + jnl_off::header_length, static_cast<std::uint32_t>(j.header_length));
    std::memcpy(p + jnl_off::header_new, j.header_new, header_bytes);
    if (kept > 0)
        std::memcpy(p + jnl_off::fixed_bytes, j.header_old, kept);
    if (undo > 0)
        std::memcpy(p + jnl_off::fixed_bytes + kept, j.undo, undo);
    seal_journal(bytes->bytes());
    return {};
}

void seal_journal(std::span<unsigned char> bytes)
{
    const std::size_t n = bytes.size();
    if (n < jnl_off::fixed_bytes + check_bytes)
        return;
    put_le32(bytes.data() + jnl_off::length, static_cast<std::uint32_t>(n));
    put_le32(bytes.data() + n - check_bytes, checksum(checksum_start, bytes.data(), n - check_bytes));
}

// Puts one file back as the journal has it: removes it if the run made it,
// else writes n bytes back at at and cuts it to length.
static bool put_back(const std::string &name, bool made, std::int64_t at,
                     const unsigned char *bytes, std::size_t n, std::int64_t length)
{
    if (made) {
        const Report r = remove_file(name);
        return !r || missing(r);
    }
    Result<File> o = open_file(name, "r+b");
    if (!o)
        return false;
    File &f = o.value;
    (void)(f.seek(at) && f.write(bytes, n) && f.cut(length));
    return !f.finish(name);
}

bool undo_header(const std::string &name, const Journal &j)
{
    return put_back(name, !j.header_existed, 0, j.header_old,
                    static_cast<std::size_t>(j.header_length), j.header_length);
}

bool undo_data(const std::string &name, const Journal &j)
{
    return put_back(name, j.data_created, j.write_at, j.undo,
                    static_cast<std::size_t>(j.data_length - j.write_at), j.data_length);
}

JournalFound find_journal(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return JournalFound::none;
    Journal j;
    if (decode(bytes, &j))
        return JournalFound::whole;
    // Written from the start in one piece, a journal cut short by a kill is
    // the start of one: its magic as far as it goes, and a length past what
    // is there.
    const std::size_t n = bytes.size();
    const bool magic_so_far = std::memcmp(bytes.data(), magic, std::min<std::size_t>(n, 4)) == 0;
    const bool longer = n < jnl_off::length + 4 || get_le32(bytes.data() + jnl_off::length) > n;
    return magic_so_far && longer ? JournalFound::cut_short : JournalFound::foreign;
}

namespace {

// Undoes the run that the journal in raw describes, found at where; clear
// removes the journal once its run is undone, or once it is found not to fit.
Report undo_run(std::span<const unsigned char> raw, const std::string &where, const JournalPlaces &at,
                Report *notice, const std::function<Report()> &clear)
{
    Journal j;
    if (!decode(raw, &j))
        return report(Code::journal_foreign, where);
    Block h;
    bool header_exists = false;
    if (Report r = read_for_recovery(at.header, &h, &header_exists))
        return r;
    bool data_exists = false;
    std::int64_t length = 0;
    if (Report r = data_state(at.data, &data_exists, &length))
        return r;
    if (!journal_fits_files(j, header_exists, h, data_exists, length)) {
        *notice = report(Code::journal_stale, where);
        return clear();
    }
    if (!same_as_old(j, header_exists, h) && !undo_header(at.header, j))
        return failure("undo", at.header);
    if (!undo_data(at.data, j))
        return failure("undo", at.data);
    return clear();
}

} // namespace

Report recover_output(File &lock, const JournalPlaces &at, Report *notice)
{
    const auto clear_lock = [&] {
        return lock.cut(0) ? Report{} : lock.first_failure(at.lock);
    };
    std::int64_t length = 0;
    if (!lock.length(&length))
        return lock.first_failure(at.lock);
    if (length > 0) {
        Block raw;
        if (length > max_file_bytes)
            return report(Code::journal_foreign, at.lock);
        if (!alloc_block(&raw, static_cast<std::size_t>(length)))
            return report(Code::no_memory_file, at.lock);
        if (!lock.seek(0) || !lock.read(raw.data.get(), raw.size))
            return lock.first_failure(at.lock);
        switch (find_journal(raw.bytes())) {
        case JournalFound::none:
            break;
        case JournalFound::cut_short:
            // Killed while it wrote its journal: it had changed nothing.
            if (Report r = clear_lock())
                return r;
            break;
        case JournalFound::foreign:
            return report(Code::journal_foreign, at.lock);
        case JournalFound::whole:
            if (Report r = undo_run(raw.bytes(), at.lock, at, notice, clear_lock))
                return r;
            break;
        }
    }
    // A journal of its own file, left by an earlier version.
    Block raw;
    bool found = false;
    if (Report r = read_for_recovery(at.legacy, &raw, &found); r || !found)
        // A file at the journal's name too large to read whole is none of ours.
        return r.code == Code::file_too_large ? report(Code::journal_foreign, at.legacy) : r;
    // Such a journal got its name only once it was whole, so a file of that
    // name that is not a whole journal (its checksum right) is someone
    // else's: left alone, and the output with it.
    return undo_run(raw.bytes(), at.legacy, at, notice, [&] { return remove_file(at.legacy); });
}
