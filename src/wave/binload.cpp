/*
 * Loads a file whole and sorts the outcome: bytes are used, an empty, too-large or missing file is
 * absent, and any other failure is returned as the report.
 */
#include "wave/binload.h"

Result<Loaded> binload(const std::string &path)
{
    Result<Loaded> l;
    Result<Block> w = read_whole_file(path);
    if (w && w.value.size > 0) {
        l.value.block = std::move(w.value);
        return l;
    }
    // The read worked but gave zero bytes.
    if (w) {
        l.value.absent = true;
        l.value.notice = report(Code::file_empty);
    } else if (w.report.code == Code::file_too_large) {
        l.value.absent = true;
        l.value.notice = report(Code::file_too_large);
    } else if (missing(w.report)) {
        l.value.absent = true;
    } else {
        l.report = std::move(w.report);
    }
    return l;
}
