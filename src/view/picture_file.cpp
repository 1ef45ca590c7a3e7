/*
 * Writes a drawn phrase to a file: an SVG, or an HTML page when the name ends in .html or .htm.
 * For a page, named_audio chooses which audio file the page plays, and audio_url turns that file
 * into a path relative to the page or into a file: URL. write_page then writes head, that source
 * or the WAVE embedded as base64 by embed_audio, and tail, all inside one write_whole. The path
 * helpers take names as UTF-8 and split them on path_separator, so links are worked out from the
 * names alone; the current folder is read only when a name must be made absolute.
 */
#include "view/picture_file.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "view/html.h"
#include "view/text.h"
#include "wave/file.h"

namespace view {

namespace {

// While embedding, the data file is read 1 MiB at a time, so memory use does not grow with the
// phrase's length.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// Only the characters of s are folded to lower case, so end must be given in lower case:
// "Page.HTML" matches ".html".
bool ends_with(const std::string &s, std::string_view end)
{
    if (s.size() < end.size())
        return false;
    for (std::size_t k = 0; k < end.size(); ++k) {
        char c = s[s.size() - end.size() + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != end[k])
            return false;
    }
    return true;
}

// The string's bytes go through u8string, so the path reads them as UTF-8 whatever the locale.
std::filesystem::path path_of(const std::string &utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path &p)
{
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Absolute by this platform's rules, or rooted in the current drive.
bool is_absolute(const std::string &p)
{
    // A leading separator also counts as absolute, so a name rooted in the current drive is never
    // joined onto the current folder.
    return path_of(p).is_absolute() || (!p.empty() && path_separator(p[0]));
}

// The current folder, as an absolute name; "." where it cannot be told.
std::string current_folder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? "." : utf8_of(here);
}

// A path's parts: "." and empty ones left out, ".." taking back the part
// before it where there is one.
std::vector<std::string> parts(const std::string &path, bool absolute)
{
    std::vector<std::string> found;
    std::string part;
    // flush ends one part. In an absolute path, ".." removes the part before it, or is dropped at
    // the root; in a relative path it is kept. So "a/./b/../c" gives [a, c] when absolute and [a,
    // b, .., c] when relative.
    const auto flush = [&] {
        if (part == ".." && absolute && !found.empty())
            found.pop_back();
        else if (!part.empty() && part != "." && !(part == ".." && absolute))
            found.push_back(part);
        part.clear();
    };
    for (const char c : path) {
        if (path_separator(c))
            flush();
        else
            part += c;
    }
    // The last part has no separator after it, so it is flushed here.
    flush();
    return found;
}

std::string folder_of(const std::string &path)
{
    // Keeps everything up to and including the last separator: "out/p.html" gives "out/", and a
    // name with no separator gives "".
    const auto slash = std::find_if(path.rbegin(), path.rend(), path_separator);
    return std::string(path.begin(), slash.base());
}

// Where the page finds the audio: a path relative to the page's folder, or a
// file: URL where the two have no folder in common to go from.
std::string audio_url(const std::string &page, const std::string &audio)
{
    // The names are first compared as written, which is used only while both are relative and the
    // page's folder has no "..", since that cannot be resolved without knowing the folder above.
    std::vector<std::string> from = parts(folder_of(page), false), to = parts(audio, false);
    const bool lexical = !is_absolute(page) && !is_absolute(audio) && std::ranges::count(from, "..") == 0;
    if (!lexical) {
        const auto absolute = [](const std::string &p) { return is_absolute(p) ? p : current_folder() + "/" + p; };
        const std::string a = absolute(audio);
        from = parts(folder_of(absolute(page)), true);
        to = parts(a, true);
        if (from.empty() || to.empty() || from[0] != to[0]) {
            std::string url;
            for (const std::string &x : to)
                url += "/" + x;
            return "file://" + url_path(url);
        }
    }
    std::size_t common = 0;
    // The condition common + 1 < to.size() keeps the audio's file name out of the shared prefix.
    // With page "out/view/p.html" and audio "out/a.wav", from is [out, view], to is [out, a.wav]
    // and common is 1, giving "../a.wav".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common])
        ++common;
    std::string rel;
    for (std::size_t k = common; k < from.size(); ++k)
        rel += "../";
    for (std::size_t k = common; k < to.size(); ++k)
        rel += to[k] + (k + 1 < to.size() ? "/" : "");
    return url_path(rel);
}

// Streams the joined WAVE (the header file as it is, then the samples the
// picture holds) into the page as base64. The caller holds the output's lock.
Report embed_audio(File &page, const PhraseRead &r)
{
    // The header file is written first and whole, so the embedded WAVE is the header as stored
    // followed by the samples.
    const OutputNames names = output_names(r.picture.outfile);
    Result<Block> header = read_whole_file(names.header);
    if (!header)
        return std::move(header.report);
    Result<File> data = open_file(names.data, "rb");
    if (!data)
        return std::move(data.report);
    Base64 b64;
    std::string chunk = b64.feed(header.value.data.get(), header.value.size);
    page.write(chunk.data(), chunk.size());
    std::vector<unsigned char> block(block_bytes);
    // Exactly samples * 2 bytes are read, the amount the picture counted, not the data file's
    // current length. A failed page write stops the loop, and a failed read returns the data
    // file's failure.
    for (std::int64_t left = r.picture.samples * 2; left > 0 && page.ok();) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, block_bytes));
        if (!data.value.read(block.data(), want))
            return data.value.first_failure(names.data);
        chunk = b64.feed(block.data(), want);
        page.write(chunk.data(), chunk.size());
        left -= static_cast<std::int64_t>(want);
    }
    // What finish() returns ends the base64 text, after the last block has been fed.
    chunk = b64.finish();
    page.write(chunk.data(), chunk.size());
    return {};
}

