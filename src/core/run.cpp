#include "core/run.h"

#include <cstdlib>

#include "core/args.h"
#include "core/planned.h"
#include "core/print.h"
#include "messages.h"
#include "render/plan.h"
#include "render/render.h"
#include "wave/header.h"
#include "wave/output.h"
#include "wave/source.h"

namespace {

// Everything one run holds; released however the run ends.
struct Run {
    Sink out;            // where the run's lines go
    FmtRecord format{};  // default_format at this run's rate
    PlannedNote note;    // its parameters, source and plan
    Output output;
    Block buffer;        // the segment buffer
    RunFacts facts;

    // The note mixes into earlier output only when there is earlier output.
    std::int32_t mixed_samples() const { return output.fresh() ? 0 : note.plan.overlap_samples; }
};

// Prints a step's refusal, if it has one, and keeps it for the caller; true
// when the run goes on.
bool goes_on(Run *run, const Report &refusal)
{
    if (!refusal)
        return true;
    print_report(run->out, refusal);
    run->facts.refusal = refusal;
    return false;
}

// The run's sample rate, from the environment or the caller, printed, and the
// run's fresh header format at that rate.
bool set_rate(Run *run, const RunRate &from)
{
    std::int32_t rate = 0;
    if (from.from_environment ? !read_rate(std::getenv("samples"), &rate) : !rate_of(from.rate, &rate))
        return goes_on(run, report(Code::bad_samples));
    Report said = report(Code::run_rate);
    said.count = rate;
    print_report(run->out, said);
    run->format = format_at_rate(rate);
    return true;
}

// The note planned (plan_numbers), with what loading its source said printed
// as it is said: the notice, the source's size, then a refusal.
bool plan_run(Run *run, const NoteValues &note)
{
    PlannedNote &n = run->note;
    plan_numbers(note.argc, note.outfile, note.infile, note.numbers, run->format, &n);
    if (n.args_read) {
        print_report(run->out, n.load.notice);
        if (n.load.sized) {
            Report said = report(Code::run_infile_size);
            said.count = n.load.riff_size;
            print_report(run->out, said);
        }
    }
    if (n.loaded) {
        run->facts.silent = n.load.missing;
        run->facts.source_rate = n.src.sample_rate;
    }
    if (!goes_on(run, n.refusal))
        return false;
    RunFacts &f = run->facts;
    f.planned = true;
    f.plan = n.plan;
    f.volumes = volumes_of(n.args);
    f.source_at = source_at_points(n.src, n.plan);
    return true;
}

// The output: locked for this run alone, a killed run's journal undone,
// then the header file loaded.
bool open_outfile(Run *run)
{
    Output &o = run->output;
    Report notice;
    Report r = settle_output(run->note.args.outfile, &o, &notice);
    print_report(run->out, notice);
    if (!goes_on(run, r))
        return false;
    notice = {};
    r = open_output(run->format, &o, &notice);
    print_report(run->out, notice);
    if (!goes_on(run, r))
        return false;
    run->facts.output_rate = read_header(o.header).sample_rate;
    return true;
}

bool alloc_segment(Run *run)
{
    return alloc_block(&run->buffer, static_cast<std::size_t>(run->note.plan.buffer_bytes)) ||
           goes_on(run, report(Code::no_memory_note));
}

// Where the note goes, with the earlier output it mixes into read back.
bool read_back_overlap(Run *run)
{
    const std::int64_t note_bytes = run->note.plan.buffer_bytes - run->note.plan.overhang_bytes;
    return goes_on(run, place_output(&run->output, run->note.plan.overlap_bytes, note_bytes,
                                     run->buffer.bytes()));
}

// The commit. What the run printed goes out first: a closed standard output
// (SIGPIPE) must never end a run whose note is already in.
bool commit(Run *run)
{
    run->out.flush();
    return goes_on(run, commit_note(&run->output, run->buffer.bytes()));
}

// The run of a note, step by step.
int run_steps(Run *run, const NoteValues &note)
{
    if (!set_rate(run, note.rate) || !plan_run(run, note) ||
        !open_outfile(run) ||
        !alloc_segment(run) || !read_back_overlap(run))
        return -1;
    const Rendered r =
        render_note(run->note.plan, volumes_of(run->note.args), run->note.src, run->mixed_samples(), run->buffer.bytes());
    run->facts.clipped = r.clipped_samples;
    return commit(run) ? 0 : -1;
}

// One note's run, its facts given to the caller however it ends.
int run_note_values(const NoteValues &note, const Sink &out, RunFacts *facts)
{
    Run run;
    run.out = out;
    const int status = run_steps(&run, note);
    if (facts)
        *facts = run.facts;
    return status;
}

} // namespace

int segmix_main(int argc, const char *const *argv, const Sink &out, RunFacts *facts, RunRate rate)
{
    if (argc < min_argc) {
        print_report(out, report(Code::usage));
        if (facts)
            facts->refusal = report(Code::usage);
        return -1;
    }
    NoteValues note;
    note.argc = argc;
    note.outfile = argv[arg::outfile];
    note.infile = argv[arg::infile];
    note.numbers = read_numbers(argc, argv);
    note.rate = rate;
    return run_note_values(note, out, facts);
}

int run_guarded(int argc, const char *const *argv, const Sink &out, RunFacts *facts, RunRate rate) noexcept
{
    try {
        return segmix_main(argc, argv, out, facts, rate);
    } catch (...) {
        return -1;
    }
}

int run_values(const NoteValues &note, const Sink &out, RunFacts *facts) noexcept
{
    try {
        return run_note_values(note, out, facts);
    } catch (...) {
        return -1;
    }
}

static bool empty(const char *s)
{
    return !s || !*s;
}

int run_note_argc(const char *ovr, const char *p4)
{
    if (empty(p4))
        return ovr_argc;
    return empty(ovr) ? long_form_argc : p5_argc;
}

int run_note(const char *outfile, const char *infile, const char *offset, const char *length,
             const char *p1, const char *p2, const char *p3, const char *v1, const char *v2,
             const char *v3, const char *v4, const char *ovr, const char *p4, const char *p5,
             const char *v5) noexcept
{
    const char *argv[p5_argc] = {nullptr, outfile, infile, offset, length, p1, p2, p3,
                                 v1,      v2,      v3,     v4,     ovr ? ovr : "", p4, p5, v5};
    return run_guarded(run_note_argc(ovr, p4), argv, stream_sink(stdout));
}
