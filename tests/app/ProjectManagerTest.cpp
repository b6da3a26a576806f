// The file commands over a real show, project trees and settings file, with the file choosers
// answering from the test.
#include "project/ProjectFixture.h"

#include "app/ProjectManager.h"
#include "app/Settings.h"
#include "core/SettingsValues.h"
#include "project/LegacyProjectTree.h"
#include "support/Waiting.h"
#include "timeline/history/History.h"
#include "ui/ConfirmDialog.h"
#include "ui/FilterDialog.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Each test drives a real manager through its commands and then reads the outcome from four
// places: the project variables such as `projectPath` and `projectSaved`, the open dialogs, the
// status messages, and the fixture's own records. Among those records, `asked` holds the start
// path of every file dialog, `answer` is what the next dialog returns, and `resets` counts how
// often the manager gave up the open show.
class ProjectManagerTest : public ProjectFixture {
protected:
    // The base set-up runs first because the folder, the list and the tree used below come from
    // it. The settings path is pointed into the test folder before the manager gets the settings,
    // so nothing is written to a user's own file.
    void SetUp() override
    {
        ProjectFixture::SetUp();
        appDataDir = folder.root() / "appdata";
        fs::create_directories(appDataDir);
        saveProjectDir = folder.root() / "saved";
        fs::create_directories(saveProjectDir);
        history = std::make_shared<History>();
        history->setup(list, nullptr);
        settings = std::make_shared<Settings>();
        settings->settingsPath = appDataDir / "setting.json";
        legacy = std::make_shared<LegacyProjectTree>(list, nullptr);
        ProjectManager::Options options;
        // Stands in for a file dialog: it notes where the dialog would start and returns at once.
        // An empty `answer` plays the user who cancels. The other two arguments are ignored, so no
        // test here checks them.
        options.chooseOpenPath = [this](const fs::path& start, const std::vector<std::string>&, const std::string&) {
            asked.push_back(start);
            return answer;
        };
        // Open and save share one function, so `asked` mixes both kinds; a test that counts
        // dialogs clears it first.
        options.chooseSavePath = options.chooseOpenPath;
        // The manager empties the show only through this callback. A test can therefore tell from
        // `resets` whether a command replaced the show or left it alone.
        manager = std::make_shared<ProjectManager>(tree, legacy, history, settings, list, [this] {
            ++resets;
            resetShow();
            resetProjectGlobals();
        }, options);
        projectSaved = true;
        projectUntitled = true;
    }

    // Save threads are joined while the fixture's members still exist, so none outlives the
    // objects and the folder it works with.
    void TearDown() override { tree->joinSaveThreads(); }

    // Frames until no load or save runs.
    void settle()
    {
        // The update has to run inside the wait, since no application loop runs here to finish a
        // load or save. A timeout is recorded as a failure but does not end the test.
        EXPECT_TRUE(waitFor([&] {
            tree->update();
            return !tree->loadRunning && tree->getRunningSaves() == 0;
        }));
    }

    // Gives the texts of the confirm dialogs only; other kinds fail the cast and are skipped.
    // Reading does not close them, so a test that expects another question later calls
    // `Dialog::clearAll` in between.
    std::vector<std::string> confirmTexts()
    {
        std::vector<std::string> out;
        for (const auto& d : Dialog::removeClosed())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d))
                out.push_back(c->text);
        return out;
    }

    // A saved archive of a one-group show, then an empty show.
    fs::path savedArchive(const std::string& name)
    {
        // The save must have ended before the show is emptied and the path is handed out.
        // `resetShow` is called directly, not through the manager, so `resets` stays as it was.
        addGroup(model(10), {solid(0, 1000)});
        fs::path file = saveProjectDir / name;
        tree->saveProject(file);
        settle();
        resetShow();
        return file;
    }

    std::shared_ptr<History> history;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<LegacyProjectTree> legacy;
    std::shared_ptr<ProjectManager> manager;
    std::vector<fs::path> asked;
    fs::path answer;
    int resets = 0;
};

TEST_F(ProjectManagerTest, saveDialogAnswersAllSaveAsKsp)
{
    addGroup(model(10), {solid(0, 1000)});
    // A missing extension is added, a foreign one replaced and an upper-case one put in lower
    // case, so all three answers end at plan.ksp. The second and third rounds write over the file
    // of the first.
    for (const char* name : {"plan", "plan.json", "plan.KSP"}) {
        SCOPED_TRACE(name);
        answer = saveProjectDir / name;
        manager->saveAs();
        settle();
        EXPECT_EQ(projectPath, saveProjectDir / "plan.ksp");
        EXPECT_TRUE(fs::exists(saveProjectDir / "plan.ksp"));
        EXPECT_FALSE(projectUntitled);
        EXPECT_EQ(settings->recentProjectDirs.back(), (saveProjectDir / "plan.ksp").string());
    }
    // Only these two names are checked for absence: on a file system that ignores case, plan.KSP
    // would be the same file as plan.ksp.
    EXPECT_FALSE(fs::exists(saveProjectDir / "plan"));
    EXPECT_FALSE(fs::exists(saveProjectDir / "plan.json"));
    EXPECT_TRUE(fs::exists(settings->settingsPath));
}

