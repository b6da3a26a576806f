// What the running application calls saved is what the file holds: an edit made while Ctrl+S or
// Ctrl+Shift+S writes the show stays unsaved (title, the exit's autosave, the next start's
// offer), and undoing back to the show the save wrote reads saved. A save that fails on a full
// disk leaves its edits counted: the autosave still comes, and a kill is told at the next start.
// A quit while a save runs lets it end and keeps nothing more once the file holds the show.
// Ctrl+S while the show given at start is still read, or while its window still shows, says what
// becomes of the key and writes nothing. A start after a kill that took no autosave says which
// show's changes since its last save were lost, whatever the show's file is named.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "project/ProjectTree.h"
#include "files/FileStamp.h"
#include "support/AppCopyProcess.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SmallFileSystem.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/WorkerGate.h"
#include "ui/ConfirmDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class SavedStateRun : public ShowFilesFixture {
protected:
    void TearDown() override
    {
        gate->release();
        ShowFilesFixture::TearDown();
    }

    bool titleUnsaved() { return app->getTitle().ends_with(" (unsaved)"); }

    // The open question or alert whose text begins with `start`.
    std::shared_ptr<ConfirmDialog> asking(const std::string& start)
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open && c->text.starts_with(start))
                return c;
        return nullptr;
    }

    bool statusShown(const std::string& text)
    {
        const auto& bar = app->getGui().statusMessageBar;
        const auto& waiting = bar.waiting();
        return bar.currentText() == text || std::find(waiting.begin(), waiting.end(), text) != waiting.end() ||
               readFileBytes(logFile).find("Status: " + text) != std::string::npos;
    }

    std::vector<size_t> elementCounts()
    {
        std::vector<size_t> counts;
        for (const auto& spans : showTimes())
            counts.push_back(spans.size());
        return counts;
    }

    // The question or alert a start after a kill shows; none when it shows neither.
    std::shared_ptr<ConfirmDialog> toldAtStart()
    {
        if (!framesUntil([&] { return !loading(); }))
            return nullptr;
        frame();
        frame();
        if (auto question = asking(ProjectManager::restoreQuestion))
            return question;
        return asking(lostWorkText);
    }

    std::shared_ptr<WorkerGate> gate = std::make_shared<WorkerGate>();
    static inline const std::string lostWorkText = "Choreon was closed before it could autosave.";
};

constexpr const char* anotherRunTest = "SavedStateRun.DISABLED_anotherRun";

// Ctrl+S and Ctrl+Shift+S, each held just before it replaces the file while the first element is
// deleted: the file holds the show from before the delete, the title stays unsaved, Ctrl+Z reads
// saved and Ctrl+Y unsaved again; the quit's autosave keeps the delete and the next start offers it.
TEST_F(SavedStateRun, anEditWhileASaveRunsStaysUnsavedAndIsKeptAtTheQuit)
{
    options.project.beforeReplace = [gate = gate](const fs::path&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    ASSERT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));

    struct Case {
        const char* name;
        uint16_t mod;
    };
    for (const Case& c : {Case{"Ctrl+S", KMOD_LCTRL}, Case{"Ctrl+Shift+S", KMOD_LCTRL | KMOD_LSHIFT}}) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> saved = elementCounts();
        answer = file;
        gate->hold();
        press(SDLK_s, c.mod);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        deleteFirstElement();
        const std::vector<size_t> edited = elementCounts();
        gate->release();
        ASSERT_TRUE(framesUntil([&] { return savesEnded(); }));
        frame();
        frame();
        answer.clear();
        EXPECT_EQ(elementsInFile(file), saved);
        EXPECT_FALSE(projectSaved);
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
        EXPECT_EQ(elementCounts(), edited);

        press(SDLK_z, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return elementCounts() == saved; }));
        EXPECT_FALSE(titleUnsaved()) << "the show the file holds: " << app->getTitle();
        press(SDLK_y, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return elementCounts() == edited; }));
        EXPECT_TRUE(titleUnsaved()) << app->getTitle();
    }
    const std::vector<size_t> last = elementCounts();

    stop();
    const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
    ASSERT_FALSE(autosaves.empty()) << "the quit kept the unsaved show";
    EXPECT_EQ(elementsInFile(autosaves.back()), last);
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));

    restartApp();
    EXPECT_TRUE(framesUntil([&] { return !loading() && asking(ProjectManager::restoreQuestion) != nullptr; }));
}

