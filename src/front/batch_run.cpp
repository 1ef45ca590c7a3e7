#include "front/batch_run.h"

#include "core/print.h"
#include "core/run.h"

namespace {

// A line that cannot be run: its message on standard error, after whatever
// the runs before it printed.
void refuse_line(const NoteLine &line, Progress *progress, const Sink &out, const Report &why)
{
    out.flush();
    clear_progress(progress);
    print_report(progress->err, why, batch_line_prefix(line.number).c_str());
}

// Runs one line of the input, as read, through the same guard as the C API's.
void run_line(const NoteLine &line, Batch *batch, Progress *progress, const Sink &out, Tally *tally)
{
    if (line.blank())
        return;
    // A line that splits into words is shown by its run, or by why it cannot
    // be run, with the bar gone; one that was not read whole, by its message.
    const bool split = line.refused == Code::ok || line.refused == Code::line_open_quote ||
                       line.refused == Code::line_open_escape;
    if (progress->erase && split)
        clear_progress(progress);
    Report why = report(line.refused);
    if (!why)
        why = batch->outputs.prepare_for(line, batch->err);
    if (why) {
        refuse_line(line, progress, out, why);
        tally->add_refused(line.number, why);
        return;
    }
    const std::vector<const char *> argv = argv_of(line.words);
    RunFacts facts;
    // --rate stands for the environment's samples, as a record's rate does.
    const RunRate rate = batch->args.rate > 0 ? RunRate{false, batch->args.rate} : RunRate{};
    const int status = run_guarded(static_cast<int>(argv.size()), argv.data(), out, &facts, rate);
    tally->add_run(line.number, status, facts, line.words);
}

} // namespace

bool run_lines(File &in, Batch *batch, Progress *progress, const Sink &out, Tally *tally,
               view::PhraseReader *kept)
{
    NotesReader reader(in, batch->args.quoting);
    for (NoteLine line; reader.next(&line);) {
        if (batch->guards && (batch->refused = batch->guards->check_line(line)))
            return true;
        run_line(line, batch, progress, out, tally);
        if (progress->shown) {
            if (progress->erase)
                out.flush();
            show_progress(progress, line.number);
        }
        if (kept)
            kept->add(line);
    }
    return !reader.failed();
}

Report guard_targets(const BatchArgs &args, const char *name, bool again, TargetGuards *guards)
{
    if (args.view)
        if (Report r = guards->add(args.view, Code::picture_is_input))
            return r;
    if (args.join_to) {
        if (Report r = guards->add(args.join_to, Code::join_is_input))
            return r;
    } else if (args.join) {
        guards->join_each_output();
    }
    return again && !guards->empty() ? guards->check_notes_file(name, args.quoting) : Report{};
}
