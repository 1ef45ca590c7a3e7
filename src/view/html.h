// The phrase as a page to look and listen: one self-contained HTML file (its
// style, its data and its script inside) that draws the picture to the
// window's width, zooms in time, and plays the joined WAVE with a cursor over
// the waveform. Written by hand, as the SVG is, so that the same phrase gives
// the same bytes.
#pragma once

#include <string>

#include "view/svg.h"

namespace view {

// The page in two parts, around the audio's source: the page is head, then
// the source (a URL, or the WAVE file itself as a data: URI), then tail.
struct Page {
    std::string head, tail;
};

// The page; with no_audio given, a page without audio that says so (its
// head and tail go together with nothing between).
Page phrase_page(const Picture &p, const std::string &no_audio = "");

// A path as a URL relative to the page (the folders between them written
// with '/', every byte but letters, digits and -._~/ percent-encoded).
std::string url_path(const std::string &path);

} // namespace view
