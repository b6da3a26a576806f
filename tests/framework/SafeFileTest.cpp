#include "fw/SafeFile.h"

#include "support/FileSizeLimit.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

} // namespace

TEST(SafeFile, concurrentWritersOfOneFileEachReplaceItWhole)
{
    ks::test::TempDataDir dir;
    const fs::path file = dir.root() / "out" / "shared.json";
    // Large enough that a write takes several system calls.
    std::vector<std::string> versions;
    for (char c = 'a'; c < 'a' + 6; ++c)
        versions.push_back(std::string(256 * 1024 + (c - 'a'), c));
    const std::set<std::string> valid(versions.begin(), versions.end());
    ASSERT_TRUE(ks::fw::writeFileSafely(file, versions[0]));

    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (writing) {
            if (!valid.count(readAll(file)))
                ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (const std::string& v : versions)
        writers.emplace_back([&, v] {
            for (int i = 0; i < 40; ++i)
                if (!ks::fw::writeFileSafely(file, v))
                    ++failures;
        });
    for (auto& w : writers)
        w.join();
    writing = false;
    reader.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0) << "a reader saw a file that no writer wrote";
    EXPECT_TRUE(valid.count(readAll(file)));
    EXPECT_EQ(folderEntries(file.parent_path()), std::vector<std::string>{"shared.json"}) << "temporaries left";
}

TEST(SafeFile, failedWriteKeepsTheTargetAndLeavesNoTemporary)
{
    ks::test::TempDataDir dir;
    const fs::path file = dir.root() / "w" / "kept.txt";
    ASSERT_TRUE(ks::fw::writeFileSafely(file, "old"));
    {
        ks::test::FileSizeLimit full(16);
        EXPECT_FALSE(ks::fw::writeFileSafely(file, std::string(1000, 'x')));
    }
    EXPECT_EQ(readAll(file), "old");
    EXPECT_EQ(folderEntries(file.parent_path()), std::vector<std::string>{"kept.txt"}) << "temporaries left";
}

TEST(SafeFile, copyReplacesTheTargetWithTheWholeSourceOrLeavesItAlone)
{
    ks::test::TempDataDir dir;
    fs::path source = dir.root() / "archive.zip";
    fs::path target = dir.root() / "out" / "show.ksp";
    // Several pieces of the copy buffer, the last one partial.
    std::string big;
    for (int i = 0; big.size() < 200001; ++i)
        big += std::to_string(i) + ",";
    { std::ofstream(source, std::ios::binary) << big; }
    ASSERT_TRUE(ks::fw::writeFileSafely(target, "old"));

    ASSERT_TRUE(ks::fw::copyFileSafely(source, target));
    EXPECT_EQ(readAll(target), big);

    ASSERT_TRUE(ks::fw::writeFileSafely(target, "old"));
    EXPECT_FALSE(ks::fw::copyFileSafely(dir.root() / "missing.zip", target));
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(folderEntries(target.parent_path()), std::vector<std::string>{"show.ksp"});
}

