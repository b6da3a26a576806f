/*
 * Tests how a program run sets up, empties and removes its folders, on real files below a
 * temporary data folder. One Filesystem object stands for one run: the constructor sets the data
 * path, createDirectories makes the data folder and names the others, setDirectories makes the
 * run's temporary folder, reset empties it, and the destructor removes it and checks the cache
 * size. Paths are handed over in globals, which a later object overwrites. The inner blocks decide
 * when a run ends, so the checks on shutdown stand after them.
 */
#include "core/ViewState.h"
#include "files/Filesystem.h"
#include "files/RunFolders.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"
#include "support/Unchangeable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The constructor alone sets appDataDir, so a new object is made after each change of the
// environment. An empty or relative XDG_DATA_HOME is treated like an unset one.
TEST(FilesystemTest, dataFolderFollowsXdgDataHomeOrFallsBackToTheHomeFolder)
{
    ks::test::TempDataDir data;
    {
        ks::Filesystem filesystem;
        EXPECT_EQ(ks::appDataDir, data.appData());
        EXPECT_FALSE(fs::exists(ks::appDataDir)); // naming it does not create it
    }
    const fs::path home = data.root() / "home";
    for (const char* xdg : {"", "relative/data"}) {
        setenv("XDG_DATA_HOME", xdg, 1);
        ks::Filesystem filesystem;
        EXPECT_EQ(ks::appDataDir, home / ".local" / "share" / "KsChoreon3") << '"' << xdg << '"';
    }
    unsetenv("XDG_DATA_HOME");
    ks::Filesystem filesystem;
    EXPECT_EQ(ks::appDataDir, home / ".local" / "share" / "KsChoreon3");
}

TEST(FilesystemTest, createDirectoriesMakesOnlyTheDataFolderAndGivesTheFoldersTheirDefaults)
{
    ks::test::TempDataDir data;
    setenv("XDG_DATA_HOME", (data.root() / "deep" / "er" / "data").c_str(), 1);
    setenv("TMPDIR", data.root().c_str(), 1);
    ks::Filesystem filesystem;
    filesystem.createDirectories();
    const fs::path app = data.root() / "deep" / "er" / "data" / "KsChoreon3";
    const fs::path home = data.root() / "home";
    EXPECT_TRUE(fs::is_directory(app));
    EXPECT_EQ(ks::paviraCacheDir, app / "pavira_cache");
    EXPECT_EQ(ks::defaultLibDir, app / "defaultLib");
    EXPECT_EQ(ks::libraryDir, app / "defaultLib");
    EXPECT_EQ(ks::globTmpDir.parent_path(), data.root());
    // regex_match takes the whole name: "KSC" and exactly ten letters or digits. The clean-up at a
    // start goes by the same form.
    EXPECT_TRUE(std::regex_match(ks::globTmpDir.filename().string(), std::regex("KSC[0-9A-Za-z]{10}")))
        << ks::globTmpDir;
    for (const fs::path& dir : {ks::globTmpDir, ks::paviraCacheDir, ks::defaultLibDir})
        EXPECT_FALSE(fs::exists(dir)) << dir;
    for (const fs::path* dir : {&ks::openProjectDir, &ks::saveProjectDir, &ks::importProjectDir, &ks::importImgDir,
                                &ks::musicDir, &ks::videoDir, &ks::exportDir})
        EXPECT_EQ(*dir, home);
    EXPECT_TRUE(ks::configPath.empty());
}

// What a folder holds, as "name" or "name/" for folders, sorted.
std::vector<std::string> contents(const fs::path& folder)
{
    std::vector<std::string> names;
    // The walk does not enter linked folders, so a link to a folder is one entry, with a "/"
    // because is_directory does follow it. The order of the walk is not fixed, hence the sort.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the set-id and sticky bits, so the result can be compared directly with
// owner_all.
fs::perms permissions(const fs::path& p)
{
    return fs::status(p).permissions() & fs::perms::all;
}

// Points TMPDIR at a folder below the test's own data, so that the clean-up at a start meets only
// what the test put there.
class FilesystemFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(tmp());
        setenv("TMPDIR", tmp().c_str(), 1);
    }
    fs::path tmp() const { return data.root() / "tmp"; }

    ks::test::TempDataDir data;
};

