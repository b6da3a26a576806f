// Saves of real archives: their layout read back by python3, and what a failed, killed or
// concurrent save leaves on disk.
#include "project/ProjectFixture.h"

#include "elements/RqSolidElement.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

using ProjectSave = ProjectFixture;

// Prints two lines: the entry names in the order the archive lists them, then the format version,
// the application version and the number of track groups. "5 4.5 1" is thus format 5, application
// 4.5 and one group. testzip reads every entry and checks its checksum, so a damaged archive stops
// the script before it prints anything.
const char* listArchive = R"(
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(" ".join(z.namelist()))
doc = json.loads(z.read("project.ks3"))
print(doc["formatVersion"], doc["appVersion"], len(doc["trackGroups"]))
)";

// Directory iteration has no fixed order, so the names are sorted before a test compares them.
// Folders are listed by name too, but not entered: the temporary folder with its pictures counts
// as just "images".
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One group with a single red element from 0 to 1000 on its first track, enough for the document
// to report one track group.
void addSolidGroup(TrackList& list)
{
    auto e = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    e->setTimes(0, 1000);
    TrackGroupRef g = list.addGroupFromProject(ProjectFixture::model(20), "G");
    g->getTracks()[0]->addElement(e, false);
}

// Calls tSaveProject directly, so the archive is complete when it returns and no thread has to be
// joined; only the completion still waits for an update.
TEST_F(ProjectSave, archiveHoldsTheDocumentThenThePicturesInStoreOrder)
{
    // The pictures are loaded against alphabetical order, so a save that sorted them by name would
    // give another listing than the one expected below.
    list->imageBuffer.loadImg(folder.write("zeta.png", smoothPicture(8, 8)));
    list->imageBuffer.loadImg(folder.write("alpha.png", rowPicture(4, 9)));
    // A picture whose file is gone is encoded from the store's pixels.
    fs::remove(list->imageBuffer.getImagePath(1));
    addSolidGroup(*list);
    fs::path target = folder.root() / "out" / "show.ksp";
    fs::create_directories(target.parent_path());
    projectSaved = false;

    ASSERT_TRUE(tree->tSaveProject(target, tree->getProjectData(), [] { projectSaved = true; }));
    EXPECT_EQ(python(listArchive, target), "project.ks3 save.json images/zeta.png images/alpha.png\n5 4.5 1\n");
    // Nothing but the archive may stay beside it, so a helper file left in the target folder fails
    // here.
    EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"show.ksp"});
    // The shared images folder is the show's: the save encoded the missing picture elsewhere.
    EXPECT_FALSE(fs::exists(list->imageBuffer.getImagePath(1)));
    // Completions run on the main thread, in the next update.
    EXPECT_FALSE(projectSaved);
    tree->update();
    EXPECT_TRUE(projectSaved);
    // The files the archive was built from are gone again; only the store's images folder remains
    // in the temporary folder.
    EXPECT_EQ(entries(globTmpDir), std::vector<std::string>{"images"});
}

// Stands in for the undo history with a plain counter of 4 that any kept mark clears. The flags
// and the counter are read once after the save thread ended and once after the update, which shows
// that the thread itself touches none of them.
TEST_F(ProjectSave, saveMarksTheProjectSavedOnlyInTheNextUpdate)
{
    int changes = 4;
    ProjectTree::Options options;
    options.getChangeCount = [&] { return changes; };
    options.changesKept = [&](std::uint64_t) { changes = 0; };
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    // The two escaped bytes are one letter, ö, in UTF-8. The status message shows it as a single
    // question mark, while the file keeps its real name, under which python3 opens it at the end.
    fs::path target = folder.root() / "Sh\xc3\xb6w.ksp";
    projectSaved = false;
    projectUntitled = true;
    // The result is dropped on purpose: messages from before the save must not be found by the
    // loop below.
    takeStatusMessages();

    tree->saveProject(target);
    // Waits for the background work only. The completion is still queued afterwards, so the checks
    // before the update do not race with it.
    tree->joinSaveThreads();
    EXPECT_FALSE(projectSaved);
    EXPECT_EQ(changes, 4) << "counted until the file holds them";
    tree->update();
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(projectUntitled);
    bool saved = false;
    for (const auto& m : takeStatusMessages())
        saved = saved || m.text == "Saved Sh?w.ksp";
    EXPECT_TRUE(saved);
    EXPECT_EQ(python(listArchive, target), "project.ks3 save.json\n5 4.5 0\n");
}

