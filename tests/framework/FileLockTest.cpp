// The one lock every file and folder lock of the application goes through.
#include "fw/FileLock.h"

#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks {
namespace {

namespace fs = std::filesystem;
using fw::FileLock;

int accessMode(int fd)
{
    return ::fcntl(fd, F_GETFL) & O_ACCMODE;
}

// A file is opened for writing, as an exclusive lock needs on NFS, and locked exclusively: a
// second lock is refused as busy without a log line, and taken once the first goes. A folder is
// opened for reading and still locked exclusively. A FIFO does not block the open.
TEST(FileLockTest, filesAreOpenedForWritingAndLockedExclusively)
{
    test::TempDataDir data;
    test::LogCapture log;
    const fs::path file = data.root() / "a.lock";
    FileLock first(file, FileLock::Open::Create, FileLock::Wait::No);
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_TRUE(first.exclusive());
    EXPECT_EQ(accessMode(first.fd()), O_RDWR);
    EXPECT_EQ(::fcntl(first.fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(::fcntl(first.fd(), F_GETFL) & O_NONBLOCK, 0);

    FileLock second(file, FileLock::Open::Existing, FileLock::Wait::No);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.busy());
    EXPECT_EQ(second.error(), 0);
    // A shared lock is refused as well: a probe that may only read still sees the holder.
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(reader, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(reader);

    FileLock moved = std::move(first);
    EXPECT_TRUE(FileLock(file, FileLock::Open::Existing, FileLock::Wait::No).busy()) << "moved, still held";
    moved.release();
    EXPECT_TRUE(FileLock(file, FileLock::Open::Existing, FileLock::Wait::Yes).held());

    const fs::path folder = data.root() / "folder";
    fs::create_directories(folder);
    FileLock folderLock(folder / ".", FileLock::Open::Existing, FileLock::Wait::Yes);
    ASSERT_TRUE(folderLock.held()) << folderLock.error();
    EXPECT_TRUE(folderLock.exclusive());
    EXPECT_EQ(accessMode(folderLock.fd()), O_RDONLY);
    EXPECT_TRUE(FileLock(folder, FileLock::Open::Existing, FileLock::Wait::No).busy());

    const fs::path fifo = data.root() / "fifo.lock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(FileLock(fifo, FileLock::Open::Existing, FileLock::Wait::No).held());
    EXPECT_EQ(log.count("lock"), 0) << log.text();
}

// A missing file asked for as existing, and a name already taken asked for as new, fail quietly
// (the callers expect them); any other failure is logged with the path and kept in `error`. A
// link is never followed.
TEST(FileLockTest, failuresOtherThanExpectedOnesAreLogged)
{
    test::TempDataDir data;
    test::LogCapture log;
    const fs::path missing = data.root() / "missing.lock";
    FileLock absent(missing, FileLock::Open::Existing, FileLock::Wait::No);
    EXPECT_FALSE(absent.held());
    EXPECT_EQ(absent.error(), ENOENT);
    std::ofstream(data.root() / "taken.lock").close();
    FileLock taken(data.root() / "taken.lock", FileLock::Open::CreateNew, FileLock::Wait::No);
    EXPECT_EQ(taken.error(), EEXIST);
    EXPECT_EQ(log.count("lock"), 0) << log.text();

    struct Case {
        fs::path path;
        FileLock::Open open;
        int error;
    };
    fs::create_symlink(data.root() / "taken.lock", data.root() / "link.lock");
    const Case cases[] = {
        {data.root() / "no folder" / "a.lock", FileLock::Open::Create, ENOENT},
        {data.root() / "link.lock", FileLock::Open::Existing, ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        FileLock lock(c.path, c.open, FileLock::Wait::No);
        EXPECT_FALSE(lock.held());
        EXPECT_FALSE(lock.busy());
        EXPECT_EQ(lock.error(), c.error);
        EXPECT_EQ(log.count("Could not open " + c.path.string() + " to lock it"), 1) << log.text();
    }
}

} // namespace
} // namespace ks
