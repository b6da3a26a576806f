// A show as it comes back in the running application: opened from a file or restored from an
// autosave it has nothing selected, so one Delete erases nothing; a restored show saves back into
// its own file; after a crash the start offers an autosave only when the killed run took it and
// it is newer than the last save of its show; and a second copy started while the first runs
// leaves the first copy's show alone.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/AppCopyProcess.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"

#include "fw/Dialogs.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class OpenedShowRun : public ShowFilesFixture {
protected:
    static constexpr const char* copyTest = "OpenedShowRun.DISABLED_anotherCopy";

    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        // The temporary folders of killed copies go with this test's folder.
        setenv("TMPDIR", data.root().c_str(), 1);
    }

    std::vector<std::string> alerts()
    {
        std::vector<std::string> out;
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
                out.push_back(c->text);
        return out;
    }

    bool restoreOffered()
    {
        const auto open = alerts();
        return std::any_of(open.begin(), open.end(),
                           [](const std::string& text) { return text.starts_with(ProjectManager::restoreQuestion); });
    }

    // The data folder of the copy this process plays.
    fs::path appData() const { return appDataDir; }

    // Return on the question, from the frame after it opened, then frames until the show is read.
    void confirm()
    {
        frame();
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
    }

    // How many elements are selected, read under the project guard.
    size_t selectedCount()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        size_t n = 0;
        for (const auto& e : app->getTrackList()->getAllElements(true))
            n += e->selected ? 1 : 0;
        return n;
    }

    // The newest autosave, once every save has ended.
    fs::path newestAutosave()
    {
        EXPECT_TRUE(framesUntil([&] { return app->getProjectTree()->getRunningSaves() == 0; }));
        const auto files = ProjectTree::listAutosaveFiles(appData() / "autosave");
        return files.empty() ? fs::path() : fs::path(files.back());
    }

    // An edit two minutes after the last autosave: the frame loop autosaves it, into a new file
    // or, in the same second as the last, over that one. Another copy's autosave of the same second
    // may be named after it: the file this edit wrote is the one new or written again.
    fs::path autosavedEdit()
    {
        const auto written = [](const fs::path& file) {
            std::error_code ec;
            return fs::last_write_time(file, ec);
        };
        EXPECT_TRUE(framesUntil([&] { return savesEnded(); }));
        std::map<std::string, fs::file_time_type> before;
        for (const auto& file : ProjectTree::listAutosaveFiles(appData() / "autosave"))
            before[file] = written(file);
        clock.advance(121.0);
        deleteFirstElement();
        fs::path made;
        EXPECT_TRUE(framesUntil([&] {
            if (!savesEnded())
                return false;
            for (const auto& file : ProjectTree::listAutosaveFiles(appData() / "autosave"))
                if (const auto it = before.find(file); it == before.end() || it->second != written(file))
                    made = file;
            return !made.empty();
        }));
        return made;
    }
};

// Opened with Ctrl+O or from the command line, nothing is selected: Delete deletes nothing.
TEST_F(OpenedShowRun, anOpenedShowHasNothingSelectedAndDeleteKeepsIt)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    const auto whole = showTimes();
    ASSERT_EQ(whole.size(), 2u);
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return showTimes().empty(); }));

    openWithKeys(file);
    EXPECT_EQ(showTimes(), whole);
    EXPECT_EQ(selectedCount(), 0u);
    press(SDLK_DELETE);
    frame();
    EXPECT_EQ(showTimes(), whole) << "Delete with nothing selected";
    EXPECT_TRUE(projectSaved);

    restartApp({"KsChoreon", file.string()});
    ASSERT_TRUE(framesUntil([&] { return !loading() && showTimes().size() == 2; }));
    frame();
    EXPECT_EQ(selectedCount(), 0u);
    press(SDLK_DELETE);
    frame();
    EXPECT_EQ(showTimes(), whole);
}

// Quit with unsaved work, restored at the next start: the show is the file's, unsaved, and
// Ctrl+S writes the file without asking, never into the autosave folder.
TEST_F(OpenedShowRun, aRestoredShowSavesBackIntoItsOwnFile)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    deleteFirstElement();
    const auto edited = showTimes();
    restartApp();
    ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
    confirm();
    EXPECT_EQ(showTimes(), edited);
    EXPECT_EQ(selectedCount(), 0u) << "a restored show has nothing selected";
    EXPECT_EQ(projectPath, file);
    EXPECT_TRUE(app->getTitle().ends_with(" - big.ksp (unsaved)")) << app->getTitle();

    const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
    asked.clear();
    answer.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    EXPECT_TRUE(asked.empty()) << "Save asks nothing";
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));
    EXPECT_EQ(ProjectTree::listAutosaveFiles(data.appData() / "autosave"), autosaves);
    frame();
    EXPECT_TRUE(app->getTitle().ends_with(" - big.ksp")) << app->getTitle();
}

// Killed just after Ctrl+S, the next start offers nothing: the file holds the show, and its
// autosave is older. Killed with an autosave newer than the last save, the start offers it.
TEST_F(OpenedShowRun, afterAKillTheStartOpensTheSavedShowOrOffersOnlyAnAutosaveNewerThanItsSave)
{
    startApp();
    const fs::path file = savedShow("big.ksp");
    ASSERT_FALSE(autosavedEdit().empty());
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    const auto saved = elementsInFile(file);
    ASSERT_EQ(saved, (std::vector<size_t>{2, 3}));
    const auto savedTimes = showTimes();
    killNow();

    // The saved show comes back, from its file.
    startApp();
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
    frame();
    EXPECT_FALSE(restoreOffered()) << ::testing::PrintToString(alerts());
    EXPECT_EQ(elementsInFile(file), saved);
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(showTimes(), savedTimes);

    // An edit autosaved after that save is offered at the next start.
    ASSERT_FALSE(autosavedEdit().empty());
    const auto edited = showTimes();
    killNow();

    startApp();
    ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
    confirm();
    EXPECT_EQ(showTimes(), edited);
    EXPECT_EQ(projectPath, file);
    EXPECT_FALSE(projectSaved);
}

