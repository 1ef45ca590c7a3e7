/*
 * Implements segmix-view. view_main turns the command line into ViewOptions. view_phrase then
 * reads the notes into a PhraseReader, checking each line's inputs against the picture path along
 * the way. finish_picture reads the phrase whole, prints its notice, checks and findings, and
 * writes the picture. view_read starts at finish_picture, for notes a caller has already fed to a
 * reader. Both entry points turn any exception into the memory message and status 1; a wrong
 * command line gives 2.
 */
#include "front/view.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/print.h"
#include "core/sink.h"
#include "front/process.h"
#include "wave/output.h"

static const char view_help[] =
    "\n"
    "Draws the output that a notes file (segmix-batch's lines) has made into one\n"
    "SVG picture: FILE (.svg), or <outfile>.svg when -o is left out. It changes no\n"
    "other file: each line is planned as its run plans it and placed where the\n"
    "runs placed it, and <outfile>.whd and .dat are read.\n"
    "Every line must name the same outfile. With -o FILE.html it writes a page\n"
    "instead: the picture at the window's width, zoom in time (buttons, the wheel),\n"
    "and a player for the phrase it draws with a cursor over the waveform; a click\n"
    "on a note or a finding plays from there. The page plays --audio FILE.wav\n"
    "(refused when it is missing or older than <outfile>.dat), or with\n"
    "--embed-audio holds the phrase itself, read under the output's lock as segjoin\n"
    "reads it; else it plays <outfile> as segjoin joins it by default, where that is\n"
    "not older than the data, and otherwise says that it has no audio.\n"
    "The lines are read as segmix-batch reads them, split by the rules of --quoting\n"
    "posix or --quoting windows, by default windows on Windows and posix elsewhere\n"
    "(see segmix-batch --help).\n"
    "\n"
    "The picture: the waveform (per pixel column the lowest and highest sample,\n"
    "200 columns a second, rows of 8 s); each note as a band numbered by its place\n"
    "in the phrase, with its source and its envelope (hover for its line and its\n"
    "plan), and for notes written n@tempo the beats and bars at that tempo; violet\n"
    "where it mixes into the output before it, grey for gaps and rests, red ticks\n"
    "where samples are at full scale (+-32767); the findings marked in their lane\n"
    "and listed below (a note cut short by its source's end, a click, another rate\n"
    "than the output's, ignored parameters, a likely typo, clipping: of each note\n"
    "rendered alone in memory, and of its span); a legend of the colours; the first\n"
    "ten lines that changed nothing listed last, and how many there were in all\n"
    "(memory stays bounded: the other lines that change nothing cost a count, and\n"
    "a note keeps its text, source and words to 200 characters each). --findings\n"
    "prints the findings on standard output, tab-separated (or as JSON lines), and\n"
    "draws only with -o.\n"
    "\n"
    "Exit status: 0 when the picture was written (or the findings printed); 1 when\n"
    "not, after one line that says why; 2 when the arguments are wrong.\n"
    "\n"
    "Example:\n"
    "  segmix-view phrase.txt -o phrase.svg\n";

