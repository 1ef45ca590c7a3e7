// segmix-view: the picture of a phrase. It reads a notes file as segmix-batch
// reads it (core/notes.h), plans every line as its run would
// (read_note_args, load_source, plan_note), places the notes as the runs
// placed them (place_note), and draws the output that the lines name into one
// SVG. It renders nothing and changes no file but the SVG.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/args.h"
#include "core/guard.h"
#include "core/notes.h"
#include "messages.h"
#include "render/plan.h"
#include "view/svg.h"
#include "wave/file.h"

// segmix-view's usage line, as it prints it.
inline constexpr const char *view_usage = text_of(Code::view_usage);

// What the picture shows, read from the notes, the sources and the output, or
// why there is none.
struct PhraseRead {
    Report error;
    std::string svg_path; // <outfile>.svg
    view::Picture picture;
};

// Everything view_phrase draws. Lines with fewer words than a run's six
// parameters are listed as changing nothing; every other line must name the
// same outfile, spelled the same way.
PhraseRead read_phrase(const std::string &notes_path, Quoting quoting = native_quoting);
// The same for notes already read (the lines segmix-batch kept from standard
// input, say; blank ones may be left out); notes_name is what the messages
// call them.
PhraseRead read_phrase_lines(const std::vector<NoteLine> &lines, const std::string &notes_name);

// A note's facts for its findings, as its run saw them: its words as the
// parameter reader took them (argv as the run has it), its plan, volumes and
// the source's values at its points.
view::NoteFacts note_facts(const char *const *argv, const ArgsSeen &seen, const NotePlan &plan,
                           const Volumes &volumes, const std::array<double, pt::count> &source_at,
                           bool rest, std::int32_t source_rate, std::int32_t output_rate);

// What segmix-view is asked for.
struct ViewOptions {
    const char *picture = nullptr; // -o: FILE.svg, or FILE.html for the page; null: <outfile>.svg
    const char *audio = nullptr;   // the joined WAVE the page plays; null: <outfile>
    bool embed_audio = false;      // the page holds the audio itself (a data: URI)
    enum class Findings { none, tsv, json } findings = Findings::none; // printed on out
    bool draw = true;              // write the picture (with findings alone, only when -o is given)
    std::vector<view::Listed> *findings_out = nullptr; // the findings drawn, for a caller
    Quoting quoting = native_quoting; // how the notes' lines split (--quoting)
};

// The findings of a drawn phrase as a program reads them: a header line, then
// one line each, tab-separated (line, note, source, what, from and to in
// seconds, detail); or one JSON object a line.
std::string findings_text(const view::Picture &p, ViewOptions::Findings format);

// Writes the picture of the phrase in notes_path, as o asks, through a scratch
// file (write_whole), so that a picture that was there stays whole until the
// new one is; prints the findings on out when asked. Refuses, before anything
// is written, a picture that is one of its inputs (InputGuard). Its own lines
// go to err. Returns 0 when done, 1 when not (the notes, the sources or the
// output cannot be read, the notes name several outfiles or none, the picture
// is an input or cannot be written). Never throws.
int view_phrase(const char *notes_path, const ViewOptions &o, std::FILE *out, std::FILE *err) noexcept;
// The picture alone, into svg_path (null: <outfile>.svg).
int view_phrase(const char *notes_path, const char *svg_path, std::FILE *err) noexcept;

// view_phrase for notes already read, as segmix-batch holds them after its
// runs; notes_name is what the messages call them ("-" for standard input).
int view_notes(const std::vector<NoteLine> &lines, const char *notes_name, const ViewOptions &o,
               std::FILE *out, std::FILE *err) noexcept;
int view_notes(const std::vector<NoteLine> &lines, const char *notes_name, const char *svg_path,
               std::FILE *err) noexcept;

// segmix-view NOTES [-o FILE.svg|FILE.html] [--audio FILE.wav] [--embed-audio]
// [--findings[=tsv|json]] [--quoting posix|windows]: view_phrase, or 2 with the usage line on err for a
// wrong command line; --help and --version, as the only argument, print on out.
int view_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err) noexcept;
