/*
 * Implements the fixtures that util.h declares: temporary folders and capture files named by
 * process id and a counter, file access by UTF-8 path strings, little-endian WAVE builders and
 * readers, quoting of command-line words, and runs of the tools either in this process or as
 * children through the shell. Every path stays a UTF-8 std::string and becomes a
 * std::filesystem::path only through utf8_path. files_of, set_files and leave_journal take
 * snapshots of an output's .whd, .dat, .lock and .jnl files and put them back, so a test can
 * replay a run from the same state. The samples environment variable is set before each run and
 * unset after it.
 */
#include "util.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/run.h"
#include "front/batch.h"
#include "front/view.h"
#include "wave/file.h"

#ifdef _WIN32
#include "win32.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

namespace fs = std::filesystem;

// Declared here because TempDir's constructor, defined above it, names its folders by it.
static unsigned process_id();

TempDir::TempDir()
{
    // A folder of the same name may be left by an earlier process of the same
    // id (process ids come round again, under Wine soon): it is removed, and
    // one that cannot be (Wine does not remove the longest paths of
    // Output.LongOutfileNames) is passed over for the next name.
    static std::atomic<unsigned> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        // Each pass takes the next counter value, so a name whose leftover folder could not be
        // removed is not tried again; two TempDirs of one process get different names, e.g.
        // segmix-test-4242-0 and then segmix-test-4242-1.
        dir_ = base / ("segmix-test-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // The error is ignored. A leftover that stays makes create_directory return false, and the
        // loop moves on to the next name.
        fs::remove_all(dir_, ec);
        if (fs::create_directory(dir_))
            break;
    }
}