// Another copy of the application for the tests below, in a process of its own (AppCopyProcess);
// skipped when run on its own. Roles: "idle" does nothing; "autosaved" saves copy.ksp and leaves
// an edit of it in an autosave; "saved" does the same with live.ksp and saves it again.
TEST_F(OpenedShowRun, DISABLED_anotherCopy)
{
    const std::string played = AppCopyProcess::role();
    if (played.empty())
        GTEST_SKIP() << "started by the tests of two copies";
    AppCopyProcess::joinSharedFolder();
    shows = AppCopyProcess::sharedRoot() / "shows";
    startApp();
    if (played == "autosaved" || played == "saved") {
        const std::string name = played == "saved" ? "live.ksp" : "copy.ksp";
        savedShow(name);
        deleteFirstElement();
        // Two minutes on, the edit is autosaved.
        clock.advance(121.0);
        ASSERT_TRUE(framesUntil([&] {
            const auto files = ProjectTree::listAutosaveFiles(appData() / "autosave");
            return app->getProjectTree()->getRunningSaves() == 0 &&
                   std::any_of(files.begin(), files.end(), [&](const std::string& f) { return f.ends_with("-" + name); });
        }));
    }
    if (played == "saved") {
        press(SDLK_s, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    }
    AppCopyProcess::readyAndWait();
}

// A copy started while another runs is no start after a crash: it neither opens the running
// copy's saved show nor offers its autosave. Once that copy is killed, its show comes back.
TEST_F(OpenedShowRun, aSecondCopyLeavesTheShowOfACopyStillRunningAlone)
{
    AppCopyProcess first(data.root(), copyTest, "saved");
    ASSERT_TRUE(first.waitReady()) << first.log();
    const fs::path live = shows / "live.ksp";
    ASSERT_EQ(elementsInFile(live), (std::vector<size_t>{2, 3}));

    startApp();
    frame();
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
    EXPECT_FALSE(loading());
    EXPECT_TRUE(projectUntitled);
    EXPECT_NE(projectPath, live);
    EXPECT_TRUE(showTimes().empty());
    stop();
    forgetProcess();

    first.kill();
    startApp();
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == live; }));
    frame();
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
    EXPECT_TRUE(projectSaved);
    const auto times = showTimes();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].size(), 2u);
    EXPECT_EQ(times[1].size(), 3u);
}

// After a kill the start offers only what the killed run autosaved, saying which show and when.
// A run killed before its first autosave is offered nothing of its own; the autosave an earlier
// run left with unsaved work, offered to that killed start but never answered, is offered again
// and, declined, no more. A killed copy's autosave is offered, not the newer one of a copy that
// quit with its show saved.
TEST_F(OpenedShowRun, aCrashOffersOnlyWhatTheKilledRunAutosavedNamingTheShowAndTime)
{
    startApp();
    savedShow("earlier.ksp");
    deleteFirstElement();
    stop();
    forgetProcess();
    ASSERT_EQ(ProjectTree::listAutosaveFiles(data.appData() / "autosave").size(), 1u);
    const fs::path earlier = ProjectTree::listAutosaveFiles(data.appData() / "autosave").front();
    {
        AppCopyProcess killed(data.root(), copyTest, "idle");
        ASSERT_TRUE(killed.waitReady()) << killed.log();
    }
    startApp();
    ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
    EXPECT_EQ(alerts(), std::vector<std::string>{ProjectManager::restoreQuestion + "\n\n" +
                                                 ProjectTree::describeAutosave(earlier)});
    press(SDLK_ESCAPE);
    frame();
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
    EXPECT_FALSE(loading());
    EXPECT_TRUE(projectUntitled);
    EXPECT_TRUE(showTimes().empty());

    AppCopyProcess copy(data.root(), copyTest, "autosaved");
    ASSERT_TRUE(copy.waitReady()) << copy.log();
    const fs::path copyAutosave = newestAutosave();
    ASSERT_TRUE(copyAutosave.filename().string().ends_with("-copy.ksp")) << copyAutosave;
    savedShow("mine.ksp");
    ASSERT_FALSE(autosavedEdit().filename().string().ends_with("-copy.ksp"));
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    stop();
    forgetProcess();
    copy.kill();

    startApp();
    ASSERT_TRUE(framesUntil([&] { return restoreOffered(); }));
    const std::string said = ProjectTree::describeAutosave(copyAutosave);
    EXPECT_EQ(alerts(), std::vector<std::string>{ProjectManager::restoreQuestion + "\n\n" + said});
    const std::string stem = copyAutosave.stem().string();
    EXPECT_EQ(said, "copy.ksp, autosaved " + stem.substr(9, 10) + " at " + stem.substr(20, 2) + ":" +
                        stem.substr(23, 2) + ":" + stem.substr(26, 2));
    confirm();
    EXPECT_EQ(projectPath, shows / "copy.ksp");
    EXPECT_FALSE(projectSaved);
    std::vector<size_t> shown;
    for (const auto& group : showTimes())
        shown.push_back(group.size());
    EXPECT_EQ(shown, elementsInFile(copyAutosave));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 2u), 1) << "the copy's edit";
}

} // namespace
} // namespace ks::test