TEST_F(FilesystemFolders, resetEmptiesOnlyTheRunsFolderAndPointsAtANewProject)
{
    const fs::path outside = data.root() / "outside";
    fs::create_directories(outside / "keep");
    std::ofstream(outside / "keep" / "precious.txt") << "x";
    ks::test::LogCapture log;
    fs::path run;
    {
        ks::Filesystem filesystem;
        filesystem.createDirectories();
        const fs::path named = ks::globTmpDir;
        filesystem.setDirectories();
        run = ks::globTmpDir;
        EXPECT_EQ(run, named);
        EXPECT_EQ(permissions(run), fs::perms::owner_all);
        EXPECT_EQ(contents(run), std::vector<std::string>{"images/"});

        std::ofstream(run / "left.txt") << "x";
        std::ofstream(run / "images" / "old.png") << "x";
        fs::create_directories(run / "import" / "deep");
        // Links to an outside folder, one at the top and one a level down: emptying the run's
        // folder has to take the links and leave what they point at.
        fs::create_directory_symlink(outside / "keep", run / "link");
        fs::create_directory_symlink(outside / "keep", run / "images" / "link");
        filesystem.reset();
        filesystem.reset();
        EXPECT_EQ(ks::globTmpDir, run);
        EXPECT_EQ(contents(run), std::vector<std::string>{"images/"});
        EXPECT_EQ(permissions(run), fs::perms::owner_all);
        EXPECT_EQ(ks::projectPath, data.root() / "home" / "newProject.ksp");
        EXPECT_EQ(contents(outside), (std::vector<std::string>{"keep/", "keep/precious.txt"}));

        // Gone behind its back: the next reset makes it again.
        fs::remove_all(run);
        filesystem.reset();
        EXPECT_EQ(contents(ks::globTmpDir), std::vector<std::string>{"images/"});
        // Read again, as the folder made anew is not required to have the old name.
        run = ks::globTmpDir;
    }
    EXPECT_FALSE(fs::exists(run)); // the run's temporary files go at shutdown
    EXPECT_TRUE(fs::exists(outside / "keep" / "precious.txt"));
    EXPECT_EQ(log.count("reset filesystem, , remove_all(globTmpDir), setDirectories()"), 3);
}

TEST_F(FilesystemFolders, twoInstancesNeverShareNorDeleteEachOthersFolder)
{
    // Held by pointer so that this run can end in mid-test, after the second one has come and
    // gone.
    auto first = std::make_unique<ks::Filesystem>();
    first->createDirectories();
    first->setDirectories();
    const fs::path firstDir = ks::globTmpDir;
    std::ofstream(firstDir / "images" / "mine.png") << "x";
    // Something else already holds a name this run could draw.
    const fs::path stranger = tmp() / "KSCstranger0";
    fs::create_directories(stranger / "images");
    std::ofstream(stranger / "images" / "theirs.png") << "x";

    fs::path secondDir;
    for (const fs::path& drawn : {firstDir, stranger}) {
        SCOPED_TRACE(drawn);
        ks::Filesystem second;
        second.createDirectories();
        // Has to stand after createDirectories, which sets the global to a fresh name, and before
        // setDirectories, which acts on it. One name belongs to a live run, the other to a folder
        // without a lock file; both have to be given up for a new one.
        ks::globTmpDir = drawn; // the second instance draws a name that is taken
        second.setDirectories();
        secondDir = ks::globTmpDir;
        EXPECT_NE(secondDir, drawn);
        EXPECT_EQ(secondDir.parent_path(), tmp());
        EXPECT_EQ(permissions(secondDir), fs::perms::owner_all);
        EXPECT_EQ(contents(secondDir), std::vector<std::string>{"images/"});
        // Would delete the other folder's picture if the taken name had been adopted.
        second.reset();
    }
    EXPECT_FALSE(fs::exists(secondDir));
    EXPECT_EQ(contents(firstDir), (std::vector<std::string>{"images/", "images/mine.png"}));
    EXPECT_EQ(contents(stranger), (std::vector<std::string>{"images/", "images/theirs.png"}));

    // The global last named the second run's folder. The first run still resets its own and puts
    // that name back, so it does not depend on the global to know what it owns.
    first->reset();
    EXPECT_EQ(ks::globTmpDir, firstDir);
    first.reset();
    EXPECT_FALSE(fs::exists(firstDir));
    EXPECT_TRUE(fs::exists(stranger / "images" / "theirs.png"));
}