TEST_F(ProjectSave, documentOnlyAtTheChosenPath)
{
    // The dialog's answer has no extension; the save adds the one it offered, giving doc.ks3. A
    // document without its archive does not count as saving the project, so projectSaved stays
    // false.
    fs::path chosen = folder.root() / "doc";
    ProjectTree::Options options;
    options.chooseSavePath = [&](const fs::path&, const std::vector<std::string>& extensions) {
        EXPECT_EQ(extensions, std::vector<std::string>{"ks3"});
        return chosen;
    };
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    projectSaved = false;
    takeStatusMessages();
    tree->saveWithDialog();
    EXPECT_TRUE(fs::exists(folder.root() / "doc.ks3"));
    EXPECT_TRUE(statusShown("Saved doc.ks3"));
    EXPECT_FALSE(projectSaved);
}

TEST_F(ProjectSave, handlersTakeTheProjectGuardOnlyWhileALoadRuns)
{
    // Asks from a second thread, because the thread that holds a mutex cannot find out with
    // try_lock whether others are shut out. The thread is joined before its answer is read, and it
    // gives the mutex back if it got it.
    auto otherThreadCanLock = [&] {
        bool locked = false;
        std::thread([&] {
            locked = tree->projectMutex.try_lock();
            if (locked)
                tree->projectMutex.unlock();
        }).join();
        return locked;
    };
    {
        ProjectTree::ScopedProjectLock guard(tree);
        EXPECT_TRUE(otherThreadCanLock());
    }
    {
        // State 2 is enough for the guard to see a load as running; no load is started. The state
        // is set under the control's own mutex, which is released before the guard is taken.
        std::lock_guard lock(tree->getLoadControl()->mutex);
        tree->getLoadControl()->state = 2;
    }
    {
        ProjectTree::ScopedProjectLock guard(tree);
        EXPECT_FALSE(otherThreadCanLock());
    }
    EXPECT_TRUE(otherThreadCanLock());
    // A guard without a tree must be built and destroyed without touching a mutex.
    ProjectTree::ScopedProjectLock empty(nullptr);
}

// The given extension is replaced, not extended: x.json is written as x.ks3. An empty path is
// refused with false.
TEST_F(ProjectSave, documentOnlyTakesTheJsonExtension)
{
    fs::path out = folder.root() / "x.json";
    ASSERT_TRUE(ProjectTree::writeProjectJson(out, tree->getProjectData()));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(fw::JsonTree::load(folder.root() / "x.ks3").getValueForKey<int>("formatVersion"), 5);
    EXPECT_FALSE(ProjectTree::writeProjectJson({}, tree->getProjectData()));
}

// The changes a save's snapshot holds leave the count only once its file holds them: a save
// that fails (a full disk, a read-only file) leaves every one counted, and one that reaches its
// file leaves counted those made while it ran.
TEST_F(ProjectSave, onlyASaveThatReachedItsFileTakesItsChangesOffTheCount)
{
    // The undo history's count: `changes` not in a file, `made` ever.
    int changes = 0;
    // Only ever grows, so its value at the snapshot tells later how many edits came after it.
    std::uint64_t made = 0;
    ProjectTree::Options options;
    options.getChangeCount = [&] { return changes; };
    options.changeMark = [&] { return made; };
    // The mark is the value of `made` at the snapshot, so made - mark counts the edits since. In
    // the last case `made` goes from 14 to 19, the mark, and then to 21: min(7, 21 - 19) leaves 2.
    // The min keeps a finished save from raising the count.
    options.changesKept = [&](std::uint64_t mark) { changes = std::min(changes, static_cast<int>(made - mark)); };
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    addSolidGroup(*list);
    const fs::path target = folder.root() / "shows" / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(target, "old archive"));
    struct Case {
        const char* name;
        bool readOnly;
        // Writes of this process past it fail while the save runs; 0: none.
        rlim_t full;
        bool reached;
    };
    // The case that reaches its file must stay last: it replaces "old archive", which both failing
    // cases compare the target with.
    for (const Case& c : {Case{"a full disk", false, 64, false}, Case{"a read-only file", true, 0, false},
                          Case{"reached its file", false, 0, true}}) {
        SCOPED_TRACE(c.name);
        // All cases share one target, so the permissions are set anew each time; the last case
        // needs the write permission that the one before it took away.
        fs::permissions(target, c.readOnly ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
        changes = 5;
        made += 5;
        {
            // The limit holds for the whole process. It has to outlast the background write, so
            // the threads are joined inside this block, and it is lifted before the checks.
            std::optional<FileSizeLimit> limit;
            if (c.full)
                limit.emplace(c.full);
            // The mark must be taken before this call returns: the edits that follow have to count
            // as made after the snapshot.
            ASSERT_TRUE(tree->saveProject(target));
            // Two edits while it runs.
            changes += 2;
            made += 2;
            tree->joinSaveThreads();
        }
        EXPECT_EQ(changes, 7) << "counted until the save's end is told";
        tree->update();
        EXPECT_EQ(changes, c.reached ? 2 : 7);
        EXPECT_EQ(fileText(target) == "old archive", !c.reached);
    }
}

