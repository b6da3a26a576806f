// The File menu's project rows in the running application: the recent list and the autosave list
// open through the project manager, a new autosave shows up in its submenu, and the import command
// asks for an archive and keeps its folder in the settings file. The exports end with what they
// wrote and what failed.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/RqSolidElement.h"
#include "export/ZpoiGenerator.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "model/TrackList.h"
#include "support/AppFixture.h"
#include "support/OpenMenus.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "timeline/history/History.h"
#include "ui/FilterDialog.h"
#include "ui/Menu.h"
#include "ui/ToolbarMenu.h"

#include "fw/Dialogs.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class FileMenuRunTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        fw::dialogs::setRunner([this](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    // An older-format show of one group named after the file.
    fs::path writeOlderShow(const fs::path& dir)
    {
        fs::create_directories(dir / "images");
        const fs::path file = dir / "Fire show.zpp";
        std::ofstream(file) << R"({"soundLoaded": false, "buff": [], "devType": 136,
            "compo": {"sourceId": [], "startTime": [], "endTime": [], "scale": [], "spacing": []},
            "timeActive": 1000, "timeActiveStart": 0})";
        return file;
    }

    static std::vector<std::string> labels(const std::shared_ptr<Menu>& menu)
    {
        std::vector<std::string> out;
        if (menu)
            for (const auto& row : menu->items)
                out.push_back(row->label.text);
        return out;
    }

    // Frames until `done` holds.
    bool framesUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            app->stepFrame();
            return done();
        });
    }

    // Alt+F opens File; the mouse over its "Export" row opens the submenu, and a click chooses the
    // row `label` in it. Frames until the folder chooser it opens was answered.
    void exportWithTheMouse(const std::string& label)
    {
        sendKeyPress(SDLK_f, KMOD_LALT);
        app->processEvents();
        frame();
        const auto fileRow = rowLabelled(app->getGui().mainMenu->bar, "File");
        ASSERT_TRUE(fileRow);
        const auto exportRow = rowLabelled(fileRow->getSubmenu(), "Export");
        ASSERT_TRUE(exportRow);
        sendMouseMove(static_cast<int>(exportRow->rect.getCenter().x), static_cast<int>(exportRow->rect.getCenter().y));
        app->processEvents();
        frame();
        const auto row = rowLabelled(exportRow->getSubmenu(), label);
        ASSERT_TRUE(row) << label;
        const int x = static_cast<int>(row->rect.getCenter().x);
        const int y = static_cast<int>(row->rect.getCenter().y);
        sendMouseMove(x, y);
        sendMouseDown(x, y);
        sendMouseUp(x, y);
        app->processEvents();
        ASSERT_TRUE(framesUntil([&] { return !asked.empty(); }));
    }

    std::vector<std::vector<std::string>> asked;
    fs::path answer;
};

TEST_F(FileMenuRunTest, recentAndAutosaveRowsOpenThroughTheManager)
{
    const fs::path show = writeOlderShow(data.root() / "shows");
    fs::create_directories(data.appData() / "autosave");
    std::ofstream(data.appData() / "autosave" / "Autosave-2024.03.07-09.05-02-old.ksp") << "older autosave";
    std::ofstream(data.appData() / "setting.json") << R"({"recentProjectDir": [")" << show.string() << R"("]})";
    start();
    runToRunning();
    MainMenu& menu = *app->getGui().mainMenu;

    ASSERT_EQ(labels(menu.recentProjectsRow->submenu), std::vector<std::string>{show.string()});
    menu.recentProjectsRow->submenu->items.front()->activate();
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Fire show"});
    EXPECT_EQ(projectPath, show);

    ASSERT_EQ(labels(menu.autosaveRow->submenu), std::vector<std::string>{"09:05:02   2024.03.07   old"});
    EXPECT_TRUE(menu.autosaveRow->enabled);
    // Eleven changes make the next frame autosave; its save thread tells the menu.
    app->getHistory()->changedSteps = 11;
    ASSERT_TRUE(framesUntil([&] { return labels(menu.autosaveRow->submenu).size() == 2; }));
    const std::string newest = labels(menu.autosaveRow->submenu).front();
    EXPECT_EQ(newest.substr(newest.size() - 12), "   Fire show") << newest;
    const auto files = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
    ASSERT_EQ(files.size(), 2u);

    projectSaved = true;
    postAction(action::NewProject);
    frame();
    EXPECT_TRUE(groupNames().empty());
    projectSaved = true;
    menu.autosaveRow->submenu->items.front()->activate();
    ASSERT_TRUE(framesUntil([&] { return !projectUntitled && groupNames() == std::vector<std::string>{"Fire show"}; }));
    // The opened autosave is the unsaved show of its own file.
    EXPECT_EQ(projectPath, show);
    EXPECT_FALSE(projectSaved);
    // The recent list is left as it was.
    EXPECT_EQ(labels(menu.recentProjectsRow->submenu), std::vector<std::string>{show.string()});
}