// A run killed while it uses its temporary folder leaves it behind, pictures and all. The next
// start removes it, and an import folder a killed run left; it keeps the folder of a run still
// going, folders of that form without their lock file (another program's, or an older version's),
// a link of that name and names of other forms.
TEST_F(FilesystemFolders, theStartRemovesTheFoldersOfKilledRunsAndNothingElse)
{
    // A run still going, in this process.
    ks::Filesystem going;
    going.createDirectories();
    going.setDirectories();
    const fs::path live = ks::globTmpDir;

    int ready[2];
    // fork gives the child its own copy of the globals, so the parent learns the folder's name
    // through this pipe.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The child must not return into the test runner, hence _exit and the endless pause.
        // SIGKILL lets no destructor run, so the folder stays behind. The death signal set above
        // ends the child if the parent goes first.
        ks::Filesystem run;
        run.createDirectories();
        run.setDirectories();
        std::ofstream(ks::globTmpDir / "images" / "pic.png") << "x";
        const std::string name = ks::globTmpDir.string() + "\n";
        if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    std::string name;
    char c = 0;
    // The parent has closed its own write end, so read returns 0 if the child exits early instead
    // of waiting forever. The line feed ends the name, as the living child keeps its end open.
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        name += c;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has returned, so the child and its hold on the lock are gone before the next start
    // looks.
    const fs::path killed = name;
    ASSERT_TRUE(fs::exists(killed / "images" / "pic.png")) << name;

    // Folders with a lock file nobody holds, and ones to keep.
    auto folderWithLock = [](const fs::path& folder) {
        fs::create_directories(folder / "images");
        std::ofstream(folder / "images" / "pic.png") << "x";
        std::ofstream(ks::RunFolderLock::lockFileOf(folder)) << "";
        return folder;
    };
    const fs::path import = folderWithLock(tmp() / "KSC-import-a1B2c3D4e5");
    const fs::path noLock = tmp() / "KSCnolock0001";
    fs::create_directories(noLock / "images");
    const fs::path target = folderWithLock(data.root() / "elsewhere");
    const fs::path link = tmp() / "KSClink000001";
    // Has a fitting name and a free lock file, so being a link is the one thing that keeps it.
    fs::create_directory_symlink(target, link);
    std::ofstream(ks::RunFolderLock::lockFileOf(link)) << "";
    // Each name misses the form in one point: five characters, eleven, nine after "-import-", and
    // an underscore among the ten. Their lock files are free, so the name alone has to save them.
    const std::vector<fs::path> otherForms = {folderWithLock(tmp() / "KSCshort"), folderWithLock(tmp() / "KSCa1b2c3d4e5f"),
                                              folderWithLock(tmp() / "KSC-import-a1b2c3d4e"),
                                              folderWithLock(tmp() / "KSCa1b2c3d4_5")};
    ks::test::LogCapture log;
    {
        ks::Filesystem start;
        start.createDirectories();
        start.setDirectories();
    }
    for (const fs::path& gone : {killed, import}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_FALSE(fs::exists(ks::RunFolderLock::lockFileOf(gone))) << gone;
        EXPECT_EQ(log.count("Removed the temporary folder of a run that did not end cleanly: " + gone.string()), 1);
    }
    for (const fs::path& kept : {live, noLock, target, link})
        EXPECT_TRUE(fs::is_directory(kept / "images")) << kept;
    for (const fs::path& kept : otherForms)
        EXPECT_TRUE(fs::exists(kept / "images" / "pic.png")) << kept;
    EXPECT_TRUE(fs::is_symlink(link));
}

