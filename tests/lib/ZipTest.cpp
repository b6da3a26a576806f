/*
 * Checks the zip writer and reader against each other and against python's zipfile and unzip, so a
 * mistake that both classes share still shows. Python scripts build the archives the reader is
 * tried on, including broken ones, while the outside tools judge what the writer made. Small
 * stream buffers record how data is read, written and flushed. In both classes an archive is
 * opened first, then an entry, then data is moved; whether moving it went wrong is asked
 * afterwards through failed or readFailed. Broken entries are read in a child process with limited
 * memory, except in sanitizer builds.
 */
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include "fw/Dialogs.h"
#include "support/FileSizeLimit.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Archives are made and checked by tools outside the code under test: python3's zipfile (plus
// hand-packed headers for what zipfile will not write) and unzip.
const char* const kZipTool = R"PY(
import struct, sys, zlib, zipfile

def raw(path, entries):
    # Each entry: name, payload (as stored), method, crc, declared size, zip64 size or None.
    out, central = bytearray(), bytearray()
    for e in entries:
        name, payload = e['name'], e.get('payload', b'')
        data = e.get('data', payload)
        method, crc = e.get('method', 0), e.get('crc', zlib.crc32(data))
        size, z64 = e.get('size', len(data)), e.get('zip64')
        s32 = 0xFFFFFFFF if z64 is not None else size
        c32 = 0xFFFFFFFF if z64 is not None else len(payload)
        extra = struct.pack('<HHQQ', 1, 16, z64, len(payload)) if z64 is not None else b''
        version = 45 if z64 is not None else 20
        offset = len(out)
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, version, 0, method, 0, 0x21, crc, c32, s32,
                           len(name), len(extra)) + name + extra + payload
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, version, version, 0, method, 0, 0x21,
                               crc, c32, s32, len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
    start = len(out)
    out += central
    out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), start, 0)
    open(path, 'wb').write(out)

def deflated(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

path = sys.argv[1]
)PY";

// The system's interpreter when there is one: version-manager shims start slowly.
std::string pythonProgram()
{
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs `code` after the helpers of kZipTool, which put the archive's name in `path`. A failed
// ASSERT leaves only this function, so the calling test carries on after the failure is recorded.
void python(const std::string& code, const fs::path& archive)
{
    const auto r = fw::dialogs::run({pythonProgram(), "-c", std::string(kZipTool) + code, archive.string()});
    ASSERT_EQ(r.exitCode, 0) << code;
}

// "name size" per entry, as python's zipfile reads the archive.
std::vector<std::string> pythonListing(const fs::path& archive)
{
    const auto r = fw::dialogs::run({pythonProgram(), "-c",
                                     "import sys, zipfile\n"
                                     "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.file_size)",
                                     archive.string()});
    // An ASSERT cannot stand here because it returns without a value; after a failure the caller
    // gets whatever lines were printed.
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// unzip -t unpacks each entry and compares its checksum without writing files. Warnings also give
// an exit code other than 0, so they count as a failure here.
bool unzipTestPasses(const fs::path& archive)
{
    return fw::dialogs::run({"unzip", "-t", archive.string()}).exitCode == 0;
}

// The seed fixes the bytes, so runs are repeatable. Deflate can hardly shrink such noise, which
// the tests use to get large archives.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

// An input that records how many bytes each read of the writer took.
class BlockSource : public std::streambuf {
public:
    explicit BlockSource(std::string data) : data_(std::move(data)) {}
    std::vector<std::streamsize> blocks;

protected:
    // No get area is ever set, so istream::read comes straight here and one recorded block is one
    // read by the writer. At the end of the data the count falls short, which the stream turns
    // into eof and fail bits.
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        n = std::min<std::streamsize>(n, static_cast<std::streamsize>(data_.size() - pos_));
        std::memcpy(s, data_.data() + pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        blocks.push_back(n);
        return n;
    }
    // to_int_type keeps a 0xff byte distinct from eof. This one peeks without moving on.
    int_type underflow() override { return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_]) : traits_type::eof(); }
    // Needed besides underflow, since the inherited version would step through a get area that
    // does not exist here.
    int_type uflow() override { return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_++]) : traits_type::eof(); }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

