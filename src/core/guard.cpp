/*
 * Keeps a file that is about to be written from being one of the inputs it would be made from.
 * InputGuard takes the target's file identity once. same() then matches each input by that
 * identity, or by name_key when the target does not exist yet. TargetGuards holds one InputGuard
 * per target and, when each_ is set, adds one for each outfile a line names.
 */
#include "core/guard.h"

#include "core/args.h"
#include "wave/output.h"

bool names_outfile(const NoteLine &l)
{
    // The +1 counts the program name that argv_of puts before the words.
    return l.refused == Code::ok && static_cast<int>(l.words.size()) + 1 >= min_argc;
}

InputGuard::InputGuard(std::string target, const std::string &notes, Code code)
    : target_(std::move(target)), code_(code)
{
    const Result<FileId> id = file_id(target_);
    exists_ = static_cast<bool>(id);
    id_ = id.value;
    // "-" and "" name no file to compare against.
    if (!notes.empty() && notes != "-")
        notes_ = same(notes, "the notes file", 0);
}

Report InputGuard::same(const std::string &input, const std::string &what, long line) const
{
    const Result<FileId> id = file_id(input);
    // An existing target matches only the same file. A missing target matches only an input that
    // is also missing and has the same name_key.
    const bool is = exists_ ? id && id.value == id_ : !id && name_key(input) == name_key(target_);
    if (!is)
        return {};
    Report r = report(code_, target_);
    r.other = what + (line > 0 ? " on line " + std::to_string(line) : "");
    return r;
}

Report InputGuard::check_output(const std::string &outfile, long line) const
{
    const OutputNames names = output_names(outfile);
    const struct {
        const std::string &name;
        const char *what;
    } inputs[] = {{names.header, "the header file of the output"},
                  {names.data, "the data file of the output"},
                  {names.lock, "the lock file of the output"},
                  {names.journal, "the journal of the output"}};
    for (const auto &in : inputs)
        if (Report r = same(in.name, in.what, line))
            return r;
    return {};
}

Report InputGuard::check_line(const NoteLine &l) const
{
    if (!names_outfile(l))
        return {};
    if (Report r = check_output(l.words[0], l.number))
        return r;
    return same(l.words[1], "the source", l.number);
}

Report TargetGuards::add(const std::string &target, Code code)
{
    guards_.emplace_back(target, notes_, code);
    return guards_.back().check_notes();
}

Report TargetGuards::add_output(const NoteLine &l)
{
    // A set stops a second line naming the same outfile from adding a second guard.
    if (!each_ || !names_outfile(l) || !outfiles_.insert(l.words[0]).second)
        return {};
    return add(l.words[0], Code::join_is_input);
}

Report TargetGuards::check_line(const NoteLine &l)
{
    if (Report r = add_output(l))
        return r;
    for (const InputGuard &g : guards_)
        if (Report r = g.check_line(l))
            return r;
    return {};
}

Report TargetGuards::check_notes_file(const std::string &name, Quoting quoting)
{
    // When outputs are joined, the first reading only registers every outfile. The second then
    // checks each line against all of them, including outfiles named on later lines.
    for (int reading = 0; reading < (each_ ? 2 : 1); ++reading) {
        Result<File> in = open_stream(name);
        if (!in)
            return {};
        NotesReader reader(in.value, quoting);
        for (NoteLine l; reader.next(&l);)
            if (Report r = reading == 0 && each_ ? add_output(l) : check_line(l))
                return r;
    }
    return {};
}
