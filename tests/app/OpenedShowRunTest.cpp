// A show as it comes back in the running application: opened from a file or restored from an
// autosave it has nothing selected, so one Delete erases nothing; a restored show saves back into
// its own file; and after a crash the start offers an autosave only when it is newer than the
// last save of its show.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/ReadFile.h"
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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class OpenedShowRun : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        shows = data.root() / "shows";
        fs::create_directories(shows);
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    void startApp(std::vector<std::string> args = {"KsChoreon"})
    {
        start(std::move(args));
        runToRunning();
    }

    // The next start is a new process: the show's bookkeeping starts as a fresh one does, only
    // the data folder (settings, autosaves) and the shows on disk carry over.
    void restartApp(std::vector<std::string> args = {"KsChoreon"})
    {
        stop();
        forgetProcess();
        startApp(std::move(args));
    }
    static void forgetProcess()
    {
        projectSaved = true;
        projectUntitled = true;
        projectPath.clear();
        lastSaveTime = 0.0;
        lastAutosaveTime = -1.0;
    }

    bool loading()
    {
        for (const auto& d : Dialog::openDialogs())
            if (std::dynamic_pointer_cast<LoadDialog>(d) && d->open)
                return true;
        return app->getProjectTree()->loadRunning;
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
        return std::find(open.begin(), open.end(), ProjectManager::restoreQuestion) != open.end();
    }

    // Return on the question, from the frame after it opened, then frames until the show is read.
    void confirm()
    {
        frame();
        press(SDLK_RETURN);
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
    }

    // Element times per group, and how many elements are selected, read under the project guard.
    std::vector<std::vector<Span>> showTimes()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::vector<Span>> out;
        for (const auto& g : app->getTrackList()->getGroups(true))
            out.push_back(spans(*g->getTracks().at(0)));
        return out;
    }
    size_t selectedCount()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        size_t n = 0;
        for (const auto& e : app->getTrackList()->getAllElements(true))
            n += e->selected ? 1 : 0;
        return n;
    }

    // Two groups of solids, saved as `name` with Ctrl+Shift+S.
    fs::path savedShow(const std::string& name)
    {
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            auto list = app->getTrackList();
            for (const char* group : {"Hoop", "Poi"}) {
                auto g = list->addGroupFromProject(DeviceConfig(136), group);
                g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500), solid(4000, 5000)}, false);
                g->getTracks()[0]->deselectAll();
            }
        }
        frame();
        const fs::path file = shows / name;
        answer = file;
        press(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
        EXPECT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
        frame();
        return file;
    }

    // Ctrl+O answered with `file`, then frames until it is read.
    void openWithKeys(const fs::path& file)
    {
        answer = file;
        press(SDLK_o, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
        frame();
    }

    // A click on the first element of the first group and Delete: the show is then unsaved.
    void deleteFirstElement()
    {
        const TrackRef track = app->getTrackList()->getTracks().at(0);
        const AbstractElementRef first = track->getElements().at(0);
        const int middle = (first->startTime + first->endTime) / 2;
        click(vec2(track->getOffsetX() + utils::timeToPixels(middle), track->getRect().getCenter().y));
        press(SDLK_DELETE);
        ASSERT_TRUE(framesUntil([&] { return !projectSaved; }));
    }

    // The newest autosave, once every save has ended.
    fs::path newestAutosave()
    {
        EXPECT_TRUE(framesUntil([&] { return app->getProjectTree()->getRunningSaves() == 0; }));
        const auto files = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        return files.empty() ? fs::path() : fs::path(files.back());
    }

    // An edit two minutes after the last autosave: the frame loop autosaves it.
    fs::path autosavedEdit()
    {
        // Autosaves are named to the second: one taken in the same second as the last replaces it.
        const auto written = [](const fs::path& file) {
            std::error_code ec;
            return file.empty() ? fs::file_time_type() : fs::last_write_time(file, ec);
        };
        const fs::path before = newestAutosave();
        const fs::file_time_type beforeWritten = written(before);
        clock.advance(121.0);
        deleteFirstElement();
        EXPECT_TRUE(framesUntil([&] {
            const fs::path newest = newestAutosave();
            return newest != before || written(newest) != beforeWritten;
        }));
        return newestAutosave();
    }

    // The settings file as it stands now is what a kill leaves: "the application is running".
    // The application then quits cleanly, and the file is put back as the kill left it.
    void killNow()
    {
        const fs::path settings = data.appData() / "setting.json";
        const std::string left = readFileBytes(settings);
        ASSERT_TRUE(fw::JsonTree::parse(left).getValueForKey<bool>("appCrashed")) << left;
        const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        stop();
        forgetProcess();
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << left;
        // A kill writes no last autosave either.
        for (const auto& file : ProjectTree::listAutosaveFiles(data.appData() / "autosave"))
            if (std::find(autosaves.begin(), autosaves.end(), file) == autosaves.end())
                fs::remove(file);
    }

    // The element count of each group in an archive's document.
    static std::vector<size_t> elementsInFile(const fs::path& file)
    {
        const auto entries = readZipEntries(file);
        const auto document = findZipEntry(entries, "project.ks3");
        if (!document)
            return {};
        const fw::JsonTree root = fw::JsonTree::parse(*document);
        std::vector<size_t> out;
        for (const auto& group : root.getChild("trackGroups"))
            out.push_back(group.getChild("tracks").getChild(0).getChild("elements").getNumChildren());
        return out;
    }

    fs::path shows;
    fs::path answer;
    std::vector<std::vector<std::string>> asked;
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

} // namespace
} // namespace ks::test
