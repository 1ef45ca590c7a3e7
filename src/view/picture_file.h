// A picture or a page written to its file, whole: through a scratch file
// beside it, renamed over it once complete, so that a picture that was there
// stays whole until the new one is. A page plays the phrase it draws, or
// plays nothing and says so.
#pragma once

#include <string>

#include "messages.h"
#include "view/phrase.h"

namespace view {

// Where a page's audio comes from.
struct PageAudio {
    enum class From {
        outfile,  // <outfile>, as segjoin joins it by default: named where it is not older than the data
        file,     // a file named by the caller (--audio): checked first (check_audio)
        joined,   // the file that this command has just joined (file, or <outfile> when null)
        embedded, // the phrase itself, read under the output's lock, inside the page
        none,     // no audio: the page says so
    } from = From::outfile;
    const char *file = nullptr;
};

// Whether a picture of this name is a page (.html, .htm, in any case).
bool is_page(const std::string &path);

// Why a WAVE file named for a page must not be played with the phrase: it is
// missing (view_audio_missing), or older than the output's data file, so it
// is not the phrase drawn (view_audio_old).
Report check_audio(const std::string &audio, const std::string &data_file);

// Writes the picture (an SVG, or for a name that is_page a page with its
// audio) at path. A failure names the picture, whose name the user gave.
Report write_picture(const std::string &path, const PhraseRead &r, const PageAudio &audio);

} // namespace view