// A run of the application in a process of its own (AppCopyProcess), killed by the test; skipped
// when run on its own. It saves shows/stick/show.ksp (a small file system the test mounted), fills
// that file system, deletes an element and presses Ctrl+S, which fails. Role "failed": then waits
// to be killed; "autosaved": first lets two minutes pass, so that the frame loop autosaves.
TEST_F(SavedStateRun, DISABLED_anotherRun)
{
    const std::string role = AppCopyProcess::role();
    if (role.empty())
        GTEST_SKIP() << "started by the tests of a failed save";
    AppCopyProcess::joinSharedFolder();
    shows = AppCopyProcess::sharedRoot() / "shows";
    startApp();
    savedShow("stick/show.ksp");
    ASSERT_TRUE(SmallFileSystem::fill(shows / "stick"));
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && statusShown("Error: Project not saved: can't write to " +
                                                                     (shows / "stick").string() +
                                                                     ": No space left on device"); }));
    frame();
    EXPECT_TRUE(titleUnsaved()) << app->getTitle();
    if (role == "autosaved") {
        clock.advance(121.0);
        ASSERT_TRUE(framesUntil([&] {
            return savesEnded() && !ProjectTree::listAutosaveFiles(appDataDir / "autosave").empty();
        }));
    }
    AppCopyProcess::readyAndWait();
}

// Ctrl+S on a full disk fails, and the run is killed (kill -9): with no autosave taken yet the
// next start says the show's changes since its last save were lost; once the frame loop has
// autosaved the edit two minutes later, the next start offers it, and Restore brings it back.
TEST_F(SavedStateRun, aSaveThatFailsOnAFullDiskLeavesItsEditToTheAutosaveAndTheNextStart)
{
    const fs::path stick = shows / "stick";
    const SmallFileSystem disk(stick);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();

    for (const bool autosaved : {false, true}) {
        SCOPED_TRACE(autosaved ? "autosaved after the failed save" : "killed before any autosave");
        {
            AppCopyProcess run(data.root(), anotherRunTest, autosaved ? "autosaved" : "failed");
            ASSERT_TRUE(run.waitReady()) << run.log();
            run.kill();
        }
        EXPECT_EQ(elementsInFile(stick / "show.ksp"), (std::vector<size_t>{3, 3})) << "the file as saved before";

        startApp();
        const auto told = toldAtStart();
        ASSERT_TRUE(told) << "nothing told of the edit";
        if (autosaved) {
            EXPECT_TRUE(told->text.starts_with(ProjectManager::restoreQuestion + "\n\nshow.ksp, autosaved "))
                << told->text;
            press(SDLK_RETURN);
            ASSERT_TRUE(framesUntil([&] { return !loading() && !asking(ProjectManager::restoreQuestion); }));
            frame();
            EXPECT_EQ(elementCounts(), (std::vector<size_t>{2, 3}));
            EXPECT_EQ(projectPath, stick / "show.ksp");
        } else {
            EXPECT_TRUE(told->text.starts_with(lostWorkText + "\n\nChanges made after the last save were lost:\n"
                                                              "show.ksp, changed since "))
                << told->text;
        }
        stop();
        forgetProcess();
        for (const auto& folder : {data.appData() / "autosave", data.appData() / "runs"})
            fs::remove_all(folder);
        for (const auto& entry : fs::directory_iterator(stick))
            fs::remove_all(entry.path());
    }
}

// SIGTERM or SIGINT while Ctrl+S writes the show (held just before it replaces the file): the save
// ends and the quit keeps nothing more, so the next start offers nothing. A save refused then (the
// file turned read-only) leaves the edit to the quit's autosave, which the next start offers.
TEST_F(SavedStateRun, aQuitWhileASaveRunsLetsItEndAndKeepsOnlyWhatTheFileDoesNotHold)
{
    options.project.beforeReplace = [gate = gate](const fs::path&) { gate->pass(); };
    struct Case {
        const char* name;
        int signal;
        bool refused;
    };
    for (const Case& c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false},
                          Case{"SIGTERM, the save refused", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        startApp();
        const fs::path file = savedShow("show.ksp");
        deleteFirstElement();
        gate->hold();
        press(SDLK_s, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
        if (c.refused)
            fs::permissions(file, fs::perms::owner_read);
        // The quit comes a while after the save started.
        clock.advance(1.0);
        ::kill(::getpid(), c.signal);
        EXPECT_TRUE(waitFor([&] { return !app->stepFrame(); })) << "the signal did not quit";
        gate->release();
        stop();
        EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{c.refused ? 3u : 2u, 3u}));
        const auto autosaves = ProjectTree::listAutosaveFiles(data.appData() / "autosave");
        if (c.refused) {
            ASSERT_EQ(autosaves.size(), 1u) << "the quit kept the edit";
            EXPECT_EQ(elementsInFile(autosaves[0]), (std::vector<size_t>{2, 3}));
        } else {
            EXPECT_TRUE(autosaves.empty()) << "the file holds the show: nothing more to keep";
        }

        forgetProcess();
        startApp();
        const auto told = toldAtStart();
        EXPECT_EQ(told != nullptr, c.refused) << (told ? told->text : "");
        if (told) {
            EXPECT_TRUE(told->text.starts_with(ProjectManager::restoreQuestion)) << told->text;
        }
        stop();
        forgetProcess();
        for (const auto& folder : {data.appData() / "autosave", data.appData() / "runs"})
            fs::remove_all(folder);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(file);
    }
}