TEST_F(ProjectManagerTest, saveAsksForANameWhereItMustNotOverwrite)
{
    struct Case {
        fs::path current;
        bool untitled;
        fs::path proposed; // empty: no dialog
    };
    const fs::path elsewhere = folder.root() / "elsewhere";
    // The older .zpp file proposes just the save folder. The autosave loses its
    // "Autosave-2024.03.07-09.05-02-" prefix, which leaves show.ksp. The untitled show keeps its
    // file name but moves from `elsewhere` to the save folder.
    for (const Case& c : std::vector<Case>{{elsewhere / "old.zpp", false, saveProjectDir},
                                           {appDataDir / "autosave" / "Autosave-2024.03.07-09.05-02-show.ksp", false,
                                            saveProjectDir / "show.ksp"},
                                           {elsewhere / "newProject.ksp", true, saveProjectDir / "newProject.ksp"}}) {
        SCOPED_TRACE(c.current.string());
        projectPath = c.current;
        projectUntitled = c.untitled;
        asked.clear();
        // The empty answer cancels the dialog, so the path must come out unchanged. Old status
        // messages are taken away too, so that "Canceled" can only come from this round.
        answer.clear();
        takeStatusMessages();
        manager->save();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.proposed);
        EXPECT_TRUE(statusShown("Canceled"));
        EXPECT_EQ(projectPath, c.current);
    }
}

TEST_F(ProjectManagerTest, newAsksOnlyWithUnsavedChanges)
{
    projectSaved = true;
    manager->newProject();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(confirmTexts().empty());
    EXPECT_TRUE(projectSaved);
    EXPECT_TRUE(projectUntitled);

    // With unsaved changes the command stops at the question: the count stays at 1 because nobody
    // confirms it.
    projectSaved = false;
    manager->newProject();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(confirmTexts(), std::vector<std::string>{"Any unsaved changes will be lost.\n\nCreate new project?"});
}

TEST_F(ProjectManagerTest, onlyExactProjectExtensionsOpen)
{
    // show.KSP and show.txt really exist, so they are refused for their extension and not for
    // being absent.
    const fs::path other = folder.root() / "show.KSP";
    std::ofstream(other) << "x";
    const fs::path text = folder.root() / "show.txt";
    std::ofstream(text) << "x";
    for (const fs::path& path : {fs::path(), other, text, folder.root() / "noext"}) {
        takeStatusMessages();
        manager->openProject(path);
        EXPECT_TRUE(statusShown("Invalid file path.")) << path;
    }
    takeStatusMessages();
    // Here the extension is right but the file is absent: no message, no reset and no load.
    manager->openProject(folder.root() / "missing.ksp");
    EXPECT_TRUE(takeStatusMessages().empty());
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(tree->loadRunning);
}

TEST_F(ProjectManagerTest, openRecordsTheFileOnlyAfterItRead)
{
    const fs::path good = savedArchive("good.ksp");
    manager->openProject(good);
    // `openProject` only starts the load of an archive; the path changes during the frames that
    // `settle` runs.
    EXPECT_NE(projectPath, good) << "recorded only once read";
    settle();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(projectPath, good);
    EXPECT_FALSE(projectUntitled);
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(openProjectDir, saveProjectDir);
    EXPECT_EQ(settings->recentProjectDirs.back(), good.string());
    EXPECT_EQ(list->getGroups(true).size(), 1u);

    // Refused before the show is given up: the open project stays the current one.
    const fs::path bad = folder.root() / "bad.ksp";
    std::ofstream(bad) << "not a zip archive";
    manager->openProject(bad);
    settle();
    // Still the one reset of the good archive, so the refused file never reached the callback.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(confirmTexts(), std::vector<std::string>{"Failed to load project.\n\n\"bad.ksp\" is not a project archive."});
    EXPECT_EQ(projectPath, good);
    EXPECT_FALSE(projectUntitled);
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(list->getGroups(true).size(), 1u);
    Dialog::clearAll();

    // Read in part: the open show stays, and the user is asked whether to take what reads (the
    // answer is walked through in the running application's tests).
    const std::string noMarkers = [&] {
        // Removing one required child leaves a document that still parses, which leads to the
        // offer to open a part instead of a plain refusal.
        fw::JsonTree doc = document();
        doc.removeChild("markers");
        return doc.serialize();
    }();
    const fs::path partial = writeArchive("partial.ksp", {{"project.ks3", noMarkers}});
    manager->openProject(partial);
    settle();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(confirmTexts(), std::vector<std::string>{"Failed to load project.\n\nThe project document in \"partial.ksp\" is "
                                                       "damaged: Failed to find child: markers.\n\n"
                                                       + ProjectManager::readPartQuestion});
    EXPECT_EQ(projectPath, good);
    EXPECT_FALSE(projectUntitled);
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(list->getGroups(true).size(), 1u);
    EXPECT_EQ(settings->recentProjectDirs.back(), good.string());
    Dialog::clearAll();
    EXPECT_EQ(fileText(bad), "not a zip archive");
}

