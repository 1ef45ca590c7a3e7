#include "core/notes.h"

#include <cstring>

#include "core/text.h"

static_assert(text_names(Code::line_long, max_line), "the line_long message names the longest line");

bool quoting_named(const char *name, Quoting *quoting)
{
    if (std::strcmp(name, "posix") == 0)
        *quoting = Quoting::posix;
    else if (std::strcmp(name, "windows") == 0)
        *quoting = Quoting::windows;
    else
        return false;
    return true;
}

namespace {

// The words of a line by the POSIX shell's rules, into *found.
Code split_posix(std::string_view line, std::vector<std::string> *found)
{
    std::string word;
    bool in_word = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (in_word)
                found->push_back(std::move(word));
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == '\\') {
            if (i + 1 == n)
                return Code::line_open_escape;
            word += line[++i];
            in_word = true;
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos)
                return Code::line_open_quote;
            word.append(line.substr(i + 1, close - i - 1));
            i = close;
            in_word = true;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < n && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < n && std::strchr("$`\"\\", line[j + 1]))
                    ++j;
                word += line[j];
            }
            if (j == n)
                return Code::line_open_quote;
            i = j;
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        found->push_back(std::move(word));
    return Code::ok;
}

// The words of a line by the rules of the C runtime on Windows, into *found.
Code split_windows(std::string_view line, std::vector<std::string> *found)
{
    std::string word;
    bool in_word = false, quoted = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n;) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word)
                found->push_back(std::move(word));
            word.clear();
            in_word = false;
            ++i;
            continue;
        }
        if (!quoted && !in_word && c == '#')
            break;
        in_word = true;
        if (c == '\\') {
            const std::size_t run = line.find_first_not_of('\\', i);
            const std::size_t slashes = (run == std::string_view::npos ? n : run) - i;
            i += slashes;
            if (i == n || line[i] != '"') {
                word.append(slashes, '\\');
            } else {
                // Before a quote they escape one another, and an odd one out
                // escapes the quote.
                word.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    word += '"';
                    ++i;
                }
            }
        } else if (c == '"') {
            if (quoted && i + 1 < n && line[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            word += c;
            ++i;
        }
    }
    if (quoted)
        return Code::line_open_quote;
    if (in_word)
        found->push_back(std::move(word));
    return Code::ok;
}

} // namespace

Code split_line(std::string_view line, Quoting quoting, std::vector<std::string> *words)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::vector<std::string> found;
    const Code c = quoting == Quoting::windows ? split_windows(line, &found) : split_posix(line, &found);
    if (c == Code::ok)
        *words = std::move(found);
    return c;
}

NoteLine note_line(long number, LineRead kind, std::string raw, Quoting quoting)
{
    NoteLine l;
    l.number = number;
    if (kind == LineRead::too_long || kind == LineRead::no_memory) {
        l.refused = kind == LineRead::too_long ? Code::line_long : Code::line_no_memory;
        return l;
    }
    // A file saved with a byte-order mark begins with its three bytes.
    if (number == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    l.text = std::move(raw);
    if (l.text.find('\0') != std::string::npos) {
        l.refused = Code::line_nul;
        return l;
    }
    line_to_utf8(&l.text);
    l.refused = split_line(l.text, quoting, &l.words);
    if (!l.text.empty() && l.text.back() == '\r')
        l.text.pop_back();
    return l;
}

bool NotesReader::next(NoteLine *line)
{
    if (done_)
        return false;
    std::string raw;
    const LineRead kind = in_.read_line(&raw, max_line);
    if (kind == LineRead::end || kind == LineRead::error) {
        done_ = true;
        failed_ = kind == LineRead::error;
        return false;
    }
    done_ = kind == LineRead::last;
    *line = note_line(++number_, kind, std::move(raw), quoting_);
    return true;
}

std::vector<const char *> argv_of(const std::vector<std::string> &words)
{
    std::vector<const char *> argv;
    argv.reserve(words.size() + 1);
    argv.push_back("segmix");
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    return argv;
}