TEST_F(FileMenuRunTest, importAsksForAnArchiveAndItsFolderOutlivesTheRun)
{
    start();
    runToRunning();
    sendFileDrop({writeOlderShow(data.root() / "shows").string()});
    app->processEvents();
    frame();
    ASSERT_EQ(groupNames().size(), 1u);
    const fs::path imports = data.root() / "imports";
    fs::create_directories(imports);
    answer = imports / "other.ksp";
    postAction(action::SaveAs);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && fs::exists(answer); }));

    asked.clear();
    postAction(action::ImportProject);
    frame();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), "--file-filter=*.ksp"), 1);
    EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), "--save"), 0);
    // The archive is read on a worker; its rows come with a later frame.
    std::shared_ptr<FilterDialog> dialog;
    ASSERT_TRUE(framesUntil([&] {
        for (const auto& d : Dialog::openDialogs())
            if (auto f = std::dynamic_pointer_cast<FilterDialog>(d))
                dialog = f;
        return dialog != nullptr;
    }));
    dialog->confirm();
    ASSERT_TRUE(framesUntil([&] { return groupNames().size() == 2; }));
    EXPECT_EQ(importProjectDir, imports);

    stop();
    std::ostringstream text;
    text << std::ifstream(data.appData() / "setting.json").rdbuf();
    const fw::JsonTree stored = fw::JsonTree::parse(text.str());
    EXPECT_EQ(stored.getValueForKey<std::string>("importProjectDir"), imports.string());
    importProjectDir.clear();
    start();
    runToRunning();
    EXPECT_EQ(importProjectDir, imports);

    // The next import starts in that folder.
    asked.clear();
    answer.clear();
    postAction(action::ImportProject);
    frame();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), "--filename=" + (imports / "").string()), 1);
}


// The save dialog of a new show proposes the new show's file name in the save folder; Save As,
// with no name to propose, opens that folder itself.
TEST_F(FileMenuRunTest, theFirstSaveOfANewShowProposesItsFileName)
{
    start();
    runToRunning();
    ASSERT_TRUE(projectUntitled);
    ASSERT_TRUE(fs::is_directory(saveProjectDir));
    const struct {
        uint16_t mod;
        fs::path proposed;
    } cases[] = {
        {KMOD_LCTRL, saveProjectDir / "newProject.ksp"},
        {KMOD_LCTRL | KMOD_LSHIFT, saveProjectDir / ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed.string());
        asked.clear();
        sendKeyPress(SDLK_s, c.mod);
        app->processEvents();
        frame();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), "--save"), 1);
        EXPECT_EQ(std::count(asked[0].begin(), asked[0].end(), "--filename=" + c.proposed.string()), 1)
            << asked[0].back();
    }
}


// "Export .qsf" of three props where two scripts cannot be written: the status line ends by
// naming those two, never as if the export had succeeded.
TEST_F(FileMenuRunTest, theScriptExportThatFailedInPartSaysWhichFailed)
{
    const fs::path exports = data.root() / "exports";
    // Folders in the way of two of the scripts.
    fs::create_directories(exports / "B.qsf");
    fs::create_directories(exports / "C.qsf");
    answer = exports;
    start();
    runToRunning();
    showStartTime = 0;
    showEndTime = 3000;
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        for (const char* name : {"A", "B", "C"}) {
            auto group = app->getTrackList()->addGroupFromProject(DeviceConfig(136), name);
            auto element = std::make_shared<RqSolidElement>(Color(1, 0, 0));
            element->setTimes(0, 1000);
            group->getFirstTrack()->addElement(element, false);
            group->setActive(true);
        }
    }
    frame();

    ASSERT_NO_FATAL_FAILURE(exportWithTheMouse("Export .qsf"));

    EXPECT_TRUE(fs::exists(exports / "A.qsf"));
    const std::string expected = "RQ Export: 1 of 3 written; B, C failed.";
    ASSERT_TRUE(framesUntil([&] { return app->getGui().statusMessageBar.visibleText() == expected; }))
        << app->getGui().statusMessageBar.visibleText();
    // It is the last line: it stays.
    for (int i = 0; i < 60; ++i)
        frame();
    EXPECT_EQ(app->getGui().statusMessageBar.visibleText(), expected);
}

// "Export zpoi2..." chosen with the mouse in the File menu's Export submenu: the export ends with
// its result in the status line at once, not behind the last progress text, and a crossfade's
// picture and the unnamed group are written as "unnamed" like every other unnamed thing.
TEST_F(FileMenuRunTest, theSecondGenerationExportEndsWithItsResult)
{
    const fs::path exports = data.root() / "exports";
    fs::create_directories(exports);
    answer = exports;
    start();
    runToRunning();
    showStartTime = 0;
    showEndTime = 3000;
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        Gui& gui = app->getGui();
        auto group = std::make_shared<TrackGroup>(&gui.timelineRect, &gui.timelineRect);
        DeviceConfig model;
        model.segments = {DeviceSegment(80, HardwareParams(1840.0, 1000.0, 96.0f, 2))};
        group->setDeviceConfig(model);
        const AbstractElementRef elements[] = {std::make_shared<RqSolidElement>(Color(1, 0, 0)),
                                               std::make_shared<CrossfadeElement>(),
                                               std::make_shared<RqSolidElement>(Color(0, 0, 1))};
        for (int i = 0; i < 3; ++i) {
            elements[i]->setTimes(i * 1000, i * 1000 + 1000);
            group->getFirstTrack()->addElement(elements[i], false);
        }
        app->getTrackList()->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        group->select();
    }
    frame();

    ASSERT_NO_FATAL_FAILURE(exportWithTheMouse("Export zpoi2..."));

    // The worker has written its files and said how it went.
    ASSERT_TRUE(framesUntil([&] { return ZpoiGenerator::runningWorkers() == 0; }));
    frame();
    EXPECT_EQ(app->getGui().statusMessageBar.visibleText(), "Zpoi2 data of unnamed exported.");

    ASSERT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
    const fs::path folder = fs::directory_iterator(exports)->path();
    const std::string folderName = folder.filename().string();
    EXPECT_EQ(folderName.substr(folderName.size() - 11), " 80 unnamed") << folderName;
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".zpoi")
            pictures.push_back(entry.path().stem().string());
    std::sort(pictures.begin(), pictures.end());
    ASSERT_EQ(pictures.size(), 3u);
    for (const auto& name : pictures)
        EXPECT_EQ(name.substr(name.size() - 8), " unnamed") << name;
}

} // namespace
} // namespace ks::test
