// A file written from inputs (a picture, a join) never replaces one of them:
// the notes file, a source a line names, or a file of an output (its header,
// data, lock or journal file). One rule for every such file.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/notes.h"
#include "messages.h"
#include "wave/file.h"

// Whether a line is a run that names an outfile (it has a run's six parameters).
bool names_outfile(const NoteLine &l);

// Why target must not be written: it is one of the inputs it is checked
// against (the same open file, so that links and other spellings are caught;
// where neither is there yet, the same name). Each report is code (naming
// target, {other} which input it is: "the notes file", "the source on line 3").
class InputGuard {
public:
    // notes: the notes file's name; "-" for standard input, "" for none.
    InputGuard(std::string target, const std::string &notes, Code code = Code::picture_is_input);
    // The report when target is the notes file.
    Report check_notes() const { return notes_; }
    // The report when target is an input that the line names: its source, or
    // a file of its output.
    Report check_line(const NoteLine &l) const;
    // The report when target is a file of the output outfile (named on line,
    // or 0): its header, data, lock or journal file.
    Report check_output(const std::string &outfile, long line = 0) const;
    const std::string &target() const { return target_; }

private:
    Report same(const std::string &input, const std::string &what, long line) const;

    std::string target_;
    Code code_;
    bool exists_ = false;
    FileId id_;
    Report notes_;
};

// The files that a batch writes after its runs (its picture, its joins), each
// guarded against every input that the notes name.
class TargetGuards {
public:
    // notes: the notes file's name, or "-" for standard input.
    explicit TargetGuards(std::string notes) : notes_(std::move(notes)) {}
    // A file written after the runs; the report when it is the notes file.
    Report add(const std::string &target, Code code);
    // Each output that a line names is also joined into its outfile.
    void join_each_output() { each_ = true; }
    bool empty() const { return guards_.empty() && !each_; }
    // The report when a file to be written is an input of the line; the
    // line's output, joined into its outfile, is one of those files from then on.
    Report check_line(const NoteLine &l);
    // Every line of the notes file name, read again, checked against every
    // file to be written (the outputs' joins found in a first reading). For
    // notes that cannot be read twice, the caller checks each line before it
    // runs instead (check_line).
    Report check_notes_file(const std::string &name, Quoting quoting);

private:
    Report add_output(const NoteLine &l);

    std::string notes_;
    bool each_ = false;
    std::vector<InputGuard> guards_;
    std::set<std::string> outfiles_; // those joined into themselves, as named
};