TempDir::~TempDir()
{
    // The error_code form does not throw, so a failed removal cannot leave the (implicitly
    // noexcept) destructor. The folder is then left behind.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

fs::path utf8_path(const std::string &path)
{
    // Copying the bytes into a u8string makes the path constructor decode them as UTF-8 on every
    // platform.
    return fs::path(std::u8string(path.begin(), path.end()));
}

std::string utf8_string(const fs::path &path)
{
    // u8string gives the path as UTF-8 whatever the native encoding, and its bytes are copied into
    // a plain string unchanged.
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::string TempDir::path(const std::string &name) const
{
    // name may hold slashes, which become subfolders of dir_. They are not created here.
    return utf8_string(dir_ / utf8_path(name));
}

Bytes read_file(const std::string &path)
{
    // A missing or unreadable file gives an empty vector, the same as an empty file. read_if tells
    // the two apart.
    std::ifstream in(utf8_path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const Bytes &bytes)
{
    // trunc drops any earlier content, and empty bytes leave an empty file. set_files relies on
    // this to empty a lock.
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string &path)
{
    return fs::exists(utf8_path(path));
}

std::optional<Bytes> read_if(const std::string &path)
{
    // A directory and a missing path both give nullopt, so files_of treats a folder at out.dat as
    // absent.
    if (!fs::is_regular_file(utf8_path(path)))
        return std::nullopt;
    return read_file(path);
}

Bytes text_bytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> lines_of(const std::string &text)
{
    // getline drops each '\n' and keeps a last line that has none, and a trailing '\n' adds no
    // empty line: "a\nb\n" gives {"a", "b"}. A '\r' before a '\n' stays in its line.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> scratch_files(const std::string &target)
{
    const std::filesystem::path t = utf8_path(target);
    const std::string stem = utf8_string(t.filename()) + ".";
    std::vector<std::string> found;
    std::error_code ec;
    // A target with no folder part is looked for in the current folder. A folder that cannot be
    // listed sets ec and yields no files, with no exception.
    for (const auto &e : std::filesystem::directory_iterator(t.has_parent_path() ? t.parent_path() : ".", ec)) {
        const std::string name = utf8_string(e.path().filename());
        // At least one character must lie between the stem and ".tmp": for target out.whd,
        // "out.whd.1.tmp" matches and "out.whd.tmp" does not.
        if (name.size() > stem.size() + 4 && name.starts_with(stem) && name.ends_with(".tmp"))
            found.push_back(utf8_string(e.path()));
    }
    return found;
}

int remove_scratch_files(const std::string &target)
{
    const std::vector<std::string> found = scratch_files(target);
    // fs::remove without an error_code throws on a file it cannot remove. The count is taken from
    // the list found before any removal.
    for (const std::string &f : found)
        std::filesystem::remove(utf8_path(f));
    return static_cast<int>(found.size());
}

bool leave_journal(const std::string &out, const std::vector<std::string> &note, OutputFiles *done)
{
    // Both runs start from these files. The first runs with the count set to 0, and file_ops read
    // after it gives the number that the second run is made with.
    const OutputFiles before = files_of(out);
    file_fail_at(0);
    const bool clean = run_inprocess(note).status == 0;
    const std::int64_t ops = file_ops();
    // Read before set_files restores the earlier files, so this holds what the clean run left.
    if (done)
        *done = files_of(out);
    set_files(out, before);
    file_fail_at(ops, true);
    // In process the return value is not truncated, so the failing run is recognised by -1 itself.
    // The setting goes back to 0 before returning, and success also needs a journal left pending.
    const bool failed = run_inprocess(note).status == -1;
    file_fail_at(0);
    return clean && failed && files_of(out).journal;
}

bool journal_pending(const std::string &out)
{
    const std::optional<Bytes> lock = read_if(out + ".lock");
    // An empty lock file counts as no journal, which is the state set_files leaves. Any bytes in
    // the lock, or an out.jnl at all, count as pending.
    return (lock && !lock->empty()) || file_exists(out + ".jnl");
}

OutputFiles files_of(const std::string &out)
{
    return {read_if(out + ".whd"), read_if(out + ".dat"), journal_pending(out)};
}

static void put_file(const std::string &path, const std::optional<Bytes> &bytes)
{
    // nullopt removes the file, so putting a snapshot back also undoes files that a run created.
    // Removing a missing file just returns false.
    if (bytes)
        write_file(path, *bytes);
    else
        fs::remove(utf8_path(path));
}

void set_files(const std::string &out, const OutputFiles &files)
{
    put_file(out + ".whd", files.header);
    put_file(out + ".dat", files.data);
    // The lock is emptied, never removed, and only when one exists, so an output that had no lock
    // does not get one.
    fs::remove(utf8_path(out + ".jnl"));
    if (file_exists(out + ".lock"))
        write_file(out + ".lock", {});
}

bool consistent(const OutputFiles &f)
{
    // A missing data file counts as 0 bytes. With 10 data bytes, the header must hold 10 at offset
    // 40 and 46 at offset 4.
    if (!f.header || f.header->size() != 44)
        return false;
    const std::size_t length = f.data ? f.data->size() : 0;
    // The RIFF size counts everything after the first 8 bytes: the other 36 header bytes plus the
    // data.
    return le32_at(*f.header, 40) == length && le32_at(*f.header, 4) == length + 36;
}

void append_le16(Bytes *b, std::uint16_t v)
{
    // Low byte first: 0x1234 is written as 34 12.
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}

void append_le32(Bytes *b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void append_id(Bytes *b, const char *id)
{
    b->insert(b->end(), id, id + 4);
}

void set_le16(Bytes *b, std::size_t at, std::uint16_t v)
{
    (*b)[at] = static_cast<unsigned char>(v);
    (*b)[at + 1] = static_cast<unsigned char>(v >> 8);
}

void set_le32(Bytes *b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        (*b)[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t le32_at(const Bytes &b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

Bytes make_wav(const std::vector<std::int16_t> &samples, const WavSpec &shape)
{
    // A block_align of 0 stands for 2 bytes a channel, e.g. 4 for stereo.
    const std::uint16_t align =
        shape.block_align ? shape.block_align : static_cast<std::uint16_t>(2 * shape.channels);
    // Counts 2 bytes per sample value. With interleaved frames, that means 2 bytes per channel per
    // frame, not 2 per frame.
    const auto data_bytes = static_cast<std::uint32_t>(2 * samples.size());
    Bytes b;
    append_id(&b, "RIFF");
    append_le32(&b, 0); // set below
    append_id(&b, "WAVE");
    append_id(&b, "fmt ");
    append_le32(&b, static_cast<std::uint32_t>(shape.fmt_size));
    append_le16(&b, shape.format_tag);
    append_le16(&b, shape.channels);
    append_le32(&b, static_cast<std::uint32_t>(shape.sample_rate));
    // The byte rate is rate times block align: 1000 * 2 = 2000 for the ramp source.
    append_le32(&b, static_cast<std::uint32_t>(shape.sample_rate) * align);
    append_le16(&b, align);
    append_le16(&b, shape.bits);
    // A fmt_size above 16 pads the fmt body with zeros up to the declared size.
    for (std::int32_t i = 16; i < shape.fmt_size; ++i)
        b.push_back(0);
    b.insert(b.end(), shape.before_data.begin(), shape.before_data.end());
    append_id(&b, "data");
    // A non-negative data_size declares a length that may differ from the bytes that follow. The
    // samples are written whole either way.
    append_le32(&b, shape.data_size < 0 ? data_bytes : static_cast<std::uint32_t>(shape.data_size));
    for (std::int16_t s : samples)
        append_le16(&b, static_cast<std::uint16_t>(s));
    // Taken from the bytes actually built, so before_data and padding count. With the defaults it
    // is 36 plus the data bytes.
    set_le32(&b, 4, static_cast<std::uint32_t>(b.size() - 8));
    return b;
}

// Always 44 bytes, the length consistent() requires, with 36 + data_bytes as the RIFF size. The
// format tag is 1, with one channel, 2-byte blocks and 16 bits.
Bytes header_for(std::uint32_t data_bytes, std::uint32_t rate)
{
    Bytes b;
    append_id(&b, "RIFF");
    append_le32(&b, 36 + data_bytes);
    append_id(&b, "WAVE");
    append_id(&b, "fmt ");
    append_le32(&b, 16);
    append_le16(&b, 1);
    append_le16(&b, 1);
    append_le32(&b, rate);
    append_le32(&b, rate * 2);
    append_le16(&b, 2);
    append_le16(&b, 16);
    append_id(&b, "data");
    append_le32(&b, data_bytes);
    return b;
}

Samples samples_of(const Bytes &bytes)
{
    // An odd trailing byte is dropped: 5 bytes give 2 samples.
    Samples s(bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return s;
}

Bytes bytes_of(const Samples &samples)
{
    Bytes b;
    for (std::int16_t v : samples)
        append_le16(&b, static_cast<std::uint16_t>(v));
    return b;
}

Samples ramp(int offset, int length)
{
    Samples s(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(100 + offset + i);
    return s;
}

Bytes ramp_source()
{
    WavSpec shape;
    // Every field but the rate keeps the WavSpec defaults: mono, 16 bits.
    shape.sample_rate = 1000;
    return make_wav(ramp(), shape);
}

std::vector<std::string> full_gain_note(const std::string &out, const std::string &src, int offset,
                                        int length, const std::string &ovr)
{
    // Fifteen words: out, src, offset, length, then fixed values, with ovr twelfth.
    return {out, src, std::to_string(offset), std::to_string(length), "0", "0", "0", "100", "100",
            "100", "100", ovr, "0", "0", "100"};
}

std::string quote_word(const std::string &text, Quoting quoting)
{
    if (quoting == Quoting::posix) {
        // Nothing is special inside single quotes, so a quote in the text closes, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        std::string q = "'";
        for (char c : text)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    std::string q = "\"";
    std::size_t slashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++slashes;
        } else {
            if (c == '"')
                q.append(slashes + 1, '\\');
            slashes = 0;
        }
        q += c;
    }
    q.append(slashes, '\\');
    return q + "\"";
}

std::string batch_word(const std::string &text)
{
    return quote_word(text, native_quoting);
}

std::string batch_line(const std::vector<std::string> &words, Quoting quoting)
{
    std::string line;
    for (const std::string &w : words)
        line += (line.empty() ? "" : " ") + quote_word(w, quoting);
    return line;
}

// v_ points into the strings of words_, which must not change afterwards. Copying is deleted
// because a copy's v_ would point into the other object's strings.
Argv::Argv(std::vector<std::string> words, const char *program) : words_(std::move(words))
{
    v_.push_back(program);
    for (const std::string &w : words_)
        v_.push_back(w.c_str());
}

static unsigned process_id()
{
#ifdef _WIN32
    return static_cast<unsigned>(_getpid());
#else
    return static_cast<unsigned>(getpid());
#endif
}

Capture::Capture()
{
    static std::atomic<unsigned> counter{0};
    path_ = fs::temp_directory_path() / ("segmix-capture-" + std::to_string(process_id()) + "-" +
                                         std::to_string(counter++));
    // "w+b" opens for writing and reading back, truncating any leftover of the same name.
    f_ = std::fopen(path_.string().c_str(), "w+b");
    if (!f_)
        throw std::runtime_error("no temporary file to capture into: " + path_.string());
}

Capture::~Capture()
{
    // The file is closed before it is removed, and a failed removal is ignored.
    std::fclose(f_);
    std::error_code ec;
    fs::remove(path_, ec);
}

std::string Capture::text() const
{
    // Flushing first puts buffered output into the file. rewind also clears the end-of-file flag,
    // so each call reads everything from the start.
    std::fflush(f_);
    std::rewind(f_);
    std::string t;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f_)) > 0;)
        t.append(buf, n);
    return t;
}

void set_samples(const char *samples)
{
#ifdef _WIN32
    // _putenv_s with an empty value removes the variable, which stands in for unsetenv here.
    _putenv_s("samples", samples ? samples : "");
#else
    if (samples)
        setenv("samples", samples, 1);
    else
        unsetenv("samples");
#endif
}

RunResult run_inprocess(const std::vector<std::string> &args, const char *samples)
{
    // The variable is unset after the run whatever it held before, so a value never reaches later
    // runs. Only standard output is captured.
    set_samples(samples);
    const Argv argv(args);
    Capture out;
    const int status = segmix_main(argv.argc(), argv.argv(), stream_sink(out.file()));
    set_samples(nullptr);
    return {status, out.text()};
}

Captured batch_inprocess(const std::vector<std::string> &args)
{
    const Argv argv(args, "segmix-batch");
    // Each stream goes to a capture of its own, and both are read after batch_main returns.
    Capture out, err;
    const int status = batch_main(argv.argc(), argv.argv(), out.file(), err.file());
    return {status, out.text(), err.text()};
}

#ifdef _WIN32
// A path cmd.exe can start: Wine shows the Unix root as drive Z:, and cmd.exe
// wants backslashes.
static std::string windows_path(const std::string &path)
{
    // /tmp/x/a.exe becomes Z:\tmp\x\a.exe. Any other path only has its slashes turned.
    std::string p = path.size() > 0 && path[0] == '/' ? "Z:" + path : path;
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}
#endif

RunResult run_program(const std::string &exe, const std::vector<std::string> &args,
                      const char *samples)
{
    set_samples(samples);
#ifdef _WIN32
    std::string cmd = batch_word(windows_path(exe));
#else
    std::string cmd = batch_word(exe);
#endif
    for (const std::string &a : args)
        cmd += " " + batch_word(a);
#ifdef _WIN32
    // _popen runs cmd.exe /c with the line, and cmd.exe drops the line's first
    // and last quote when it holds more than two: one more pair keeps ours.
    cmd = "\"" + cmd + "\"";
    // Wide, so that a name of any script reaches the program as it is.
    const int length = MultiByteToWideChar(CP_UTF8, 0, cmd.c_str(), -1, nullptr, 0);
    // A failed conversion returns 0. The buffer then holds one null, so the command is empty.
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, cmd.c_str(), -1, wide.data(), length);
    std::FILE *p = _wpopen(wide.c_str(), L"rb");
#else
    std::FILE *p = popen(cmd.c_str(), "r");
#endif
    // -1000 is kept when the pipe cannot be opened. On POSIX it also marks a child that a signal
    // ended, outside the 0 to 255 range of exit codes.
    RunResult r{-1000, ""};
    if (!p) {
        set_samples(nullptr);
        return r;
    }
    char buf[4096];
    std::size_t n;
    // All output is read before closing, so the child never blocks on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
#ifdef _WIN32
    r.status = _pclose(p);
#else
    const int w = pclose(p);
    // WEXITSTATUS keeps the low 8 bits, so a return of -1 shows as 255.
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1000;
#endif
    set_samples(nullptr);
    return r;
}

std::string console_text(const std::string &s)
{
    std::string t;
    // Only '\n' is changed. On Windows, a "\r\n" already in s becomes "\r\r\n".
    for (char c : s) {
        if (c == '\n')
            t += console_newline;
        else
            t += c;
    }
    return t;
}

#ifndef _WIN32
int spawn(const Child &c)
{
    std::vector<const char *> argv{c.exe.c_str()};
    for (const std::string &a : c.args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // The argument vector is built before fork. Flushing every stdio buffer first keeps pending
    // output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Each stream given as 0 or more replaces descriptor 0, 1 or 2 in order. A negative one
        // keeps the inherited descriptor.
        const int streams[] = {c.in, c.out, c.err};
        for (int fd = 0; fd < 3; ++fd)
            if (streams[fd] >= 0)
                dup2(streams[fd], fd);
        // setup runs in the child only, after the redirections, so what it closes or sets is what
        // the program sees.
        if (c.setup)
            c.setup();
        execv(c.exe.c_str(), const_cast<char *const *>(argv.data()));
        // Reached only when execv fails. _exit skips the copied atexit handlers and stdio buffers,
        // and 127 is the status shells give a command that could not run. In the parent, a failed
        // fork returns -1 as the pid.
        _exit(127);
    }
    return pid;
}

Ended wait_child(int pid, double deadline)
{
    Ended e;
    const auto start = std::chrono::steady_clock::now();
    int w = 0;
    struct rusage used {};
    // With a deadline, wait4 polls with WNOHANG every 2 ms while it returns 0 (still running).
    // With none, it blocks once and the loop never runs.
    while (wait4(pid, &w, deadline > 0 ? WNOHANG : 0, &used) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(deadline)) {
            e.stuck = true;
            // SIGKILL cannot be caught, and the blocking wait4 reaps the child. Its status then
            // shows as a signal, leaving status at -1000.
            kill(pid, SIGKILL);
            wait4(pid, &w, 0, &used);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    e.peak_kb = used.ru_maxrss;
    if (WIFEXITED(w))
        e.status = WEXITSTATUS(w);
    else if (WIFSIGNALED(w))
        e.signal = WTERMSIG(w);
    return e;
}

int null_fd(bool for_reading)
{
    // A failed open returns -1, which spawn takes as keeping the test's own stream.
    return open("/dev/null", for_reading ? O_RDONLY : O_WRONLY);
}
#endif

#ifndef _WIN32
void keep_no_freed_memory()
{
    // A sanitized build keeps freed memory aside for a while (quarantine):
    // what is measured is what the program holds, so it keeps none.
    const char *asan = std::getenv("ASAN_OPTIONS");
    // The options already set are kept, and these two are appended after them. Called in a child,
    // it changes only that process's environment.
    const std::string options =
        std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
}

int spawn_batch_on_pipe(int *input)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const int null = null_fd();
    // The child reads the pipe as standard input, with "-" as its notes. Its setup closes the
    // inherited write end, so the child sees end of file once the caller closes *input.
    const int pid = spawn({SEGMIX_BATCH_EXE, {"-"}, fds[0], null, null, [&] {
                               close(fds[1]);
                               keep_no_freed_memory();
                           }});
    // The parent keeps only *input, which the caller must close. A failed pipe returns -1 and
    // leaves *input unset.
    close(fds[0]);
    close(null);
    *input = fds[1];
    return pid;
}

long peak_kb(int pid)
{
    long kb = -1;
    // VmHWM is Linux's peak resident size in kB. Without that file or line, for example for a pid
    // already reaped, -1 is returned.
    if (std::FILE *status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
                break;
        std::fclose(status);
    }
    return kb;
}
#endif

int view_phrase(const char *notes_path, const char *svg_path, std::FILE *err)
{
    ViewOptions o;
    // Only the picture option is set, and svg_path is passed on unchanged, null included.
    o.picture = svg_path;
    return view_phrase(notes_path, o, nullptr, err);
}