// With the target held by someone else and nothing new to store, the call starts no save at all,
// so the running count is 0 at once and there is nothing to join. A single unlock then frees the
// file.
TEST_F(ProjectSave, busyTargetWithoutChangesIsNotSavedAgain)
{
    fs::path target = folder.root() / "busy.ksp";
    tree->lockFile(target);
    tree->saveProject(target);
    EXPECT_EQ(tree->getRunningSaves(), 0);
    tree->unlockFile(target);
    EXPECT_FALSE(tree->isFileBusy(target));
}

TEST_F(ProjectSave, failedBuildLeavesTheOldFileAndNothingBesideIt)
{
    LogCapture log;
    fs::path target = folder.root() / "out" / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(target, "old archive"));
    // A picture that cannot be read: its file is a folder.
    list->imageBuffer.loadImg(folder.write("pic.png", smoothPicture(4, 4)));
    fs::path pic = list->imageBuffer.getImagePath(0);
    fs::remove(pic);
    // The path still exists but is a folder. A missing file would not do here, since the save
    // would encode that picture from the store's pixels and succeed.
    fs::create_directories(pic);
    takeStatusMessages();
    projectSaved = false;

    tree->saveProject(target);
    tree->joinSaveThreads();
    tree->update();
    EXPECT_EQ(fileText(target), "old archive");
    EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"show.ksp"});
    EXPECT_FALSE(projectSaved);
    EXPECT_FALSE(statusShown("Saved "));
    EXPECT_TRUE(log.contains("File not saved"));
    // A failed save has to give back both counts, just like one that succeeded.
    EXPECT_EQ(tree->getRunningSaves(), 0);
    EXPECT_EQ(tree->getBuildingSaves(), 0);
    EXPECT_EQ(entries(globTmpDir), std::vector<std::string>{"images"});
}

// The disk fills while the archive is built, in its document or among its pictures: the user is
// told the temporary folder it is built in (not the show's folder, which may have room) and the
// reason of the write that failed.
TEST_F(ProjectSave, aFullDiskWhileBuildingNamesTheTemporaryFolderAndTheReason)
{
    // Noise does not deflate: the archive outgrows the limit while its pictures go in.
    Surface noise(300, 300, false);
    // The fixed seed gives the same picture in each run. Its 300 x 300 pixels hold 270000 random
    // colour bytes, far more than the 16384 bytes the second limit leaves for pictures.
    std::mt19937 random(7);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            noise.setPixel({x, y}, {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                    static_cast<std::uint8_t>(random()), 255});
    list->imageBuffer.loadImg(folder.write("noise.png", noise));
    addSolidGroup(*list);
    const fs::path target = folder.root() / "shows" / "show.ksp";
    fs::create_directories(target.parent_path());
    // Measured from the real document, so the second limit lets the whole document in and is hit
    // only later. The first limit, 64 bytes, is already too small for the document.
    const rlim_t documentBytes = ProjectTree::projectToJson(tree->getProjectData()).serialize().size();
    struct Case {
        const char* where;
        rlim_t limit;
    };
    for (const Case& c : {Case{"the document", 64}, Case{"the pictures", documentBytes + 16 * 1024}}) {
        SCOPED_TRACE(c.where);
        takeStatusMessages();
        // Starts as true, so only the save's own result can satisfy the check below.
        bool saved = true;
        {
            FileSizeLimit full(c.limit);
            saved = tree->tSaveProject(target, tree->getProjectData(), [] {});
        }
        EXPECT_FALSE(saved);
        std::vector<std::string> errors;
        for (const auto& m : takeStatusMessages())
            if (m.text.starts_with("Error: Project not saved"))
                errors.push_back(m.text);
        // Comparing the whole list also demands that the error is told exactly once. "File too
        // large" is the system's text for a write past the file size limit, which plays the full
        // disk here.
        EXPECT_EQ(errors, std::vector<std::string>{"Error: Project not saved: can't write to the temporary folder "
                                                   + globTmpDir.string() + ": File too large"});
        EXPECT_FALSE(fs::exists(target));
    }
}