// Ctrl+S while the show named on the command line is still read: nothing is written, no chooser
// offers "newProject.ksp", and the status line says why; once read, Ctrl+S saves it.
TEST_F(SavedStateRun, ctrlSWhileTheStartShowLoadsSaysWhyAndOffersNoChooser)
{
    options.project.beforeExtract = [gate = gate](const std::string&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    stop();
    forgetProcess();

    gate->hold();
    startApp({"KsChoreon", file.string()});
    ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return statusShown(ProjectManager::saveWhileLoadingText); }));
    EXPECT_TRUE(asked.empty()) << "no chooser";
    EXPECT_EQ(savesEnded(), true);

    gate->release();
    ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
    frame();
    saveWithKeys();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{3, 3}));
}

// Ctrl+S pressed while the show named on the command line is read, but taken only as its read
// ends (the frame is late), and Ctrl+S pressed while its window still shows over the show just
// read: the status line says what becomes of the key at once, and the file is not written.
TEST_F(SavedStateRun, ctrlSAsTheStartShowsReadEndsSaysWhatBecomesOfItAndWritesNothing)
{
    options.project.beforeExtract = [gate = gate](const std::string&) { gate->pass(); };
    startApp();
    const fs::path file = savedShow("show.ksp");
    stop();
    forgetProcess();
    const auto tree = [&] { return app->getProjectTree(); };
    const auto readEnded = [&] {
        std::lock_guard lock(tree()->getLoadControl()->mutex);
        return tree()->getLoadControl()->state == 7;
    };
    struct Case {
        const char* name;
        // Brings the start to the moment the key is taken.
        std::function<void()> toTheKey;
        std::string told;
    };
    const Case cases[] = {
        {"the read ends before the key is taken",
         [&] {
             gate->hold();
             startApp({"KsChoreon", file.string()});
             ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
             sendKeyDown(SDLK_s, KMOD_LCTRL);
             gate->release();
             ASSERT_TRUE(waitFor(readEnded));
             ASSERT_TRUE(tree()->loadRunning) << "the key comes before the frame that ends the load";
         },
         ProjectManager::saveWhileLoadingText},
        {"the window of the ended read still shows",
         [&] {
             // Held until the start has run: a quick read could end and its window close within
             // the start's own frames.
             gate->hold();
             startApp({"KsChoreon", file.string()});
             ASSERT_TRUE(framesUntil([&] { return gate->held(); }));
             gate->release();
             ASSERT_TRUE(framesUntil([&] { return !tree()->loadRunning && tree()->isLoadWindowClosing(); }));
             sendKeyDown(SDLK_s, KMOD_LCTRL);
         },
         ProjectManager::unchangedSinceLoadText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FileStamp> before = fileStampOf(file);
        ASSERT_NO_FATAL_FAILURE(c.toTheKey());
        const int kept = tree()->getKeptSaves();
        input();
        EXPECT_TRUE(statusShown(c.told)) << "told as the key is taken";
        sendKeyUp(SDLK_s, KMOD_LCTRL);
        ASSERT_TRUE(framesUntil([&] { return !loading() && projectPath == file; }));
        for (int i = 0; i < 3; ++i)
            frame();
        EXPECT_TRUE(savesEnded());
        EXPECT_EQ(tree()->getKeptSaves(), kept) << "nothing written";
        EXPECT_EQ(fileStampOf(file), before);
        EXPECT_FALSE(titleUnsaved()) << app->getTitle();
        stop();
        forgetProcess();
    }
}

// A run killed before it took any autosave: with an unsaved edit the next start says that show's
// changes since its last save were lost, whatever its file name holds (a line break is shown as
// "?"); with nothing unsaved it says nothing.
TEST_F(SavedStateRun, aStartAfterAKillWithoutAutosaveSaysWhatWasLost)
{
    const std::string lost = "Choreon was closed before it could autosave.";
    struct Case {
        std::string name;
        bool edited;
        // As the alert names the show.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"show.ksp", true, "show.ksp"},
        {"two\nlines.ksp", true, "two?lines.ksp"},
        {"show.ksp", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown + (c.edited ? ": an unsaved edit" : ": nothing unsaved"));
        startApp();
        savedShow(c.name);
        if (c.edited)
            deleteFirstElement();
        frame();
        ASSERT_TRUE(ProjectTree::listAutosaveFiles(data.appData() / "autosave").empty());
        killNow();

        startApp();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        const auto alert = asking(lost);
        EXPECT_EQ(alert != nullptr, c.edited);
        if (alert) {
            EXPECT_TRUE(alert->text.starts_with(lost + "\n\nChanges made after the last save were lost:\n" + c.shown +
                                                ", changed since "))
                << alert->text;
            EXPECT_EQ(std::count(alert->text.begin(), alert->text.end(), '\n'), 3) << alert->text;
            press(SDLK_RETURN);
            frame();
        }
        EXPECT_FALSE(asking(ProjectManager::restoreQuestion)) << "nothing to restore";
        stop();
        forgetProcess();
        // The next start has no more to say.
        startApp();
        ASSERT_TRUE(framesUntil([&] { return !loading(); }));
        frame();
        EXPECT_FALSE(asking(lost));
        stop();
        forgetProcess();
        fs::remove_all(shows / c.name);
    }
}

} // namespace
} // namespace ks::test