// A run's folder that could not be removed at its exit keeps its lock file, so that each later
// start finds it abandoned and tries again, until it goes.
TEST_F(FilesystemFolders, aFolderThatCouldNotBeRemovedKeepsItsLockUntilAStartRemovesIt)
{
    fs::path run;
    // Declared outside the block so that the file is still held when the destructor at its end
    // tries to remove the folder.
    std::unique_ptr<ks::test::Unchangeable> stuck;
    {
        ks::Filesystem filesystem;
        filesystem.createDirectories();
        filesystem.setDirectories();
        run = ks::globTmpDir;
        const fs::path pic = run / "images" / "stuck" / "pic.png";
        fs::create_directories(pic.parent_path());
        std::ofstream(pic) << "x";
        stuck = std::make_unique<ks::test::Unchangeable>(pic);
        if (!stuck->holds())
            GTEST_SKIP() << "no way to keep a file from being removed here";
    }
    EXPECT_TRUE(fs::exists(run / "images" / "stuck" / "pic.png"));
    EXPECT_TRUE(fs::exists(ks::RunFolderLock::lockFileOf(run)));

    // Begins after the first shutdown, so the counts cover the two later starts alone.
    ks::test::LogCapture log;
    {
        ks::Filesystem start;
        start.createDirectories();
        start.setDirectories();
    }
    EXPECT_TRUE(fs::exists(ks::RunFolderLock::lockFileOf(run))) << "still stuck: tried again next time";
    EXPECT_EQ(log.count("Could not remove the temporary folder of an ended run " + run.string()), 1);

    stuck->release();
    {
        ks::Filesystem start;
        start.createDirectories();
        start.setDirectories();
    }
    EXPECT_FALSE(fs::exists(run));
    EXPECT_FALSE(fs::exists(ks::RunFolderLock::lockFileOf(run)));
    EXPECT_EQ(log.count("Removed the temporary folder of a run that did not end cleanly: " + run.string()), 1);
}

TEST_F(FilesystemFolders, shutdownKeepsAPatternCacheOfUpTo200MiB)
{
    const fs::path outsideBig = data.root() / "big.bin";
    std::ofstream(outsideBig).close();
    // 300 MiB is above the limit by itself: if the link to it were followed, even the empty case
    // would lose its cache.
    fs::resize_file(outsideBig, 300u << 20);
    struct Case {
        std::uintmax_t bytes;
        bool kept;
        const char* line;
    };
    // 200 * 1024 * 1024 = 209715200 bytes are still kept, and one byte more is too much. The log
    // gives whole MB, so both cases print 200.
    const Case cases[] = {
        {209715200, true, "Pavira cache is 200 MB"},
        {209715201, false, "Pavira cache is 200 MB, deleting..."},
        {0, true, "Pavira cache is 0 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Stands outside the inner block because the cache lines are written while the Filesystem
        // is destroyed.
        ks::test::LogCapture log;
        fs::path cache;
        {
            ks::Filesystem filesystem;
            filesystem.createDirectories();
            cache = ks::paviraCacheDir;
            // The cases share one data folder and the first leaves its cache in place;
            // create_symlink would throw on the links still there.
            fs::remove_all(cache);
            fs::create_directories(cache / "patterns" / "sub");
            // Sparse files: sizes without the disk space.
            const std::pair<fs::path, std::uintmax_t> files[] = {
                {cache / "index.json", c.bytes / 4}, {cache / "patterns" / "a.bin", c.bytes / 4},
                {cache / "patterns" / "sub" / "b.bin", c.bytes - 2 * (c.bytes / 4)}};
            // The sizes add up to exactly c.bytes: 209715201 gives 52428800 twice and 104857601.
            // No file passes the limit alone, so the walk has to sum over all three levels.
            for (const auto& [file, size] : files) {
                std::ofstream(file).close();
                fs::resize_file(file, size);
            }
            // Links are not counted, and a dangling one does not stop the walk.
            fs::create_symlink(outsideBig, cache / "patterns" / "big-link");
            fs::create_symlink(data.root() / "gone", cache / "dangling");
        }
        EXPECT_EQ(fs::exists(cache), c.kept);
        EXPECT_TRUE(fs::exists(outsideBig));
        // Without the line feed, "Pavira cache is 200 MB" would also match the line that goes on
        // with ", deleting...".
        EXPECT_EQ(log.count(std::string(c.line) + "\n"), 1) << log.text();
        EXPECT_EQ(log.count("Could not inspect pavira cache"), 0) << log.text();
        EXPECT_TRUE(log.text().ends_with("The application was terminated correctly\n")) << log.text();
    }

    ks::test::LogCapture log;
    {
        ks::Filesystem filesystem;
        filesystem.createDirectories();
        // A missing cache folder counts as empty and must not keep the shutdown from its last log
        // line.
        fs::remove_all(ks::paviraCacheDir);
    }
    EXPECT_EQ(log.count("Pavira cache is 0 MB\n"), 1) << log.text();
    EXPECT_TRUE(log.text().ends_with("The application was terminated correctly\n")) << log.text();
}

} // namespace