// The audio file a page names, or "" with why not in *none.
std::string named_audio(const PhraseRead &r, const PageAudio &a, std::string *none)
{
    const std::string outfile = r.picture.outfile;
    // Only From::outfile is checked against the data file with check_audio. The file and joined
    // names are taken as given, and embedded names nothing because write_page embeds the audio
    // instead.
    switch (a.from) {
    case PageAudio::From::file: return a.file;
    case PageAudio::From::joined: return a.file ? a.file : outfile;
    case PageAudio::From::outfile:
        if (!check_audio(outfile, output_names(outfile).data))
            return outfile;
        *none = "No audio: " + outfile + " is not the joined phrase (join it with segjoin, or draw the page with "
                "--embed-audio).";
        return {};
    case PageAudio::From::none:
        *none = "No audio: the phrase was not joined (segmix-batch --join plays it here).";
        return {};
    case PageAudio::From::embedded: break;
    }
    return {};
}

Report write_page(const std::string &path, const PhraseRead &r, const PageAudio &a)
{
    std::string none;
    const std::string audio = named_audio(r, a, &none);
    const bool embed = a.from == PageAudio::From::embedded;
    // The no-audio message goes to phrase_page only when nothing will fill the source, so an
    // embedded or named file gets an audio element.
    const Page page = phrase_page(r.picture, embed || !audio.empty() ? "" : none);
    Report own;
    Report w = write_whole(final_path(path), true, [&](File &f) {
        f.write(page.head.data(), page.head.size());
        if (embed) {
            static constexpr char scheme[] = "data:audio/wav;base64,";
            f.write(scheme, sizeof scheme - 1);
            // A failure while embedding is kept in own and returned from the writer, so no tail is
            // written after it.
            if ((own = embed_audio(f, r)))
                return own;
        } else if (!audio.empty()) {
            // The URL is escaped with xml_text because it goes inside the src attribute that head
            // leaves open.
            const std::string url = xml_text(audio_url(path, audio));
            f.write(url.data(), url.size());
        }
        f.write(page.tail.data(), page.tail.size());
        return Report{};
    });
    // A write failure names the path as the caller gave it; a failure from embedding keeps the
    // file its own report names.
    if (w.code == Code::file_failed && !own)
        w.file = path;
    return w;
}

} // namespace

bool is_page(const std::string &path)
{
    // A name such as "phrase.HTM" counts as a page.
    return ends_with(path, ".html") || ends_with(path, ".htm");
}

Report check_audio(const std::string &audio, const std::string &data_file)
{
    std::error_code ec;
    // An audio file whose time cannot be read is reported as missing. Audio older than the data
    // file is reported as old, with the data file in other; equal times, or a data file whose time
    // cannot be read, pass.
    const auto audio_time = std::filesystem::last_write_time(path_of(audio), ec);
    if (ec)
        return report(Code::view_audio_missing, audio);
    const auto data_time = std::filesystem::last_write_time(path_of(data_file), ec);
    if (!ec && audio_time < data_time) {
        Report r = report(Code::view_audio_old, audio);
        r.other = data_file;
        return r;
    }
    return {};
}

Report write_picture(const std::string &path, const PhraseRead &r, const PageAudio &audio)
{
    if (is_page(path))
        return write_page(path, r, audio);
    const std::string svg = phrase_svg(r.picture);
    Report w = write_whole(final_path(path), true, [&](File &f) {
        f.write(svg.data(), svg.size());
        return Report{};
    });
    // As for a page, a write failure names the path as the caller gave it.
    if (w.code == Code::file_failed)
        w.file = path;
    return w;
}

} // namespace view
