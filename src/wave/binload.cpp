#include "wave/binload.h"

Report counts_as_missing(std::int64_t length)
{
    if (length == 0)
        return report(Code::file_empty);
    return length > max_file_bytes ? report(Code::file_too_large) : Report{};
}

Result<Loaded> binload(const std::string &path)
{
    Result<Loaded> l;
    Result<Block> w = read_whole_file(path);
    // read_whole_file refuses a file too large before it reads a byte.
    const std::int64_t length = w ? static_cast<std::int64_t>(w.value.size)
                                  : w.report.code == Code::file_too_large ? max_file_bytes + 1 : -1;
    if (w || length > max_file_bytes) {
        l.value.notice = counts_as_missing(length);
        l.value.absent = static_cast<bool>(l.value.notice);
        if (!l.value.absent)
            l.value.block = std::move(w.value);
    } else if (missing(w.report)) {
        l.value.absent = true;
    } else {
        l.report = std::move(w.report);
    }
    return l;
}
