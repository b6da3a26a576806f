// The File menu's project rows in the running application: the recent list and the autosave list
// open through the project manager, a new autosave shows up in its submenu, and the import command
// asks for an archive and keeps its folder in the settings file.
#include "app/KsChoreon.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "timeline/history/History.h"
#include "ui/FilterDialog.h"
#include "ui/Menu.h"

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

    std::vector<std::string> groupNames()
    {
        // An open or import worker may be changing the show: read it as the frame does, under
        // the project's lock.
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::string> names;
        for (const auto& g : app->getTrackList()->getGroups(true))
            names.push_back(g->getName());
        return names;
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
    ASSERT_TRUE(framesUntil([&] { return projectPath == fs::path(files.back()); }));
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Fire show"});
    EXPECT_FALSE(projectUntitled);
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
    std::shared_ptr<FilterDialog> dialog;
    for (const auto& d : Dialog::openDialogs())
        if (auto f = std::dynamic_pointer_cast<FilterDialog>(d))
            dialog = f;
    ASSERT_TRUE(dialog);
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

} // namespace
} // namespace ks::test