// An output that records what reaches it and how often it was flushed.
class Sink : public std::streambuf {
public:
    std::string data;
    int flushes = 0;

protected:
    // With no put area set, nothing is held back: data is up to date after each write, without a
    // flush.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        data.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            data.push_back(traits_type::to_char_type(c));
        // Returning c itself would report a failure when c is eof; not_eof turns that into some
        // other value.
        return traits_type::not_eof(c);
    }
    // Reached through ostream::flush, so the count shows how often the reader flushed its output.
    int sync() override
    {
        ++flushes;
        return 0;
    }
};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve huge ranges of address space, so a cap on it cannot be used with them. GCC
// announces them by macros, Clang through __has_feature, which needs its own nested #if because
// other compilers could not parse the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs `body` in a child process whose address space may grow by at most `extra` bytes beyond
// what it has now, so an allocation of the size an archive declares fails there. The child's
// exit code: body's result, or 100 when an allocation failed.
int withAddressSpaceCap(std::size_t extra, const std::function<int()>& body)
{
    // The limit cannot be raised again once its hard value is lowered, so it is set in a child and
    // the test process keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // The first number in statm is the total size of the address space in pages.
        std::size_t pages = 0;
        if (std::ifstream statm("/proc/self/statm"); !(statm >> pages))
            _exit(101);
        // Counting from the present size leaves the same room however much the test program has
        // already mapped.
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(102);
        int code = 0;
        try {
            code = body();
        } catch (const std::bad_alloc&) {
            code = 100;
        }
        // _exit skips the exit handlers and stream flushing that belong to the parent. Only the
        // low eight bits of the code get through, so body should return small numbers.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 200 plus its number, for example 211 for a segmentation
    // fault (11), which stays clear of the codes above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// gtest builds a new fixture for each test, so the folder object lives just as long as the test
// that uses it.
class ZipTest : public ::testing::Test {
protected:
    fs::path file(const std::string& name) const { return data.root() / name; }
    test::TempDataDir data;
};

TEST_F(ZipTest, writerStoresNamesWithoutLeadingSeparatorsAndStreamsInBlocks)
{
    const fs::path archive = file("out.zip");
    const std::string payload = randomBytes(5000, 1);
    BlockSource source(payload);
    {
        ZipWriter zip;
        // Without an open archive addEntry refuses, and the same writer can still be opened
        // afterwards.
        EXPECT_FALSE(zip.addEntry("early")) << "no archive open";
        ASSERT_TRUE(zip.open(archive.string(), false));
        ASSERT_TRUE(zip.addEntry("/images/a.png"));
        std::istream in(&source);
        zip.writeEntry(in);
        // The name is \/\doc.txt once the escapes are resolved; the whole mixed run of leading
        // separators goes, leaving doc.txt.
        ASSERT_TRUE(zip.addEntry("\\/\\doc.txt"));
        std::istringstream failed("never read");
        // A stream that has already failed leaves an entry of 0 bytes and does not mark the
        // archive as failed.
        failed.setstate(std::ios::failbit);
        zip.writeEntry(failed);
        // The trailing separator stays, which makes this a folder entry. The entry before it was
        // not closed by hand; adding the next one takes care of that.
        ASSERT_TRUE(zip.addEntry("images/"));
        EXPECT_TRUE(zip.isEntryOpen());
        EXPECT_FALSE(zip.failed());
    } // the destructor writes the central directory
    // 5000 = 2048 + 2048 + 904. The short third read ends the loop, as a further one would have
    // recorded a 0.
    EXPECT_EQ(source.blocks, (std::vector<std::streamsize>{2048, 2048, 904}));
    EXPECT_TRUE(unzipTestPasses(archive));
    EXPECT_EQ(pythonListing(archive), (std::vector<std::string>{"images/a.png 5000", "doc.txt 0", "images/ 0"}));

    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    ASSERT_TRUE(reader.openEntry("images/a.png"));
    EXPECT_EQ(reader.entrySize(), 5000u);
    std::ostringstream out;
    reader.readEntry(out);
    EXPECT_FALSE(reader.readFailed()) << reader.readError();
    EXPECT_EQ(out.str(), payload);
}

TEST_F(ZipTest, writerReportsAFullDisk)
{
    const fs::path archive = file("full.zip");
    ZipWriter zip;
    // Opened before the limit applies, so that it is the data that runs into it.
    ASSERT_TRUE(zip.open(archive.string(), false));
    {
        test::FileSizeLimit limit(4096);
        ASSERT_TRUE(zip.addEntry("big.bin"));
        // Noise stays near 200000 bytes when deflated and so passes the 4096 limit; repeated text
        // could have shrunk to fit.
        std::istringstream in(randomBytes(200000, 2));
        zip.writeEntry(in);
        // Closing belongs inside the limit, since it may still write held-back data and the
        // central directory.
        zip.close();
    }
    EXPECT_TRUE(zip.failed());
    EXPECT_FALSE(unzipTestPasses(archive));
}

// A write that fails tells its own reason, not the error an earlier call left behind.
TEST_F(ZipTest, writerTellsTheReasonOfTheWriteThatFailed)
{
    const fs::path archive = file("full.zip");
    ZipWriter zip;
    // A stale error is planted before an open that succeeds; error() must stay empty regardless.
    errno = EACCES;
    ASSERT_TRUE(zip.open(archive.string(), false));
    EXPECT_FALSE(zip.error());
    {
        test::FileSizeLimit limit(4096);
        ASSERT_TRUE(zip.addEntry("big.bin"));
        std::istringstream in(randomBytes(200000, 2));
        // Planted again before each call that may write: if the writer picked up an old errno, the
        // check below would see "no such file" instead of "file too large".
        errno = ENOENT;
        zip.writeEntry(in);
        errno = ENOENT;
        zip.close();
    }
    EXPECT_TRUE(zip.failed());
    EXPECT_EQ(zip.error(), std::errc::file_too_large) << zip.error().message();

    ZipWriter nowhere;
    // The parent folder does not exist, so opening fails and the reason is available without any
    // write.
    EXPECT_FALSE(nowhere.open((file("missing") / "x.zip").string(), false));
    EXPECT_EQ(nowhere.error(), std::errc::no_such_file_or_directory) << nowhere.error().message();
}

// An entry that unpacks to far more than it declares is read no further than its declared size.
TEST_F(ZipTest, anEntryIsNeverReadPastItsDeclaredSize)
{
    const fs::path archive = file("lying.zip");
    // The payload unpacks to 5000000 bytes while the headers declare 100.
    python("raw(path, [{'name': b'e', 'payload': deflated(b'x' * 5000000), 'data': b'x' * 5000000, 'method': 8, "
           "'size': 100}])",
           archive);
    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    ASSERT_TRUE(reader.openEntry("e"));
    EXPECT_EQ(reader.entrySize64(), 100u);
    Sink sink;
    std::ostream out(&sink);
    reader.readEntry(out);
    EXPECT_TRUE(reader.readFailed());
    // An upper bound only: the reader may pass on up to 100 bytes before it reports the failure,
    // or none.
    EXPECT_LE(sink.data.size(), 100u);
}

TEST_F(ZipTest, readerListsFoldersAndFilesWithNamesOfAnyLength)
{
    const fs::path archive = file("list.zip");
    python(R"(
long_name = b'n' * 1996 + b'.png'
raw(path, [{'name': b'images/'}, {'name': b'images/x.png', 'payload': b'png'}, {'name': b''},
           {'name': long_name, 'payload': b'L'}, {'name': b'win\\'}, {'name': b'project.ks3', 'payload': b'{}'}])
)",
           archive);
    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    // A name ending in a backslash counts as a folder too, and names keep their trailing
    // separator.
    EXPECT_EQ(reader.folders(), (std::vector<std::string>{"images/", "win\\"}));
    // ASSERT, because the lines below index the list up to 2.
    ASSERT_EQ(reader.files().size(), 3u) << "the entry without a name is skipped";
    EXPECT_EQ(reader.files()[0], "images/x.png");
    // 1996 letters and ".png" make a name of 2000 characters, which must come back uncut and,
    // below, still open its entry.
    EXPECT_EQ(reader.files()[1], std::string(1996, 'n') + ".png");
    EXPECT_EQ(reader.files()[2], "project.ks3");

    ASSERT_TRUE(reader.openEntry(reader.files()[1].c_str()));
    std::ostringstream out;
    reader.readEntry(out);
    EXPECT_EQ(out.str(), "L");

    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.files().empty());
    EXPECT_TRUE(reader.folders().empty());
}