// A name taken exclusively: a file already there stays as it is, and of many writers racing for
// one free name exactly one gets it, whole.
TEST(SafeFile, createTakesOnlyAFreeNameAndOneWriterWinsIt)
{
    ks::test::TempDataDir dir;
    const fs::path taken = dir.root() / "lib" / "taken.png";
    ASSERT_TRUE(ks::fw::writeFileSafely(taken, "first"));
    std::error_code ec;
    EXPECT_FALSE(ks::fw::createFileSafely(taken, "second", &ec));
    EXPECT_EQ(ec, std::errc::file_exists);
    EXPECT_EQ(readAll(taken), "first");
    EXPECT_EQ(folderEntries(taken.parent_path()), std::vector<std::string>{"taken.png"});

    const fs::path free = dir.root() / "lib" / "free.png";
    std::vector<std::string> versions;
    for (char c = 'a'; c < 'a' + 8; ++c)
        versions.push_back(std::string(64 * 1024, c));
    std::atomic<int> won{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (const std::string& v : versions)
        writers.emplace_back([&, v] {
            std::error_code e;
            if (ks::fw::createFileSafely(free, v, &e))
                ++won;
            else if (e == std::errc::file_exists)
                ++refused;
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(won, 1);
    EXPECT_EQ(refused, 7);
    const std::string kept = readAll(free);
    EXPECT_NE(std::find(versions.begin(), versions.end(), kept), versions.end());
    std::vector<std::string> names = folderEntries(free.parent_path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"free.png", "taken.png"}));
}

// A staged replace looks at the target once more, under the folder's lock, just before the
// rename: refused, the target stays as it is and nothing is left beside it; agreed, the target
// is replaced whole, and what is looked at right after is this write. Through a link (also a
// chain of them, relative or not) the file the link names is replaced and the link stays.
TEST(SafeFile, aStagedReplaceRenamesOnlyWhenItsLastLookAgreesAndWritesThroughLinks)
{
    ks::test::TempDataDir dir;
    const fs::path source = dir.root() / "archive.zip";
    { std::ofstream(source, std::ios::binary) << "new show"; }
    const fs::path real = dir.root() / "shows" / "real" / "show.ksp";
    ASSERT_TRUE(ks::fw::writeFileSafely(real, "old show"));
    const fs::path first = dir.root() / "shows" / "first.ksp";
    const fs::path second = dir.root() / "second.ksp";
    fs::create_symlink(fs::path("real") / "show.ksp", first);
    fs::create_symlink(first, second);

    for (const fs::path& target : {real, first, second}) {
        SCOPED_TRACE(target.filename().string());
        ASSERT_TRUE(ks::fw::writeFileSafely(real, "old show"));
        {
            ks::fw::StagedReplace refused;
            ASSERT_TRUE(refused.stage(source, target));
            EXPECT_EQ(refused.target(), real);
            std::error_code ec;
            EXPECT_FALSE(refused.commit([] { return false; }, [] { ADD_FAILURE() << "not replaced"; }, &ec));
            EXPECT_EQ(ec, std::errc::operation_canceled);
        }
        EXPECT_EQ(readAll(real), "old show");
        EXPECT_EQ(folderEntries(real.parent_path()), std::vector<std::string>{"show.ksp"});

        ks::fw::StagedReplace agreed;
        ASSERT_TRUE(agreed.stage(source, target));
        // However long the commit waits, the staged copy is no abandoned temporary.
        for (const std::string& name : folderEntries(real.parent_path())) {
            if (name != "show.ksp") {
                EXPECT_FALSE(ks::fw::removeUnlockedTemporary(real.parent_path() / name)) << name;
            }
        }
        std::string seen;
        ASSERT_TRUE(agreed.commit([] { return true; }, [&] { seen = readAll(target); }));
        EXPECT_EQ(seen, "new show");
        EXPECT_EQ(readAll(real), "new show");
        EXPECT_TRUE(fs::is_symlink(first));
        EXPECT_TRUE(fs::is_symlink(second));
        EXPECT_EQ(folderEntries(real.parent_path()), std::vector<std::string>{"show.ksp"});
    }

    // A loop of links names no file.
    fs::create_symlink(dir.root() / "loop-b", dir.root() / "loop-a");
    fs::create_symlink(dir.root() / "loop-a", dir.root() / "loop-b");
    ks::fw::StagedReplace loop;
    std::error_code ec;
    EXPECT_FALSE(loop.stage(source, dir.root() / "loop-a", &ec));
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
}

namespace {

// A show file beside an archive to put over it and a link to the show, and each way of replacing
// it with "new show": over the file, and staged through the link.
struct Replacing {
    Replacing()
    {
        std::ofstream(source, std::ios::binary) << "new show";
        fs::create_symlink("show.ksp", link);
    }
    std::vector<std::pair<std::string, std::function<bool()>>> ways() const
    {
        return {
            {"write", [this] { return ks::fw::writeFileSafely(file, "new show"); }},
            {"copy", [this] { return ks::fw::copyFileSafely(source, file); }},
            {"staged", [this] {
                 ks::fw::StagedReplace replace;
                 return replace.stage(source, file) && replace.commit({}, {});
             }},
            {"staged through a link", [this] {
                 ks::fw::StagedReplace replace;
                 return replace.stage(source, link) && replace.commit({}, {});
             }},
        };
    }

    ks::test::TempDataDir dir;
    fs::path source = dir.root() / "archive.zip";
    fs::path file = dir.root() / "show.ksp";
    fs::path link = dir.root() / "link.ksp";
};

// A group this process may give a file besides its own: any for root, else another it is a
// member of.
std::optional<gid_t> secondGroup()
{
    const gid_t own = ::getegid();
    if (::geteuid() == 0)
        return own == 4242 ? 4243 : 4242;
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups)
        if (group != own)
            return group;
    return std::nullopt;
}

} // namespace

