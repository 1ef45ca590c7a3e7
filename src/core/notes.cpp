#include "core/notes.h"

#include <cstring>
#include <new>

#include "core/text.h"
#include "utf8.h"

static_assert(max_line == 1048576, "the line_long message names the longest line");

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
    if (!l.text.empty() && l.text.back() == '\r')
        l.text.pop_back();
    l.refused = split_line(l.text, quoting, &l.words);
    return l;
}

// Looks at the file's first bytes for a UTF-16 byte-order mark (FF FE
// little-endian, FE FF big-endian): a second byte is read only after an FF or
// an FE, so that a line typed at a terminal is never waited for. What is not
// a mark stays in head_ for the first line.
bool NotesReader::start()
{
    char b[2];
    std::size_t have = 0;
    while (have < 2 && (have == 0 || b[0] == '\xFF' || b[0] == '\xFE')) {
        std::size_t got = 0;
        if (!in_.read_some(b + have, 1, &got))
            return false;
        if (got == 0)
            break;
        have += got;
    }
    const std::string_view first(b, have);
    form_ = first == "\xFF\xFE" ? Form::utf16le : first == "\xFE\xFF" ? Form::utf16be : Form::bytes;
    if (form_ == Form::bytes)
        head_.assign(first);
    return true;
}

// The next line of a file read as bytes: what start() read, then the file's.
LineRead NotesReader::byte_line(std::string *raw)
{
    if (head_.empty())
        return in_.read_line(raw, max_line);
    if (const std::size_t nl = head_.find('\n'); nl != std::string::npos) {
        *raw = head_.substr(0, nl);
        head_.erase(0, nl + 1);
        return LineRead::line;
    }
    const LineRead kind = in_.read_line(raw, max_line - head_.size());
    if (kind == LineRead::line || kind == LineRead::last || kind == LineRead::end)
        raw->insert(0, head_);
    head_.clear();
    return kind == LineRead::end ? LineRead::last : kind;
}

// At least n bytes not yet taken in ahead_, unless the file ends first; false
// when a read fails.
bool NotesReader::ahead(std::size_t n)
{
    while (ahead_.size() - taken_ < n && !ended_) {
        ahead_.erase(0, taken_);
        taken_ = 0;
        char chunk[65536];
        std::size_t got = 0;
        if (!in_.read_some(chunk, sizeof chunk, &got))
            return false;
        ended_ = got == 0;
        ahead_.append(chunk, got);
    }
    return true;
}

// The next line of a UTF-16 file, as UTF-8, into *text; *refused says why a
// line that is not text cannot be run.
LineRead NotesReader::utf16_line(std::string *text, Code *refused)
{
    text->clear();
    bool any = false, too_long = false;
    const auto unit_at = [&](std::size_t k) {
        const auto hi = static_cast<unsigned char>(ahead_[k + (form_ == Form::utf16le)]);
        const auto lo = static_cast<unsigned char>(ahead_[k + (form_ == Form::utf16be)]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    for (;;) {
        if (!ahead(4))
            return LineRead::error;
        const std::size_t left = ahead_.size() - taken_;
        if (left < 2) {
            if (left == 1) {
                *refused = Code::line_odd_byte;
                taken_ = ahead_.size();
                return LineRead::last;
            }
            break;
        }
        any = true;
        char32_t c = unit_at(taken_);
        taken_ += 2;
        if (c == '\n')
            return too_long ? LineRead::too_long : LineRead::line;
        if (c >= 0xD800 && c <= 0xDFFF) {
            const char32_t low = left >= 4 ? unit_at(taken_) : 0;
            if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
                *refused = Code::line_surrogate;
                continue;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            taken_ += 2;
        }
        // The cap is a UTF-8 line's: the line as the tools hold it.
        if (!too_long) {
            append_utf8(text, c);
            too_long = text->size() > max_line;
            if (too_long)
                std::string().swap(*text);
        }
    }
    if (too_long)
        return LineRead::too_long;
    return any ? LineRead::last : LineRead::end;
}

bool NotesReader::next(NoteLine *line)
{
    if (done_)
        return false;
    if (form_ == Form::unknown && !start()) {
        done_ = failed_ = true;
        return false;
    }
    std::string raw;
    Code refused = Code::ok;
    LineRead kind;
    try {
        kind = form_ == Form::bytes ? byte_line(&raw) : utf16_line(&raw, &refused);
    } catch (const std::bad_alloc &) {
        kind = LineRead::no_memory; // and the rest of the file with it
        done_ = true;
    }
    if (kind == LineRead::end || kind == LineRead::error) {
        done_ = true;
        failed_ = kind == LineRead::error;
        return false;
    }
    done_ = done_ || kind == LineRead::last;
    *line = note_line(++number_, kind, std::move(raw), quoting_);
    if (refused != Code::ok && line->refused != Code::line_long) {
        *line = NoteLine{};
        line->number = number_;
        line->refused = refused;
    }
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