TEST_F(ZipTest, anArchiveWithoutEntriesOpensEmpty)
{
    const fs::path archive = file("empty.zip");
    python("zipfile.ZipFile(path, 'w').close()", archive);
    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    EXPECT_TRUE(reader.files().empty());
    EXPECT_TRUE(reader.folders().empty());
    EXPECT_FALSE(reader.openEntry("anything"));
    reader.close();
    EXPECT_FALSE(reader.isOpen());

    // The comment follows the end record, so the record no longer sits in the last 22 bytes and
    // the reader has to search backwards for it.
    python("z = zipfile.ZipFile(path, 'w'); z.comment = b'no entries here'; z.close()", archive);
    EXPECT_TRUE(reader.open(archive.string()));
    EXPECT_TRUE(reader.files().empty());
}

TEST_F(ZipTest, missingAndEmptyEntriesWriteNothingAndDoNotFlush)
{
    const fs::path archive = file("entries.zip");
    python(R"(
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('empty.txt', b'')
    z.writestr('data.txt', b'hello ' * 1000)
)",
           archive);
    ZipReader reader;
    Sink sink;
    std::ostream out(&sink);

    // Reading with no entry open is allowed and does nothing; the checks on the sink below cover
    // this call as well.
    reader.readEntry(out);
    EXPECT_FALSE(reader.openEntry("data.txt")) << "no archive open";
    ASSERT_TRUE(reader.open(archive.string()));
    ASSERT_TRUE(reader.openEntry("data.txt"));
    // A failed openEntry also closes the entry that was open, so the next read cannot deliver
    // data.txt by mistake and entrySize falls back to 0.
    EXPECT_FALSE(reader.openEntry("Data.txt")) << "names are exact";
    EXPECT_FALSE(reader.isEntryOpen());
    reader.readEntry(out);
    EXPECT_TRUE(sink.data.empty());
    EXPECT_EQ(sink.flushes, 0);
    EXPECT_EQ(reader.entrySize(), 0u);

    ASSERT_TRUE(reader.openEntry("empty.txt"));
    reader.readEntry(out);
    EXPECT_FALSE(reader.readFailed()) << reader.readError();
    EXPECT_TRUE(sink.data.empty());
    EXPECT_EQ(sink.flushes, 0);

    ASSERT_TRUE(reader.openEntry("data.txt"));
    // 6000 bytes are six letters a thousand times. The flush count stays at 1 because a read that
    // finds nothing does not flush.
    reader.readEntry(out).readEntry(out); // the second read finds nothing left
    EXPECT_FALSE(reader.readFailed()) << reader.readError();
    EXPECT_EQ(sink.data.size(), 6000u);
    EXPECT_EQ(sink.flushes, 1);
    reader.closeEntry();
    EXPECT_FALSE(reader.isEntryOpen());
}

