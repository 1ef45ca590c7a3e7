// A phrase read for its picture: the notes file's lines, each planned as its
// run plans it (plan_numbers) and placed where the runs placed it (Placer),
// and the output that the lines name read in blocks. Reads the lines one at a
// time and keeps a bounded number of bytes a note, and a count and the first
// few of the lines that changed nothing, so that memory stays bounded
// however many lines there are.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/guard.h"
#include "core/notes.h"
#include "messages.h"
#include "view/place.h"
#include "view/svg.h"
#include "wave/header.h"
#include "wave/output.h"

namespace view {

// What a note keeps of its text: its line, its source's name and a word that
// reads otherwise than written, each cut (with "…") at this many characters.
inline constexpr std::size_t kept_characters = 200;

// What the picture shows, read from the notes, the sources and the output, or
// why there is none.
struct PhraseRead {
    Report error;
    std::string svg_path; // <outfile>.svg
    Picture picture;
    Output held;   // the output's lock, when it was read under it
    Report notice; // what taking the lock said (a journal that no longer fitted, cleared)
};

// A note's facts for its findings, as its run saw them: its words as the
// parameter reader took them (argv as the run has it), its plan, volumes and
// the source's values at its points.
NoteFacts note_facts(const char *const *argv, const ArgsSeen &seen, const NotePlan &plan, const Volumes &volumes,
                     const std::array<double, pt::count> &source_at, bool rest, std::int32_t source_rate,
                     std::int32_t output_rate);

// Reads a phrase line by line. Lines with fewer words than a run's six
// parameters change nothing; every other line must name the same outfile,
// spelled the same way.
class PhraseReader {
public:
    // notes_name: what the messages call the notes ("-" for standard input).
    // wait_for_header: the lines come as their runs make the output, so a
    // header file not there yet may come with a later line; the lines that
    // name the outfile wait for it. Otherwise the header file is read once.
    explicit PhraseReader(std::string notes_name, bool wait_for_header = false);

    // Takes the next line (a blank one is skipped). False once the phrase
    // cannot be drawn (the lines name two outfiles): finish() says why.
    bool add(const NoteLine &l);

    // The outfile that the lines name, "" while none has.
    const std::string &outfile() const { return outfile_; }

    // Reads the output (its header file, then its data file in blocks) and
    // finds what the notes tell. Call once, after the last line. lock: read
    // under the output's lock, as a join reads it (settle_to_read), which the
    // result then holds.
    PhraseRead finish(bool lock = false);

private:
    void plan(const NoteLine &l);
    void refuse(LineView v);
    bool header_known();

    std::string notes_name_;
    bool wait_for_header_ = false;
    Report error_;
    std::string outfile_;
    Report header_error_;
    std::optional<OutputHeader> header_;
    std::vector<NoteLine> waiting_; // lines that name the outfile, while its header cannot be read
    Placer placer_;
    Picture p_;
};

// Reads the notes file at notes_path line by line into *reader, calling
// each (when given) with every line once the reader has it; why the file
// cannot be read.
Report read_notes(const std::string &notes_path, Quoting quoting, PhraseReader *reader,
                  const std::function<void(const NoteLine &)> &each = {});

// The phrase of a notes file, read whole: read_notes, then finish().
PhraseRead read_phrase(const std::string &notes_path, Quoting quoting = native_quoting);

// The findings of a drawn phrase as a program reads them: a header line, then
// one line each, tab-separated (line, note, source, what, from and to in
// seconds, detail); or one JSON object a line.
enum class FindingsFormat { tsv, json };
std::string findings_text(const Picture &p, FindingsFormat format);

} // namespace view
