// The library's C entry points: thin wrappers around the run and the join, so
// that no C++ exception ever reaches a C caller.
#include "segmix/segmix.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/join_output.h"
#include "core/print.h"
#include "core/run.h"
#include "wave/join.h"
#include "version.h"
#include "view/findings.h"
#include "view/phrase.h"

namespace {

// The caller's message function behind a Sink.
struct Messages {
    segmix_message_fn fn;
    void *context;
};

void hand_line(void *context, const char *line, std::size_t)
{
    // Only reached through a Sink built by caller_sink, which never wraps a null fn, so fn can be
    // called without a check; the length argument is dropped because the caller's function gets
    // the NUL-terminated line.
    const auto *m = static_cast<const Messages *>(context);
    m->fn(m->context, line);
}

// Lines to the caller's function (names in UTF-8), or nowhere.
Sink caller_sink(Messages *m)
{
    // A default Sink drops every line. The Sink holds a pointer to m, so m must stay alive for as
    // long as the Sink is used; every caller here keeps it as a local that lasts through the run.
    return m->fn ? Sink{hand_line, m, nullptr} : Sink{};
}

void fill_result(segmix_result *result, int status, const RunFacts &facts)
{
    // Copies the run's facts into the C record; silent is narrowed to exactly 1 or 0.
    result->status = status;
    result->silent = facts.silent ? 1 : 0;
    result->source_rate = facts.source_rate;
    result->output_rate = facts.output_rate;
    result->clipped_samples = facts.clipped;
}

// text copied into field, NUL-terminated; cut before a character that does
// not fit whole, where it is longer.
template <std::size_t N>
void copy_text(char (&field)[N], const std::string &text)
{
    // Leaves room for the NUL. When the text is cut, n steps back over UTF-8 continuation bytes
    // (10xxxxxx) so that the copy ends before a lead byte. Example: N is 32 and a 3-byte character
    // starts at byte 30: n is 31, a continuation byte, so it becomes 30, and 30 bytes are copied
    // before the NUL.
    std::size_t n = std::min(text.size(), N - 1);
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void fill_outcome(segmix_outcome *o, int status, const RunFacts &facts) noexcept
{
    fill_result(&o->result, status, facts);
    // The code is filled before anything that allocates, so it is set even when the line below
    // cannot be built.
    copy_text(o->code, name_of(facts.refusal.code));
    o->message[0] = '\0';
    try {
        std::string line = report_text(facts.refusal);
        // The outcome holds the line without its line end.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        copy_text(o->message, line);
    } catch (...) {
        // No memory for the line: the code says what it was.
    }
}

// A record that the library cannot read, named by its field and value:
// refused before anything is done.
int refuse_record(const Sink &out, RunFacts *facts, const char *field, const std::string &value)
{
    // Reports bad_record with the field and its value as the detail, prints it, and touches
    // nothing else.
    facts->refusal = report(Code::bad_record);
    facts->refusal.other = std::string(field) + " " + value;
    print_report(out, facts->refusal);
    return -1;
}

// A run whose lines go to the caller's function, its outcome filled (when the
// caller's outcome is one this library knows).
template <class Runner>
int reported(segmix_message_fn message, void *context, segmix_outcome *outcome, Runner run) noexcept
{
    Messages m{message, context};
    const Sink out = caller_sink(&m);
    RunFacts facts;
    // An outcome whose size differs has a layout this library cannot know, so it is never written,
    // and the run is refused in its place.
    const bool known = !outcome || outcome->size == sizeof(segmix_outcome);
    // Starts at -1 so that an exception thrown inside the run still returns a refusal.
    int status = -1;
    try {
        status = known ? run(out, &facts)
                       : refuse_record(out, &facts, "segmix_outcome.size", std::to_string(outcome->size));
    } catch (...) {
        // A failed allocation for a line: the run has ended.
    }
    // Filled after an exception too, with whatever facts the run had gathered by then.
    if (outcome && known)
        fill_outcome(outcome, status, facts);
    return status;
}

// The record's numbers, each by the parameter it is.
NoteValues values_of(const segmix_note &n)
{
    static constexpr struct {
        int k;
        double segmix_note::*field;
    } fields[] = {{arg::offset, &segmix_note::offset}, {arg::p1, &segmix_note::p1}, {arg::p2, &segmix_note::p2},
                  {arg::p3, &segmix_note::p3},         {arg::v1, &segmix_note::v1}, {arg::v2, &segmix_note::v2},
                  {arg::v3, &segmix_note::v3},         {arg::v4, &segmix_note::v4}, {arg::ovr, &segmix_note::ovr},
                  {arg::p4, &segmix_note::p4},         {arg::p5, &segmix_note::p5}, {arg::v5, &segmix_note::v5}};
    NoteValues v;
    // argc counts the program's name, so for example params 11 gives argc 12, the long form.
    v.argc = n.params + 1;
    v.outfile = n.outfile;
    v.infile = n.infile;
    // In tempo form the length comes from the header's formula. For example, 960 ticks at 120
    // beats per minute with adjust 0 gives (60000 / 120) * 960 / 480 = 1000 ms.
    v.numbers.set(arg::length, n.tempo_form ? tempo_ms(n.ticks, n.tempo, n.adjust) : n.length);
    for (const auto &f : fields)
        v.numbers.set(f.k, n.*f.field);
    // The rate is taken from the record and never from the environment.
    v.rate = {false, n.rate};
    return v;
}

} // namespace

int segmix_run(int argc, const char *const *argv)
{
    return run_guarded(argc, argv, stream_sink(stdout));
}

int segmix_run_ex(int argc, const char *const *argv, segmix_result *result)
{
    RunFacts facts;
    // facts is filled on a refusal as well, so result describes how far the run got.
    const int status = run_guarded(argc, argv, stream_sink(stdout), &facts);
    if (result)
        fill_result(result, status, facts);
    return status;
}

int segmix_run_note(const char *outfile, const char *infile, const char *offset,
                    const char *length, const char *p1, const char *p2, const char *p3,
                    const char *v1, const char *v2, const char *v3, const char *v4,
                    const char *ovr, const char *p4, const char *p5, const char *v5)
{
    return run_note(outfile, infile, offset, length, p1, p2, p3, v1, v2, v3, v4, ovr, p4, p5, v5);
}

int segmix_render(const segmix_note *note, segmix_message_fn message, void *context,
                  segmix_outcome *outcome)
{
    // The checks run in order and the first bad field is the one named; run_values is reached only
    // when all of them pass.
    return reported(message, context, outcome, [&](const Sink &out, RunFacts *facts) {
        if (!note)
            return refuse_record(out, facts, "segmix_note", "null");
        if (note->size != sizeof(segmix_note))
            return refuse_record(out, facts, "segmix_note.size", std::to_string(note->size));
        if (note->params < short_form_params || note->params > max_params)
            return refuse_record(out, facts, "segmix_note.params", std::to_string(note->params));
        if (!note->outfile)
            return refuse_record(out, facts, "segmix_note.outfile", "null");
        if (!note->infile)
            return refuse_record(out, facts, "segmix_note.infile", "null");
        if (note->tempo_form != 0 && note->tempo_form != 1)
            return refuse_record(out, facts, "segmix_note.tempo_form", std::to_string(note->tempo_form));
        return run_values(values_of(*note), out, facts);
    });
}

int segmix_render_args(int argc, const char *const *argv, int rate, segmix_message_fn message,
                       void *context, segmix_outcome *outcome)
{
    return reported(message, context, outcome, [&](const Sink &out, RunFacts *facts) {
        // The value -1 selects the environment; any other value goes through as the rate itself.
        const RunRate from{rate == SEGMIX_RATE_FROM_ENVIRONMENT, rate};
        return run_guarded(argc, argv, out, facts, from);
    });
}

size_t segmix_printed_line(const char *line, char *bytes, size_t size)
{
    try {
        // A null line is treated as an empty one.
        const std::string printed = printed_line(line ? line : "");
        if (size > 0) {
            // Works as snprintf does. For example, a 10-byte line with size 4 writes 3 bytes and a
            // NUL and returns 10, which tells the caller the line was cut.
            const std::size_t n = std::min(printed.size(), size - 1);
            std::memcpy(bytes, printed.data(), n);
            bytes[n] = '\0';
        }
        return printed.size();
    } catch (...) {
        // No memory for the line: nothing written.
        if (size > 0)
            bytes[0] = '\0';
        return 0;
    }
}

const char *segmix_version(void)
{
    return SEGMIX_VERSION;
}

int segmix_join_output(const char *outfile, const char *wavfile)
{
    // An empty Sink, so nothing is printed.
    return join_output(outfile, wavfile, Sink{});
}

int segmix_join_output_ex(const char *outfile, const char *wavfile, segmix_message_fn message,
                          void *context)
{
    Messages m{message, context};
    return join_output(outfile, wavfile, caller_sink(&m));
}

int segmix_start_output(const char *outfile)
{
    return start_output_afresh(outfile, Sink{});
}

int segmix_start_output_ex(const char *outfile, segmix_message_fn message, void *context,
                           segmix_outcome *outcome)
{
    Messages m{message, context};
    RunFacts facts;
    // With an unknown outcome size nothing is started, and outcome is left unwritten.
    if (outcome && outcome->size != sizeof(segmix_outcome))
        return refuse_record(caller_sink(&m), &facts, "segmix_outcome.size", std::to_string(outcome->size));
    // The refusal is kept in facts so that fill_outcome can report its code and message.
    const int started = start_output_afresh(outfile, caller_sink(&m), &facts.refusal);
    if (outcome)
        fill_outcome(outcome, started, facts);
    return started;
}

int segmix_join(const char *first, const char *second, const char *output)
{
    try {
        // Any exception becomes -1, because none may cross into C.
        return binjoin(first, second, output);
    } catch (...) {
        // A failed allocation for a message's file name: the output could not be written.
        return -1;
    }
}

int segmix_wrong_speed(const segmix_result *result)
{
    // A null result counts as not playing at another speed.
    return result && result->status == 0 &&
                   view::plays_at_another_speed(result->silent != 0, result->source_rate, result->output_rate)
               ? 1
               : 0;
}

int segmix_findings(const char *notes_path, segmix_message_fn record, void *context, segmix_outcome *outcome)
{
    RunFacts facts;
    int found = -1;
    try {
        if (!notes_path) {
            facts.refusal = report(Code::bad_record);
            facts.refusal.other = "notes_path (null)";
        } else if (outcome && outcome->size != sizeof(segmix_outcome)) {
            facts.refusal = report(Code::bad_record);
            facts.refusal.other = "segmix_outcome.size " + std::to_string(outcome->size);
            // Cleared so that the record of unknown size is not written at the end.
            outcome = nullptr;
        } else if (const view::PhraseRead r = view::read_phrase(notes_path); r.error) {
            facts.refusal = r.error;
        } else {
            const std::string text = view::findings_text(r.picture, view::FindingsFormat::json);
            // Each line that ends in '\n' is handed over on its own; any piece after the last
            // newline is not. The findings are counted even when record is null.
            for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
                if (record)
                    record(context, text.substr(at, end - at).c_str());
            // Capped so that the count fits the int return.
            found = static_cast<int>(std::min<std::size_t>(r.picture.findings.size(), INT32_MAX));
        }
    } catch (...) {
        // Any exception is reported as view_memory, and found stays -1 because it is set only
        // after all the lines have been handed over.
        facts.refusal = report(Code::view_memory);
    }
    if (outcome)
        fill_outcome(outcome, found >= 0 ? 0 : -1, facts);
    return found;
}
