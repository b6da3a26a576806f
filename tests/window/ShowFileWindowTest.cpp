// Shows saved through the window system: a show named on the command line, edited with the keys
// and saved with Ctrl+S over its file; a new show made with the track menu and saved under the
// name typed into the file chooser. Every way to quit ends cleanly: with a chooser up it closes
// the chooser and autosaves the edit; during a save it lets the save reach the file first. A save
// that fails on a full disk leaves the edit unsaved, and a kill then is told at the next start.
#include "project/ProjectTree.h"
#include "support/HoopShowDocument.h"
#include "support/ShowArchive.h"
#include "support/SmallFileSystem.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"
#include "support/ZipEntries.h"

#include "fw/JsonTree.h"
#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;


TEST(ShowFileWindow, aShowNamedOnTheCommandLineIsEditedWithKeysAndSavedOverItsFile)
{
    WindowSession app;
    const fs::path show = app.folder() / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
    ASSERT_TRUE(app.start({show.string()}));
    // The title names the show once it is open.
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));

    const size_t mark = app.logMark();
    ASSERT_TRUE(selectAllAndDelete(app));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved hoop\\.ksp$", mark));
    EXPECT_EQ(elementsInFile(show), std::vector<size_t>{0});
    EXPECT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

TEST(ShowFileWindow, aNewShowMadeWithTheTrackMenuIsSavedUnderTheNameTypedIntoTheChooser)
{
    // A desktop's window manager gives the chooser the keyboard as it opens.
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    ASSERT_TRUE(app.start());
    // The "New track" button opens its menu below it; the first row's submenu opens on hover.
    const fw::Area firstRow(250, 434, 360, 450);
    const fw::Surface closed = app.waitForStill(firstRow);
    ASSERT_TRUE(app.click({289, 416}));
    ASSERT_FALSE(app.waitForPicture(firstRow, [&](const fw::Surface& now) { return !(now == closed); }).empty())
        << "the menu did not open";
    // Taken before the hover, once the menu is drawn whole: the submenu may open at once.
    const fw::Area colorTrack(370, 434, 490, 450);
    const fw::Surface before = app.waitForStill(colorTrack);
    ASSERT_TRUE(app.moveTo({298, 442}));
    ASSERT_FALSE(app.waitForPicture(colorTrack, [&](const fw::Surface& now) { return !(now == before); }).empty())
        << "the submenu did not open";
    ASSERT_TRUE(app.click({418, 443}));
    ASSERT_TRUE(app.waitForLog("Track group: Device 1$"));

    const size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    const auto chooser = app.waitForWindow("^Save Project As$");
    ASSERT_TRUE(chooser) << "no file chooser";
    const fs::path file = app.folder() / "first.ksp";
    ASSERT_TRUE(app.key("ctrl+a"));
    ASSERT_TRUE(app.type(file.string()));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForNoWindow("^Save Project As$"));
    ASSERT_TRUE(app.waitForStatus("^Saved first\\.ksp$", mark));
    EXPECT_EQ(groupNamesIn(file), std::vector<std::string>{"Device 1"});

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

// A quit while the Save As or the Open chooser is up: SIGTERM (a logout, a shutdown), SIGHUP (the
// terminal that started it closed) or the window's close button: the chooser closes, the
// application ends through its cleanup, and the exit autosave holds the unsaved edit.
TEST(ShowFileWindow, aQuitWithAChooserUpClosesItAndTheExitAutosaveKeepsTheEdit)
{
    WindowSession app;
    const fs::path show = app.folder() / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
    const fs::path autosaves = app.dataFolder() / "autosave";
    struct Case {
        const char* keys;
        const char* title;
        const char* quit;
        std::function<bool()> quits;
    };
    const Case cases[] = {
        {"ctrl+shift+s", "^Save Project As$", "SIGTERM", [&] { return app.signal(SIGTERM); }},
        {"ctrl+o", "^Open Project$", "SIGTERM", [&] { return app.signal(SIGTERM); }},
        {"ctrl+shift+s", "^Save Project As$", "SIGHUP", [&] { return app.signal(SIGHUP); }},
        {"ctrl+o", "^Open Project$", "the window's close", [&] { return app.closeWindow(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + ", " + c.quit);
        // Each case starts as a first run: no autosave and no ended run to tell of.
        std::error_code ec;
        fs::remove_all(autosaves, ec);
        fs::remove_all(autosaves.parent_path() / "runs", ec);
        ASSERT_TRUE(app.start({show.string()}));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
        ASSERT_TRUE(selectAllAndDelete(app));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));

        const size_t mark = app.logMark();
        ASSERT_TRUE(app.key(c.keys));
        ASSERT_TRUE(app.waitForWindow(c.title)) << "no chooser";
        ASSERT_TRUE(c.quits());
        const auto exit = app.waitForExit();
        ASSERT_TRUE(exit) << "the application did not end with the chooser up";
        EXPECT_TRUE(exit->clean()) << exit->describe();
        EXPECT_TRUE(app.waitForNoWindow(c.title)) << "the chooser stayed";
        EXPECT_TRUE(app.waitForLog("was closed unanswered: the application quits$", mark));

        const auto kept = ProjectTree::listAutosaveFiles(autosaves);
        ASSERT_EQ(kept.size(), 1u) << "no exit autosave";
        EXPECT_EQ(elementsInFile(kept[0]), std::vector<size_t>{0}) << kept[0];
        EXPECT_EQ(elementsInFile(show), std::vector<size_t>{2}) << "the file stays as it was";
    }
}