// Outside archives that lie or are damaged: bounded memory, an error the caller sees.
TEST_F(ZipTest, hostileEntriesFailTheReadWithoutAllocatingWhatTheyDeclare)
{
    struct Case {
        const char* what;
        const char* python;
        // True where not a single byte may come out. For these cases readIt also accepts that the
        // entry does not open at all.
        bool nothingWritten;
    };
    // The scripts mostly lie through the fields of raw(). The one about compressed bytes patches
    // the finished file instead, writing 1 << 30 (1 GiB) into both the local and the central
    // header. The zip64 case declares 5 << 30 bytes, more than 32 bits can hold.
    const Case cases[] = {
        {"stored, declares 3 GB over 3 bytes", "raw(path, [{'name': b'e', 'payload': b'abc', 'size': 3000000000}])",
         false},
        {"deflated, declares 3 GB over a few bytes",
         "raw(path, [{'name': b'e', 'payload': deflated(b'abc'), 'data': b'abc', 'method': 8, 'size': 3000000000}])",
         false},
        {"declares fewer bytes than it holds",
         "raw(path, [{'name': b'e', 'payload': deflated(b'x' * 5000), 'data': b'x' * 5000, 'method': 8, 'size': 10}])",
         false},
        {"invalid deflate block", "raw(path, [{'name': b'e', 'payload': b'\\xff' * 64, 'method': 8, 'crc': 0, 'size': 100000}])",
         true},
        {"deflate stream with a flipped byte", R"(
d = bytes(range(256)) * 200
p = bytearray(deflated(d)); p[len(p) // 2] ^= 0x55
raw(path, [{'name': b'e', 'payload': bytes(p), 'data': d, 'method': 8}]))",
         false},
        {"stored with a wrong checksum", "raw(path, [{'name': b'e', 'payload': b'abc', 'crc': 1}])", false},
        {"declares more compressed bytes than the file has", R"(
raw(path, [{'name': b'e', 'payload': b'abc'}])
b = bytearray(open(path, 'rb').read())
b[18:22] = struct.pack('<I', 1 << 30); cd = b.rfind(b'PK\x01\x02'); b[cd + 20:cd + 24] = struct.pack('<I', 1 << 30)
open(path, 'wb').write(b))",
         false},
        {"zip64 entry of 5 GiB", "raw(path, [{'name': b'e', 'payload': b'abc', 'zip64': 5 << 30}])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = file("hostile.zip");
        python(c.python, archive);
        // Returns a code instead of using EXPECT, because a failure recorded in the child would be
        // lost to the parent. 10: the archive did not open, 11: the entry did not, 12: no error
        // was reported, 13: too much was written.
        const auto readIt = [&]() {
            ZipReader reader;
            if (!reader.open(archive.string()))
                return 10;
            if (!reader.openEntry("e"))
                return c.nothingWritten ? 0 : 11; // refusing to open it is as good, when nothing was read
            std::ostringstream out;
            reader.readEntry(out);
            if (!reader.readFailed())
                return 12;
            // The longest real content among the cases is 256 * 200 = 51200 bytes, so 100000
            // leaves room for it but not for output that follows a declared size of gigabytes.
            if (out.str().size() > 100000 || (c.nothingWritten && !out.str().empty()))
                return 13;
            return 0;
        };
        // The cap leaves 256 MiB, far below the 3 GB and 5 GiB declared, so allocating such a size
        // up front fails and gives 100.
        if (kSanitized)
            EXPECT_EQ(readIt(), 0);
        else
            EXPECT_EQ(withAddressSpaceCap(256u << 20, readIt), 0) << "100: an allocation failed";
    }
}

