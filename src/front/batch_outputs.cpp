/*
 * Tracks each output the batch's lines name, by spelling, in first-appearance order. Under --fresh
 * an output is started anew when it is first seen, and under --join it is joined after the runs.
 * prepare_for runs before each line, and a failed start kept in Named::failed refuses every later
 * line naming that output.
 */
#include "front/batch_outputs.h"

#include "core/guard.h"
#include "core/join_output.h"
#include "core/print.h"
#include "front/batch_summary.h"
#include "front/view.h"
#include "wave/output.h"

namespace {

// Starts an output anew (start_output), unless it is one started already
// under another spelling: the same lock file.
Report start_fresh(Outputs::Named *o, const std::vector<Outputs::Named> &done, std::FILE *err)
{
    const std::string lock = output_names(o->outfile).lock;
    // Another spelling of an output already started has the same lock file identity, so it is
    // marked started without wiping what earlier lines wrote.
    if (const Result<FileId> id = file_id(lock))
        for (const Outputs::Named &d : done)
            if (&d != o && d.started && d.lock == id.value) {
                o->lock = id.value;
                o->started = true;
                return {};
            }
    Report notice;
    Report r = start_output(o->outfile, &notice);
    print_report(err, notice, batch_prefix);
    if (r)
        return r;
    const Result<FileId> id = file_id(lock);
    if (!id)
        return id.report;
    o->lock = id.value;
    o->started = true;
    return {};
}

// segmix-batch's own lines on standard error, each after its name, for what
// reports through a sink (the join).
void put_own_line(void *err, const char *line, std::size_t size)
{
    write_text(static_cast<std::FILE *>(err), std::string(batch_prefix).append(line, size).append(1, '\n'));
}

} // namespace

Report Outputs::prepare_for(const NoteLine &line, std::FILE *err)
{
    if ((!fresh_ && !join_) || !names_outfile(line))
        return {};
    const std::string &outfile = line.words[0];
    // try_emplace adds only an unseen spelling, so repeated lines reuse the stored entry and its
    // report, and the start happens at most once.
    const auto [at, added] = index_.try_emplace(outfile, named_.size());
    if (added) {
        named_.push_back({outfile, line.number, false, {}, {}});
        if (fresh_)
            named_.back().failed = start_fresh(&named_.back(), named_, err);
    }
    return named_[at->second].failed;
}

bool join_outputs(const Outputs &outputs, const char *join_to, std::FILE *err)
{
    const auto &named = outputs.named();
    // One join target cannot take several outputs; the report names the first two and the line
    // naming the second.
    if (join_to && named.size() > 1) {
        Report r = report(Code::batch_join_several, join_to);
        r.first = named[0].outfile;
        r.other = named[1].outfile;
        r.line = named[1].line;
        print_report(err, r, batch_prefix);
        return false;
    }
    const Sink own{put_own_line, err, err};
    bool all = true;
    for (const Outputs::Named &o : named) {
        const bool joined = join_output(o.outfile.c_str(), join_to, own) >= 0;
        if (joined)
            print_report(err, report(Code::batch_joined, join_to ? join_to : o.outfile), batch_prefix);
        all = all && joined;
    }
    return all;
}
