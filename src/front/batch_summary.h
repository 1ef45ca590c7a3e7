// segmix-batch's summary of its runs, on standard error after them: how many
// ran and failed, why each failed line failed, and the notes a listener
// should know of, each kind with its line numbers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/run.h"
#include "messages.h"
#include "view/svg.h"

// segmix-batch's own lines on standard error begin with its name.
inline constexpr char batch_prefix[] = "segmix-batch: ";

// What segmix-batch's lines about one line of the notes begin with:
// "segmix-batch: line 7: ".
std::string batch_line_prefix(long number);

// Line numbers of one kind: how many, and the first ten, so that however
// many there are the summary holds a few bytes.
struct LineNumbers {
    static constexpr long listed_at_most = 10;
    long count = 0;
    std::string first; // "3, 7, 12", then ", ..."
    long last = 0;     // the last line added

    void add(long number);
    // "(line 7)", "(lines 3, 7, 12)".
    std::string listed() const;
};

// What the runs came to, for the summary.
struct Tally {
    long runs = 0;
    LineNumbers failed, silent, rates, clipped, cut, edge, ignored, typo;
    long long clipped_samples = 0;
    // Why each of the first failed lines failed, in order.
    std::vector<std::pair<long, Report>> reasons;

    // A line that ran, with the status and facts of its run and its words.
    void add_run(long number, int status, const RunFacts &f, const std::vector<std::string> &words);
    // A line that could not be run, and why.
    void add_refused(long number, const Report &why);

private:
    void add_failed(long number, const Report &why);
};

// The summary on err, the run's seconds in its first line.
void print_summary(std::FILE *err, const Tally &t, double seconds);

// The picture's findings, in one line after it is drawn.
void print_findings(std::FILE *err, const std::vector<view::Listed> &found);