TEST_F(ZipTest, filesThatAreNoArchiveDoNotOpen)
{
    const fs::path good = file("good.zip");
    python("zipfile.ZipFile(path, 'w').writestr('a.txt', 'a' * 100)", good);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // An end record without a comment is 22 bytes long, so the last two cases cut off exactly this
    // record, or keep nothing but it.
    const std::pair<const char*, std::string> cases[] = {
        {"text", "this is not a zip archive at all\n"},
        {"empty", ""},
        {"noise", randomBytes(4096, 3)},
        {"without its end record", bytes.substr(0, bytes.size() - 22)},
        {"only an end record claiming entries", bytes.substr(bytes.size() - 22)},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        const fs::path path = file("bad.zip");
        // The temporary stream is closed at the end of this statement, so the content has reached
        // the file before the reader opens it. Each round overwrites the one before.
        std::ofstream(path, std::ios::binary) << content;
        ZipReader reader;
        EXPECT_FALSE(reader.open(path.string()));
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.files().empty());
    }
    ZipReader reader;
    EXPECT_FALSE(reader.open(file("missing.zip").string()));
    // A missing file is a plain failure; the flag is for paths that exist but are something else,
    // such as the folder below.
    EXPECT_FALSE(reader.notRegularFile());
    EXPECT_FALSE(reader.open(data.root().string())) << "a folder";
    EXPECT_TRUE(reader.notRegularFile());
}

