// segmix-view: the picture of a phrase. The tool's options, help and entry;
// the phrase is read by view::PhraseReader (src/view/phrase.h) and written by
// view::write_picture. It changes no file but the picture.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/guard.h"
#include "core/notes.h"
#include "messages.h"
#include "view/phrase.h"
#include "view/picture_file.h"
#include "wave/file.h"

// segmix-view's usage line, as it prints it.
inline constexpr const char *view_usage = text_of(Code::view_usage);

// What segmix-view is asked for.
struct ViewOptions {
    const char *picture = nullptr; // -o: FILE.svg, or FILE.html for the page; null: <outfile>.svg
    view::PageAudio audio;         // what the page plays
    enum class Findings { none, tsv, json } findings = Findings::none; // printed on out
    bool draw = true;              // write the picture (with findings alone, only when -o is given)
    std::vector<view::Listed> *findings_out = nullptr; // the findings drawn, for a caller
    Quoting quoting = native_quoting; // how the notes' lines split (--quoting)
};

// Writes the picture of the phrase in notes_path, as o asks, through a scratch
// file (write_whole), so that a picture that was there stays whole until the
// new one is; prints the findings on out when asked. Refuses, before anything
// is written, a picture that is one of its inputs (InputGuard), and an audio
// file that is not the phrase drawn (view::check_audio). Its own lines go to
// err. Returns 0 when done, 1 when not (the notes, the sources or the output
// cannot be read, the notes name several outfiles or none, the picture is an
// input or cannot be written). Never throws.
int view_phrase(const char *notes_path, const ViewOptions &o, std::FILE *out, std::FILE *err) noexcept;

// view_phrase for notes already taken line by line, as segmix-batch takes
// them while it runs them; notes_name is what the messages call them ("-"
// for standard input). The caller has kept the picture from its inputs.
int view_read(view::PhraseReader &reader, const char *notes_name, const ViewOptions &o, std::FILE *out,
              std::FILE *err) noexcept;

// segmix-view NOTES [-o FILE.svg|FILE.html] [--audio FILE.wav] [--embed-audio]
// [--findings[=tsv|json]] [--quoting posix|windows]: view_phrase, or 2 with the usage line on err for a
// wrong command line; --help and --version, as the only argument, print on out.
int view_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err) noexcept;
