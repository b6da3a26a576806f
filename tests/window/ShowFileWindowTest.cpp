// Shows saved through the window system: a show named on the command line, edited with the keys
// and saved with Ctrl+S over its file; a new show made with the track menu and saved under the
// name typed into the file chooser.
#include "project/ProjectTree.h"
#include "support/HoopShowDocument.h"
#include "support/ShowArchive.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"
#include "support/ZipEntries.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// SIGTERM (a logout, a shutdown) while the Save As or the Open chooser is up: the chooser closes,
// the application ends through its cleanup, and the exit autosave holds the unsaved edit.
TEST(ShowFileWindow, sigtermWithAChooserUpClosesItAndTheExitAutosaveKeepsTheEdit)
{
    WindowSession app;
    const fs::path show = app.folder() / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kHoopShowDocument}}));
    const fs::path autosaves = app.dataFolder() / "autosave";
    for (const auto& [keys, title] : {std::pair{"ctrl+shift+s", "^Save Project As$"}, std::pair{"ctrl+o", "^Open Project$"}}) {
        SCOPED_TRACE(keys);
        // Each case starts as a first run: no autosave and no ended run to tell of.
        std::error_code ec;
        fs::remove_all(autosaves, ec);
        fs::remove_all(autosaves.parent_path() / "runs", ec);
        ASSERT_TRUE(app.start({show.string()}));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
        ASSERT_TRUE(selectAllAndDelete(app));
        ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));

        const size_t mark = app.logMark();
        ASSERT_TRUE(app.key(keys));
        ASSERT_TRUE(app.waitForWindow(title)) << "no chooser";
        const auto exit = app.quit();
        ASSERT_TRUE(exit) << "the application did not end with the chooser up";
        EXPECT_TRUE(exit->clean()) << exit->describe();
        EXPECT_TRUE(app.waitForNoWindow(title)) << "the chooser stayed";
        EXPECT_TRUE(app.waitForLog("was closed unanswered: the application quits$", mark));

        const auto kept = ProjectTree::listAutosaveFiles(autosaves);
        ASSERT_EQ(kept.size(), 1u) << "no exit autosave";
        EXPECT_EQ(elementsInFile(kept[0]), std::vector<size_t>{0}) << kept[0];
        EXPECT_EQ(elementsInFile(show), std::vector<size_t>{2}) << "the file stays as it was";
    }
}

} // namespace
} // namespace ks::test