TEST_F(ProjectManagerTest, olderFileOpensAtOnceAndAFailedOneIsNotRecorded)
{
    const fs::path dir = folder.root() / "older";
    fs::create_directories(dir / "images");
    std::ofstream(dir / "ok.zpp") << R"({"soundLoaded": false, "buff": [], "devType": 136, "compo": {"sourceId": [],
        "startTime": [], "endTime": [], "scale": [], "spacing": []}, "timeActive": 1000, "timeActiveStart": 0})";
    std::ofstream(dir / "broken.zpp") << "{";
    // Unlike an archive, a .zpp file is read within the call, so the results are checked without
    // `settle`.
    manager->openProject(dir / "ok.zpp");
    EXPECT_EQ(projectPath, dir / "ok.zpp");
    EXPECT_FALSE(projectUntitled);
    EXPECT_EQ(list->getGroups(true).size(), 1u);

    // Nothing of it reads: refused before the show is given up.
    manager->openProject(dir / "broken.zpp");
    EXPECT_EQ(confirmTexts(), std::vector<std::string>{"Failed to load project.\n\n\"broken.zpp\" cannot be read as a project."});
    EXPECT_EQ(projectPath, dir / "ok.zpp");
    EXPECT_FALSE(projectUntitled);
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(list->getGroups(true).size(), 1u);
    Dialog::clearAll();

    // Its group reads, its elements do not: what was read stands, under no name.
    std::ofstream(dir / "partial.zpp") << R"({"soundLoaded": false, "buff": [], "devType": 136, "timeActive": 1000,
        "timeActiveStart": 0})";
    // This file lacks the "compo" object that ok.zpp has. The show is replaced by what was read,
    // and being untitled and unsaved keeps a later save from going straight over the damaged file.
    manager->openProject(dir / "partial.zpp");
    EXPECT_NE(projectPath, dir / "partial.zpp");
    EXPECT_TRUE(projectUntitled);
    EXPECT_FALSE(projectSaved);
    EXPECT_EQ(list->getGroups(true).size(), 1u);
    Dialog::clearAll();
}

// An import adds to the show: no question, no reset, and the folder is remembered.
TEST_F(ProjectManagerTest, importAddsWithoutAskingAndRemembersTheFolder)
{
    const fs::path archive = savedArchive("other.ksp");
    addGroup(model(10), {solid(0, 500)}, "Mine");
    // Unsaved changes would make a new or opened project ask first; an import must not, as it
    // discards nothing.
    projectSaved = false;
    importProjectDir = folder.root();

    answer = fs::path();
    manager->importWithDialog();
    EXPECT_EQ(asked.back(), folder.root());
    EXPECT_TRUE(statusShown("Cancelled"));
    answer = saveProjectDir / "missing.ksp";
    manager->importWithDialog();
    EXPECT_FALSE(statusShown("Cancelled"));

    answer = archive;
    manager->importWithDialog();
    settle();
    EXPECT_TRUE(confirmTexts().empty());
    // The archive is read first, then a filter dialog waits for the user's choice. Only its
    // confirmation adds the groups, hence the second `settle`.
    std::shared_ptr<FilterDialog> dialog;
    for (const auto& d : Dialog::removeClosed())
        if (auto f = std::dynamic_pointer_cast<FilterDialog>(d))
            dialog = f;
    ASSERT_TRUE(dialog);
    dialog->confirm();
    settle();
    EXPECT_EQ(resets, 0);
    // One group was there and one came from the archive; the user's own keeps the first place.
    ASSERT_EQ(list->getGroups(true).size(), 2u);
    EXPECT_EQ(list->getGroups(true)[0]->getName(), "Mine");
    EXPECT_EQ(importProjectDir, saveProjectDir);
    EXPECT_FALSE(projectSaved);
    Dialog::clearAll();
}

TEST_F(ProjectManagerTest, exitAutosavesAnUnsavedShowWorthKeeping)
{
    const fs::path folderOfAutosaves = appDataDir / "autosave";
    struct Case {
        bool saved;
        bool withGroup;
        size_t autosaves;
    };
    // The autosave folder is not emptied between rounds. The first two cases must write nothing,
    // so the single file found in the last one is its own.
    for (const Case& c : std::vector<Case>{{true, true, 0}, {false, false, 0}, {false, true, 1}}) {
        resetShow();
        showEndTime = 0;
        if (c.withGroup)
            addGroup(model(10), {solid(0, 1000)});
        projectSaved = c.saved;
        manager->onExit();
        // There is no `settle` here: `onExit` itself must return only when the autosave has been
        // written.
        EXPECT_EQ(tree->getRunningSaves(), 0) << "exit waits";
        EXPECT_EQ(ProjectTree::listAutosaveFiles(folderOfAutosaves).size(), c.autosaves);
    }
}

} // namespace
} // namespace ks::test
