// What differs between the platforms: the file layer's own branches (length of
// an open stream, cutting it, 64-bit positions, missing files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util.h"
#include "wave/file.h"

#ifdef _WIN32
#include "win32.h"
#endif

namespace {

// Files of several GiB cost nothing where the file system leaves holes: on
// POSIX systems and under Wine. A Windows file system writes them out.
bool sparse_files()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return true;
#endif
}

Bytes pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 1);
    return b;
}

TEST(FileLayer, LengthAndCutOfAnOpenStream)
{
    struct Case {
        const char *what;
        std::size_t size;       // the file's bytes before
        std::int64_t write_at;  // -1: no write
        std::size_t write_len;  // bytes of 0xab written there, left in the stream's buffer
        std::int64_t length;    // what file_length must see then
        std::int64_t cut;
    } cases[] = {
        {"shrink after a write past the old end", 100, 95, 10, 105, 50},
        {"extend with zeros", 10, 0, 5, 10, 4099},
        {"cut to nothing", 10, -1, 0, 10, 0},
        {"a write past the end leaves zeros before it", 10, 20, 4, 24, 24},
        {"same length", 64, 30, 2, 64, 64},
        {"empty file grows", 0, -1, 0, 0, 3},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path("f.dat");
        Bytes expect = pattern(c.size);
        write_file(path, expect);
        Result<File> o = open_file(path, "r+b");
        ASSERT_TRUE(o);
        File &f = o.value;
        if (c.write_at >= 0) {
            const Bytes w(c.write_len, 0xab);
            ASSERT_TRUE(f.seek(c.write_at));
            ASSERT_TRUE(f.write(w.data(), w.size()));
            const auto at = static_cast<std::size_t>(c.write_at);
            if (expect.size() < at + w.size())
                expect.resize(at + w.size(), 0);
            std::copy(w.begin(), w.end(), expect.begin() + c.write_at);
        }
        std::int64_t length = -1;
        ASSERT_TRUE(f.length(&length));
        EXPECT_EQ(length, c.length);
        ASSERT_TRUE(f.cut(c.cut));
        ASSERT_TRUE(f.length(&length));
        EXPECT_EQ(length, c.cut);
        expect.resize(static_cast<std::size_t>(c.cut), 0);
        // What the stream reads back from the start after the cut.
        Bytes back(expect.size());
        ASSERT_TRUE(f.seek(0));
        EXPECT_TRUE(f.read(back.data(), back.size()));
        EXPECT_EQ(back, expect);
        unsigned char extra;
        EXPECT_FALSE(f.read(&extra, 1));
        std::size_t got = 1;
        EXPECT_TRUE(f.read_some(&extra, 1, &got)); // the end, which is no error
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(f.close());
        EXPECT_EQ(read_file(path), expect);
    }
    Result<File> o = open_file(dir.path("f.dat"), "r+b");
    ASSERT_TRUE(o);
    EXPECT_FALSE(o.value.cut(-1));
    EXPECT_EQ(o.value.finish("f.dat").op, std::string("cut"));
}

TEST(FileLayer, PositionsPastFourGiB)
{
    if (!sparse_files())
        GTEST_SKIP() << "the file system would write the whole file";
    TempDir dir;
    const std::string path = dir.path("big.dat");
    write_file(path, pattern(16));
    Result<File> o = open_file(path, "r+b");
    ASSERT_TRUE(o);
    File &f = o.value;
    // Past 2^32, at a distance from it that lies inside the pattern: a position
    // cut to its low 32 bits would write over the pattern.
    const std::int64_t big = (std::int64_t{1} << 32) + 12;
    std::int64_t length = -1;
    ASSERT_TRUE(f.cut(big));
    ASSERT_TRUE(f.length(&length));
    EXPECT_EQ(length, big);
    const unsigned char mark[] = {0xab, 0xcd};
    ASSERT_TRUE(f.seek(big - 4));
    ASSERT_TRUE(f.write(mark, sizeof mark));
    ASSERT_TRUE(f.write_zeros(3)); // now 1 byte past the old end
    ASSERT_TRUE(f.length(&length));
    EXPECT_EQ(length, big + 1);
    unsigned char back[4] = {1, 1, 1, 1};
    ASSERT_TRUE(f.seek(big - 5));
    ASSERT_TRUE(f.read(back, sizeof back));
    EXPECT_EQ(Bytes(back, back + 4), Bytes({0, 0xab, 0xcd, 0}));
    ASSERT_TRUE(f.cut(16));
    ASSERT_TRUE(f.length(&length));
    EXPECT_EQ(length, 16);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(read_file(path), pattern(16));
}

