/*
 * Builds segmix-batch's progress line and draws it on standard error. Each draw starts with a
 * carriage return, so it overwrites the one before. count_lines gives the total in advance for a
 * regular file; otherwise only a running count is shown. Progress records what is on screen so
 * that clear_progress can blank exactly that width.
 */
#include "front/progress.h"

#include <cstring>

#include "core/sink.h"
#include "wave/file.h"


std::string progress_count(long done)
{
    return std::to_string(done) + " lines";
}

std::string progress_bar(long done, long total, int width)
{
    // For 7 of 20 lines at width 30, filled is 7*30/20 = 10 '#'; a total of 0 fills the whole bar.
    const long filled = total > 0 ? done * width / total : width;
    std::string bar = "[";
    for (long i = 0; i < width; ++i)
        bar += i < filled ? '#' : '.';
    bar += "] ";
    const std::string of = std::to_string(total);
    const std::string at = std::to_string(done);
    // done is padded to total's digits, so the bar keeps one width: " 7/20".
    bar.append(of.size() > at.size() ? of.size() - at.size() : 0, ' ');
    return bar + at + "/" + of;
}


long count_lines(const char *name)
{
    if (std::strcmp(name, "-") == 0)
        return -1;
    if (const Result<PathKind> kind = path_kind(name); !kind || kind.value != PathKind::regular)
        return -1;
    Result<File> o = open_stream(name);
    if (!o)
        return -1;
    long lines = 0;
    char last = '\n';
    char buf[65536];
    for (std::size_t got; o.value.read_some(buf, sizeof buf, &got) && got > 0;) {
        for (std::size_t i = 0; i < got; ++i)
            lines += buf[i] == '\n';
        last = buf[got - 1];
    }
    // A last line without a newline still counts, and an empty file gives 0; a failed read stops
    // the count at what was read.
    return lines + (last != '\n');
}

namespace {

constexpr int bar_width = 30;

} // namespace

void show_progress(Progress *p, long done)
{
    // step is the percent done, or the line count when the total is unknown.
    const long step = p->total < 0 ? done : p->total > 0 ? done * 100 / p->total : 100;
    // The draw is skipped when that step is still on screen. The last line always draws, and a
    // cleared bar (width 0) always redraws.
    if (p->width != 0 && step == p->drawn && done != p->total)
        return;
    const std::string bar = p->total < 0 ? progress_count(done) : progress_bar(done, p->total, bar_width);
    write_text(p->err, std::string(1, '\r').append(bar));
    std::fflush(p->err);
    p->drawn = step;
    p->width = bar.size();
}

void clear_progress(Progress *p)
{
    if (p->width == 0)
        return;
    write_text(p->err, std::string(1, '\r').append(p->width, ' ').append(1, '\r'));
    std::fflush(p->err);
    p->width = 0;
}