// A file the save must store that turned into a FIFO (the music, a picture of the show's store)
// stops the save at once with the reason, where an open for reading would wait for a writer for
// good; the file saved before stays.
TEST_F(ProjectSave, aMusicOrPictureThatTurnedIntoAFifoStopsTheSaveAtOnce)
{
    const fs::path target = folder.root() / "out" / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(target, "old archive"));
    list->imageBuffer.loadImg(folder.write("pic.png", smoothPicture(4, 4)));
    const fs::path picture = list->imageBuffer.getImagePath(0);
    const fs::path song = folder.root() / "song.wav";
    // Nothing in this test opens the FIFO for writing, so a save that opened it in the ordinary
    // way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(song.c_str(), 0600), 0);
    struct Case {
        const char* name;
        // A function rather than ready data: the picture case destroys a file of the store, which
        // must not happen before the music case has run.
        std::function<ProjectData()> data;
        fs::path fifo;
    };
    const Case cases[] = {
        {"music",
         [&] {
             // The music is set only in this copy, so the picture case, which asks the tree again,
             // does not meet the song's FIFO.
             ProjectData data = tree->getProjectData();
             data.musicPath = song;
             data.musicName = "song.wav";
             return data;
         },
         song},
        {"picture",
         [&] {
             fs::remove(picture);
             EXPECT_EQ(::mkfifo(picture.c_str(), 0600), 0);
             return tree->getProjectData();
         },
         picture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectData data = c.data();
        takeStatusMessages();
        EXPECT_FALSE(tree->tSaveProject(target, data, [] {}));
        std::vector<std::string> errors;
        for (const auto& m : takeStatusMessages())
            if (m.text.starts_with("Error: Project not saved"))
                errors.push_back(m.text);
        EXPECT_EQ(errors, std::vector<std::string>{"Error: Project not saved: can't read " + c.fifo.string() +
                                                   ": not a regular file"});
        EXPECT_EQ(fileText(target), "old archive");
    }
}

TEST_F(ProjectSave, readOnlyTargetFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    fs::path target = folder.root() / "ro" / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(target, "old archive"));
    // Without write permission the folder can be listed and its file read, but no entry can be
    // created, renamed or removed in it.
    fs::permissions(target.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    takeStatusMessages();
    EXPECT_FALSE(tree->tSaveProject(target, tree->getProjectData(), [] {}));
    tree->update();
    // Given back before the test ends, since nothing inside the folder could be deleted otherwise.
    fs::permissions(target.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(fileText(target), "old archive");
    EXPECT_EQ(entries(target.parent_path()), std::vector<std::string>{"show.ksp"});
    EXPECT_FALSE(statusShown("Saved "));
}

TEST_F(ProjectSave, concurrentSavesGiveWholeArchives)
{
    addSolidGroup(*list);
    list->imageBuffer.loadImg(folder.write("a.png", smoothPicture(16, 16)));
    fs::path one = folder.root() / "one.ksp";
    fs::path two = folder.root() / "two.ksp";
    // Saves of two targets overlap, and each target is asked for again while an earlier save of it
    // may still run. Such a call may start nothing, so the results are not checked; what counts is
    // that both files end up whole.
    for (int i = 0; i < 3; ++i) {
        tree->saveProject(one);
        tree->saveProject(two);
        tree->saveProject(one);
    }
    tree->joinSaveThreads();
    tree->update();
    for (const auto& target : {one, two})
        EXPECT_EQ(python(listArchive, target), "project.ks3 save.json images/a.png\n5 4.5 1\n") << target;
    // The helper files that carry ".tmp" in their names must all be gone from the targets' folder.
    for (const auto& name : entries(folder.root()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST_F(ProjectSave, killedCopyLeavesTheOldOrTheNewArchiveWhole)
{
    fs::path small = folder.root() / "small.ksp";
    fs::path big = folder.root() / "big.ksp";
    ASSERT_TRUE(tree->tSaveProject(small, tree->getProjectData(), {}));
    for (int i = 0; i < 40; ++i)
        list->imageBuffer.loadImg(folder.write("p" + std::to_string(i) + ".png", smoothPicture(200, 200)));
    ASSERT_TRUE(tree->tSaveProject(big, tree->getProjectData(), {}));
    const std::string smallBytes = fileText(small);
    // Both contents are read before the child starts, so the comparison rests on files that nobody
    // is writing.
    const std::string bigBytes = fileText(big);
    fs::path target = folder.root() / "target" / "show.ksp";
    ASSERT_TRUE(fw::copyFileSafely(small, target));

    // Another 2000 microseconds are added to each delay, so the child is killed after at least 2,
    // 2.3, 3 and 5 milliseconds, at different points of its copying.
    for (int delayUs : {0, 300, 1000, 3000}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Alternates so that the kill can fall into a replacement in either direction. The
            // loop has no end: the child must never return into the test runner, and SIGKILL
            // leaves it no chance to clean up.
            for (;;) {
                fw::copyFileSafely(big, target);
                fw::copyFileSafely(small, target);
            }
        }
        ::usleep(static_cast<useconds_t>(delayUs + 2000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been waited for, so nothing writes the target any more. Whatever it left
        // there is the starting point for the next delay.
        const std::string now = fileText(target);
        EXPECT_TRUE(now == smallBytes || now == bigBytes) << delayUs;
    }
}

} // namespace
} // namespace ks::test