// A replaced file keeps its permission bits, whichever way it is replaced; a new file gets the
// usual ones.
TEST(SafeFile, aReplacedFileKeepsItsMode)
{
    const Replacing show;
    const fs::path& file = show.file;
    for (const auto& [way, replace] : show.ways()) {
        for (const fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
            SCOPED_TRACE(way + " " + std::to_string(static_cast<int>(mode)));
            ASSERT_TRUE(ks::fw::writeFileSafely(file, "old show"));
            fs::permissions(file, mode);
            ASSERT_TRUE(replace());
            EXPECT_EQ(readAll(file), "new show");
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, mode);
            EXPECT_TRUE(fs::is_symlink(show.link));
        }
    }
}

// A show shared through its group (0660, the set-group-id bit too) stays the group's when it is
// replaced, whichever way. Where the group cannot be given (the writer is not a member), the
// write still succeeds and keeps the mode.
TEST(SafeFile, aReplacedFileKeepsItsGroupWhereTheSystemAllows)
{
    const std::optional<gid_t> group = secondGroup();
    if (!group)
        GTEST_SKIP() << "this process is a member of no second group";
    const Replacing show;
    const fs::path& file = show.file;
    struct stat info {};
    for (const auto& [way, replace] : show.ways()) {
        for (const mode_t mode : {mode_t(0660), mode_t(02770)}) {
            SCOPED_TRACE(way + " " + std::to_string(mode));
            ASSERT_TRUE(ks::fw::writeFileSafely(file, "old show"));
            ASSERT_EQ(::chown(file.c_str(), uid_t(-1), *group), 0);
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            ASSERT_TRUE(replace());
            EXPECT_EQ(readAll(file), "new show");
            ASSERT_EQ(::stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_gid, *group);
            EXPECT_EQ(info.st_mode & 07777, mode);
        }
    }

    if (::geteuid() != 0)
        return;
    // Another user replaces the file, in a folder open to all, of a group that user is not in.
    const fs::path shared = show.dir.root() / "shared";
    fs::create_directories(shared);
    fs::permissions(show.dir.root(), fs::perms(0755));
    fs::permissions(shared, fs::perms(0777));
    const fs::path other = shared / "show.ksp";
    ASSERT_TRUE(ks::fw::writeFileSafely(other, "old show"));
    ASSERT_EQ(::chown(other.c_str(), 0, *group), 0);
    ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
    constexpr uid_t nobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
        ::_exit(dropped && ks::fw::writeFileSafely(other, "new show") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write fails when the group cannot be kept";
    EXPECT_EQ(readAll(other), "new show");
    ASSERT_EQ(::stat(other.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 07777, mode_t(0666));
}

// Through a link whose target's folder is missing nothing is staged and no folder is made; a
// plain path still gets its folders.
TEST(SafeFile, aStagedReplaceThroughADanglingLinkMakesNoFolder)
{
    ks::test::TempDataDir dir;
    const fs::path source = dir.root() / "archive.zip";
    { std::ofstream(source, std::ios::binary) << "new show"; }
    const fs::path gone = dir.root() / "gone";
    const fs::path link = dir.root() / "link.ksp";
    fs::create_symlink(gone / "deeper" / "show.ksp", link);
    {
        ks::fw::StagedReplace replace;
        std::error_code ec;
        EXPECT_FALSE(replace.stage(source, link, &ec));
        EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    }
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::is_symlink(link));

    // A link into a folder that is there makes the file the link names.
    fs::create_directories(gone / "deeper");
    {
        ks::fw::StagedReplace replace;
        ASSERT_TRUE(replace.stage(source, link));
        ASSERT_TRUE(replace.commit({}, {}));
    }
    EXPECT_EQ(readAll(gone / "deeper" / "show.ksp"), "new show");

    const fs::path plain = dir.root() / "new" / "folder" / "show.ksp";
    ks::fw::StagedReplace replace;
    ASSERT_TRUE(replace.stage(source, plain));
    ASSERT_TRUE(replace.commit({}, {}));
    EXPECT_EQ(readAll(plain), "new show");
}