namespace {

// segmix-view's lines on standard error begin with its name.
constexpr char prefix[] = "segmix-view: ";

// Why the picture must not be written at path: a device or a pipe, which a
// picture written whole would replace.
Report refuse_device(const std::string &path)
{
    // Only an existing device or pipe is refused; a missing path, or one whose kind cannot be
    // read, gives no report, so a new picture can be created.
    if (const Result<PathKind> kind = path_kind(path); kind && kind.value == PathKind::other)
        return report(Code::not_regular, path);
    return {};
}

// Prints a report on err; 1 when there is one.
int failed(std::FILE *err, const Report &r)
{
    print_report(err, r, prefix);
    // The status is 1 only when r holds a report, so write_picture's result can be passed straight
    // through as the exit status.
    return r ? 1 : 0;
}

// The phrase read whole (under the output's lock for a page that embeds it),
// its findings printed and the picture written, as o asks.
int finish_picture(view::PhraseReader &reader, const ViewOptions &o, const Report &refused, std::FILE *out, std::FILE *err)
{
    // The argument asks for the audio to be read under the output's lock for a page that embeds
    // it. The notice is printed before the error check, so it also shows when the read failed.
    const view::PhraseRead r = reader.finish(o.audio.from == view::PageAudio::From::embedded);
    print_report(err, r.notice, prefix);
    if (r.error)
        return failed(err, r.error);
    // -o wins; otherwise the path is the outfile's .svg that the reader derived from the lines.
    const std::string path = o.picture ? o.picture : r.svg_path;
    // A refusal found while reading wins over the device check. Neither applies when only findings
    // are printed without -o.
    if (o.draw)
        if (const Report no = refused ? refused : refuse_device(path))
            return failed(err, no);
    // A separate audio file is checked only for a page with --audio, against the output's data
    // file, so the page does not play audio that is not the phrase drawn.
    if (o.draw && view::is_page(path) && o.audio.from == view::PageAudio::From::file)
        if (Report a = view::check_audio(o.audio.file, output_names(r.picture.outfile).data))
            return failed(err, a);
    // A mismatch between the notes and the output is only a warning; drawing goes on.
    if (!r.picture.warning.empty()) {
        Report w = report(Code::view_mismatch);
        w.other = r.picture.warning;
        print_report(err, w, prefix);
    }
    // Findings are printed before the picture is written; with no out stream they are not printed.
    if (o.findings != ViewOptions::Findings::none && out) {
        const auto format =
            o.findings == ViewOptions::Findings::json ? view::FindingsFormat::json : view::FindingsFormat::tsv;
        write_text(out, view::findings_text(r.picture, format));
        std::fflush(out);
    }
    if (o.findings_out)
        *o.findings_out = r.picture.findings;
    // --findings without -o stops here with status 0, writing nothing.
    if (!o.draw)
        return 0;
    return failed(err, view::write_picture(path, r, o.audio));
}

// Reads the notes file line by line into the reader, and checks each line's
// inputs against the picture (named by -o, or <outfile>.svg once the lines
// name the outfile); why the file cannot be read, or the first input the
// picture would replace (*refused).
Report read_notes(const char *notes_path, const ViewOptions &o, view::PhraseReader *reader, Report *refused)
{
    // The guard is made lazily: at the first line when -o names the picture, otherwise once the
    // reader knows the outfile, with the picture then at outfile plus ".svg".
    std::optional<InputGuard> guard;
    return view::read_notes(notes_path, o.quoting, reader, [&](const NoteLine &l) {
        if (!o.draw || *refused)
            return;
        if (!guard && (o.picture || !reader->outfile().empty())) {
            // check_notes checks the notes file itself against the picture; after that each line
            // is checked until the first refusal, which is kept. It is reported only after the
            // phrase is read whole.
            guard.emplace(o.picture ? std::string(o.picture) : reader->outfile() + ".svg", notes_path);
            *refused = guard->check_notes();
        }
        if (guard && !*refused)
            *refused = guard->check_line(l);
    });
}

// Only an allocation can throw here (a string, a vector, a block).
int out_of_memory(std::FILE *err)
{
    return failed(err, report(Code::view_memory));
}

} // namespace

int view_phrase(const char *notes_path, const ViewOptions &o, std::FILE *out, std::FILE *err) noexcept
{
    try {
        view::PhraseReader reader(notes_path);
        Report refused;
        // A read failure ends the run here; a refusal waits in refused for finish_picture.
        if (Report r = read_notes(notes_path, o, &reader, &refused))
            return failed(err, r);
        return finish_picture(reader, o, refused, out, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_read(view::PhraseReader &reader, const char *, const ViewOptions &o, std::FILE *out,
              std::FILE *err) noexcept
{
    try {
        // The refusal is empty because the caller has already checked the picture against its
        // inputs; the notes' name is not used.
        return finish_picture(reader, o, {}, out, err);
    } catch (...) {
        return out_of_memory(err);
    }
}

int view_main(int argc, const char *const *argv, std::FILE *out, std::FILE *err) noexcept
{
    if (answer_flag(argc, argv, {"segmix-view", view_usage, view_help}, stream_sink(out)))
        return 0;
    const char *notes = nullptr;
    ViewOptions o;
    bool ok = true, quoting_given = false, embed = false;
    const char *audio = nullptr;
    // Each option is taken at most once. A repeated or unknown option, an unrecognised --quoting
    // value or a second path ends the loop with ok false. A word that begins with '-' is never
    // taken as the notes path.
    for (int k = 1; k < argc && ok; ++k) {
        const std::string_view a = argv[k];
        if (a == "-o" && k + 1 < argc && !o.picture) {
            o.picture = argv[++k];
        } else if (a == "--audio" && k + 1 < argc && !audio) {
            audio = argv[++k];
        } else if (a == "--embed-audio" && !embed) {
            embed = true;
        } else if ((a == "--findings" || a == "--findings=tsv" || a == "--findings=json") &&
                   o.findings == ViewOptions::Findings::none) {
            o.findings = a == "--findings=json" ? ViewOptions::Findings::json : ViewOptions::Findings::tsv;
        } else if (a == "--quoting" && k + 1 < argc && !quoting_given && quoting_named(argv[k + 1], &o.quoting)) {
            quoting_given = true;
            ++k;
        } else if (argv[k][0] != '-' && !notes) {
            notes = argv[k];
        } else {
            ok = false;
        }
    }
    // The audio goes with a page.
    if ((audio || embed) && (!o.picture || !view::is_page(o.picture)))
        ok = false;
    if (!notes || !ok) {
        write_text(err, view_usage);
        return 2;
    }
    // --embed-audio takes precedence when both audio options are given.
    if (embed)
        o.audio.from = view::PageAudio::From::embedded;
    else if (audio)
        o.audio = {view::PageAudio::From::file, audio};
    // For example, "--findings" alone only prints the findings, while "--findings -o x.svg" prints
    // them and draws.
    o.draw = o.findings == ViewOptions::Findings::none || o.picture;
    return view_phrase(notes, o, out, err);
}