// Only a regular file is read: a FIFO without a writer (whose ordinary open would wait for one for
// good), a device or a link to one is refused at once.
TEST_F(ZipTest, aReaderRefusesAnythingButARegularFileWithoutWaiting)
{
    // Nobody opens the other end, so a reader that opened the FIFO in the ordinary way would hang
    // the test here.
    const fs::path fifo = file("show.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path device = file("device.zip");
    // The link itself is harmless to look at; the reader has to judge its target, a device that
    // never reaches an end.
    fs::create_symlink("/dev/zero", device);
    for (const fs::path& path : {fifo, device}) {
        SCOPED_TRACE(path.filename().string());
        ZipReader reader;
        EXPECT_FALSE(reader.open(path.string()));
        EXPECT_TRUE(reader.notRegularFile());
        EXPECT_FALSE(reader.isOpen());
    }
    // A regular file after a refused one reads as usual.
    const fs::path good = file("good.zip");
    python("zipfile.ZipFile(path, 'w').writestr('a.txt', 'a' * 100)", good);
    ZipReader reader;
    // The same reader is refused first, to show that the flag and state of that attempt are
    // cleared by the next open.
    EXPECT_FALSE(reader.open(fifo.string()));
    ASSERT_TRUE(reader.open(good.string()));
    EXPECT_FALSE(reader.notRegularFile());
    EXPECT_EQ(reader.files(), std::vector<std::string>{"a.txt"});
}

TEST_F(ZipTest, largeEntriesRoundTripThroughBothClasses)
{
    const fs::path archive = file("round.zip");
    const std::string big = randomBytes(300000, 4);
    const std::string text(200000, 'k');
    {
        ZipWriter zip;
        ASSERT_TRUE(zip.open(archive.string()));
        // Pointers spare copies of the large strings; both pairs have the same type, which the
        // braced list needs.
        for (const auto& [name, content] : {std::pair{"big.bin", &big}, std::pair{"dir/text.txt", &text}}) {
            ASSERT_TRUE(zip.addEntry(name));
            std::istringstream in(*content);
            zip.writeEntry(in);
        }
        zip.close();
        EXPECT_FALSE(zip.isOpen());
        EXPECT_FALSE(zip.failed());
    }
    ASSERT_TRUE(unzipTestPasses(archive));
    {
        ZipWriter zip;
        // With true the archive is added to: the listing below still has the two earlier entries,
        // followed by the new one. The end of this block closes it.
        ASSERT_TRUE(zip.open(archive.string(), true));
        ASSERT_TRUE(zip.addEntry("added.txt"));
        std::istringstream in("more");
        zip.writeEntry(in);
    }
    ASSERT_TRUE(unzipTestPasses(archive));
    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    EXPECT_EQ(reader.files(), (std::vector<std::string>{"big.bin", "dir/text.txt", "added.txt"}));
    for (const auto& [name, content] : {std::pair{"big.bin", big}, std::pair{"dir/text.txt", text},
                                        std::pair{"added.txt", std::string("more")}}) {
        ASSERT_TRUE(reader.openEntry(name));
        std::ostringstream out;
        reader.readEntry(out);
        EXPECT_FALSE(reader.readFailed()) << name << ": " << reader.readError();
        // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of thousands of
        // bytes.
        EXPECT_TRUE(out.str() == content) << name;
    }
}

// Entries deflated ahead of time, on other threads, read back like streamed ones: sizes, check
// values and content, also for an empty entry and one of exactly the read block.
TEST_F(ZipTest, entriesDeflatedAheadRoundTripAndBrokenOnesFailTheArchive)
{
    const fs::path archive = file("ahead.zip");
    const std::vector<std::pair<std::string, std::string>> entries{{"images/noise.png", randomBytes(300000, 5)},
                                                                   {"/text.txt", std::string(70000, 'k')},
                                                                   {"empty", ""},
                                                                   {"block", randomBytes(65536, 6)}};
    // Sized before the threads start, so each one writes its own element and no lock is needed.
    std::vector<ZipWriter::Deflated> deflated(entries.size());
    {
        std::vector<std::thread> threads;
        // i is captured by value because the loop changes it while threads run; the rest is shared
        // by reference, which holds only because the threads are joined before this block ends.
        for (size_t i = 0; i < entries.size(); ++i)
            threads.emplace_back([&, i] {
                std::istringstream in(entries[i].second);
                deflated[i] = ZipWriter::deflate(in);
            });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_LT(deflated[1].data.size(), 1000u) << "compressed";
    {
        ZipWriter zip;
        EXPECT_FALSE(zip.addDeflatedEntry("early", deflated[0])) << "no archive open";
        ASSERT_TRUE(zip.open(archive.string()));
        // A streamed entry goes first and is left open, so the ready-made ones must follow it
        // correctly in the same archive.
        ASSERT_TRUE(zip.addEntry("streamed.txt"));
        std::istringstream in("streamed");
        zip.writeEntry(in);
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_TRUE(zip.addDeflatedEntry(entries[i].first.c_str(), deflated[i])) << entries[i].first;
        zip.close();
        EXPECT_FALSE(zip.failed());
    }
    ASSERT_TRUE(unzipTestPasses(archive));
    // The sizes are those before compression, so the deflated result has to carry them along. The
    // leading slash of /text.txt is dropped here as in addEntry.
    EXPECT_EQ(pythonListing(archive), (std::vector<std::string>{"streamed.txt 8", "images/noise.png 300000",
                                                                "text.txt 70000", "empty 0", "block 65536"}));
    ZipReader reader;
    ASSERT_TRUE(reader.open(archive.string()));
    for (const auto& [name, content] : entries) {
        // The reader needs the exact stored name, so the slash is removed for the lookup. The
        // temporary string lives until the call is over.
        ASSERT_TRUE(reader.openEntry((name[0] == '/' ? name.substr(1) : name).c_str()));
        std::ostringstream out;
        reader.readEntry(out);
        EXPECT_FALSE(reader.readFailed()) << name << ": " << reader.readError();
        EXPECT_TRUE(out.str() == content) << name;
    }

    // A source that could not be read is not added, and the archive is not to be trusted.
    std::istringstream broken("x");
    // Unlike the failed stream given to writeEntry in the first test, which leaves an empty entry,
    // a bad source here makes the add fail and marks the whole archive as failed.
    broken.setstate(std::ios::badbit);
    ZipWriter zip;
    ASSERT_TRUE(zip.open(file("broken.zip").string()));
    EXPECT_FALSE(zip.addDeflatedEntry("bad", ZipWriter::deflate(broken)));
    EXPECT_TRUE(zip.failed());
}

} // namespace
} // namespace ks