// SIGTERM or SIGINT while Ctrl+S writes the show, held where it replaces the file (the lock of the
// show's folder, which every copy takes for that, is held here): the quit waits for the save,
// which reaches the file, and keeps nothing more; the next start with the show offers nothing.
TEST(ShowFileWindow, aQuitWhileASaveRunsLetsItReachTheFileAndTheNextStartOffersNothing)
{
    WindowSession app;
    const fs::path show = app.folder() / "hoop.ksp";
    const fs::path autosaves = app.dataFolder() / "autosave";
    for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
        std::error_code ec;
        fs::remove_all(autosaves, ec);
        fs::remove_all(autosaves.parent_path() / "runs", ec);
        ASSERT_TRUE(app.start({show.string()}));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
        ASSERT_TRUE(selectAllAndDelete(app));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));
        {
            fw::ReplaceLock held(show.parent_path());
            const size_t mark = app.logMark();
            ASSERT_TRUE(app.key("ctrl+s"));
            ASSERT_TRUE(app.waitForStatus("^Saving\\.\\.\\.$", mark));
            ASSERT_TRUE(app.signal(signal));
            // The quit's first step: it waits for the save, or takes the exit autosave at once.
            const auto first = app.waitForLog("Waiting for the running saves to end|Saving project: .*Autosave-", mark);
            ASSERT_TRUE(first) << "the quit did not come";
            EXPECT_NE(first->find("Waiting for the running saves to end"), std::string::npos) << *first;
        }
        const auto exit = app.waitForExit();
        ASSERT_TRUE(exit) << "the application did not end";
        EXPECT_TRUE(exit->clean()) << exit->describe();
        EXPECT_EQ(elementsInFile(show), std::vector<size_t>{0}) << "the save reached the file";
        EXPECT_TRUE(ProjectTree::listAutosaveFiles(autosaves).empty()) << "the file holds the show: nothing to keep";

        const size_t mark = app.logMark();
        ASSERT_TRUE(app.start({show.string()}));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
        // Ctrl+Z is taken by the frames after the one that would ask: a question would take it.
        ASSERT_TRUE(app.key("ctrl+z"));
        ASSERT_TRUE(app.waitForLog("Undo: nothing to undo|Asked: ", mark));
        EXPECT_TRUE(app.askedTexts(mark).empty()) << ::testing::PrintToString(app.askedTexts(mark));
        const auto ended = app.quit();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->clean()) << ended->describe();
    }
}

// A show on a small file system that is full: Ctrl+S fails and says so, the title stays unsaved,
// and a second Ctrl+S tries again. Killed then (kill -9) before any autosave, the next start says
// that the show's changes since its last save were lost.
TEST(ShowFileWindow, aSaveThatFailsOnAFullDiskIsToldAfterAKill)
{
    WindowSession app;
    const fs::path stick = app.folder() / "stick";
    const SmallFileSystem disk(stick);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const fs::path show = stick / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
    const std::vector<size_t> saved = elementsInFile(show);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
    ASSERT_TRUE(selectAllAndDelete(app));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));

    ASSERT_TRUE(SmallFileSystem::fill(stick));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt ? "the second Ctrl+S" : "the first Ctrl+S");
        const size_t mark = app.logMark();
        ASSERT_TRUE(app.key("ctrl+s"));
        // The status line says it once; the log says it for each save.
        ASSERT_TRUE(app.waitForLog("File not saved, exception during copy.*No space left on device", mark));
        EXPECT_TRUE(app.waitForStatus("^Error: Project not saved: .*No space left on device$"));
        EXPECT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));
    }
    app.kill();
    EXPECT_EQ(elementsInFile(show), saved) << "the file as it was";
    EXPECT_TRUE(ProjectTree::listAutosaveFiles(app.dataFolder() / "autosave").empty());

    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.waitForAsked("^Choreon was closed before it could autosave\\.\\s+Changes made after the last "
                                 "save were lost:\\s+hoop\\.ksp, changed since ",
                                 mark));
    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