TEST(FileLayer, MissingFiles)
{
    TempDir dir;
    write_file(dir.path("here"), {1});
    struct Case {
        std::string path;
        const char *mode;
        bool opens;
        bool missing;
    } cases[] = {
        {dir.path("here"), "rb", true, false},
        {dir.path("here"), "r+b", true, false},
        {dir.path("none"), "rb", false, true},
        {dir.path("none"), "r+b", false, true},
        {dir.path("no/such/folder"), "rb", false, true},
        {dir.path("no/such/folder"), "wb", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        Result<File> o = open_file(c.path, c.mode);
        EXPECT_EQ(static_cast<bool>(o), c.opens);
        EXPECT_EQ(missing(o.report), c.missing);
        EXPECT_EQ(o.report.error != 0, !c.opens);
        if (o) {
            EXPECT_TRUE(o.value.close());
        }
    }
    EXPECT_FALSE(remove_file(dir.path("here")));
    EXPECT_TRUE(missing(remove_file(dir.path("here"))));
}

// A device opens, but is not a file: reading it could wait for ever (a
// console) or give nothing (a null device). Named as each system names them.
TEST(FileLayer, DevicesAreNotRegularFiles)
{
#ifdef _WIN32
    const char *const devices[] = {"NUL", "CON", "nul.wav"};
#else
    const char *const devices[] = {"/dev/null", "/dev/zero", "/dev/tty"};
#endif
    for (const char *device : devices) {
        SCOPED_TRACE(device);
        const Result<File> o = open_file(device, "rb");
        EXPECT_FALSE(o);
        // Some (a terminal where there is none) cannot even be opened.
        if (o.report.code != Code::not_regular) {
            EXPECT_NE(o.report.error, 0);
            continue;
        }
        EXPECT_EQ(read_whole_file(device).report.code, Code::not_regular);
    }
    EXPECT_EQ(open_file(devices[0], "rb").report.code, Code::not_regular);
    const Result<PathKind> kind = path_kind(devices[0]);
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind.value, PathKind::other);
}

TEST(FileLayer, WholeFiles)
{
    TempDir dir;
    Bytes hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<unsigned char>(i * 7);
    write_file(dir.path("f"), hundred);
    write_file(dir.path("empty"), {});
    std::filesystem::create_directory(dir.path("folder"));
    struct Case {
        std::string path;
        bool read, missing;
        Bytes bytes;
    } cases[] = {
        {dir.path("f"), true, false, hundred},
        {dir.path("empty"), true, false, {}},
        {dir.path("missing"), false, true, {}},
        {dir.path("no/such/folder"), false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Result<Block> w = read_whole_file(c.path);
        EXPECT_EQ(static_cast<bool>(w), c.read);
        EXPECT_EQ(missing(w.report), c.missing);
        EXPECT_EQ(Bytes(w.value.data.get(), w.value.data.get() + w.value.size), c.bytes);
    }
    // A folder opens on some systems and not on others; it is never read.
    const Result<Block> folder = read_whole_file(dir.path("folder"));
    EXPECT_EQ(folder.report.code, Code::file_failed);
    EXPECT_FALSE(missing(folder.report));
    EXPECT_NE(folder.report.error, 0);
}

} // namespace
