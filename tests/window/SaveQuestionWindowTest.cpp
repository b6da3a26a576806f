// Ctrl+S after another copy of the application saved the show's file, through the window system:
// the question naming the file and the reason is on screen before anything is written, its answer
// opens the Save As chooser (a zenity window with a title), and the other copy's show stays in the
// file until the user confirms, in the chooser, that it is to be replaced.
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"
#include "support/ZipEntries.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// One RQ group ("Hoop") whose track holds `elements` solids of a second each.
std::string hoopShow(int elements)
{
    std::string list;
    for (int i = 0; i < elements; ++i)
        list += std::string(i ? "," : "") + R"({"type": 2, "startTime": )" + std::to_string(i * 1000) +
                R"(, "endTime": )" + std::to_string(i * 1000 + 1000) + R"(, "color": {"r": 1, "g": 0, "b": 0}})";
    return R"({
  "trackGroups": [{"name": "Hoop", "deviceConfig": {"formatVersion": 3, "type": 1},
                   "tracks": [{"elements": [)" + list + R"(]}]}],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 5000, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5
})";
}

const std::string kQuestion = "^hoop\\.ksp changed on disk since it was opened or saved here\\. +Choose where to save "
                              "the show\\? \\[Cancel\\|Save As\\.\\.\\.\\]$";

TEST(SaveQuestionWindow, afterAnotherCopysSaveCtrlSSaysWhyAndTheNewerSaveStaysUnlessReplacedInSaveAs)
{
    // A desktop's window manager gives each new window (the chooser, its question) the keyboard.
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    const fs::path show = app.folder() / "hoop.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", hoopShow(2)}}));
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));

    // Another copy saves its show (five solids) over the file: a whole archive renamed over it.
    const fs::path others = app.folder() / "others.ksp";
    ASSERT_TRUE(writeZipEntries(others, {{"project.ks3", hoopShow(5)}}));
    ASSERT_TRUE(fw::copyFileSafely(others, show));
    const std::string othersShow = readFileBytes(show);

    // This copy deletes its two solids.
    ASSERT_TRUE(selectAllAndDelete(app));
    ASSERT_TRUE(app.waitForWindow(" - hoop\\.ksp \\(unsaved\\)$"));

    // The question's plain lower left, where the timeline's ruler is drawn without it.
    const fw::Area question(500, 432, 600, 460);
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced in Save As" : "Save As cancelled");
        const fw::Surface before = app.grab(question);
        // The keyboard is the main window's again once a chooser closed.
        ASSERT_TRUE(app.focusWindow(app.window()));
        size_t mark = app.logMark();
        ASSERT_TRUE(app.key("ctrl+s"));
        ASSERT_TRUE(app.waitForAsked(kQuestion, mark)) << ::testing::PrintToString(app.askedTexts(mark));
        ASSERT_FALSE(WindowSession::isPlain(before));
        ASSERT_FALSE(app.waitForPicture(question, [](const fw::Surface& now) { return WindowSession::isPlain(now); })
                         .empty())
            << "the question is not on screen";
        EXPECT_TRUE(app.findWindows("^Save Project As$").empty()) << "no chooser before the answer";
        EXPECT_EQ(readFileBytes(show), othersShow);

        ASSERT_TRUE(app.key("Return"));
        const auto chooser = app.waitForWindow("^Save Project As$");
        ASSERT_TRUE(chooser) << "the answer opens the Save As chooser";
        EXPECT_TRUE(app.findWindows("^zenity$").empty());
        EXPECT_EQ(readFileBytes(show), othersShow);
        // The chooser proposes the show's file; taking it, zenity asks in a window of its own
        // (untitled) whether to replace it.
        const size_t untitled = app.findWindows("^$").size();
        ASSERT_TRUE(app.key("Return"));
        ASSERT_TRUE(waitFor([&] { return app.findWindows("^$").size() > untitled; })) << "no replace question";
        EXPECT_EQ(readFileBytes(show), othersShow);
        mark = app.logMark();
        if (!replace) {
            // Escape the replace question, then the chooser.
            ASSERT_TRUE(app.key("Escape"));
            ASSERT_TRUE(waitFor([&] { return app.findWindows("^$").size() == untitled; }));
            ASSERT_TRUE(app.key("Escape"));
            ASSERT_TRUE(app.waitForNoWindow("^Save Project As$"));
            ASSERT_TRUE(app.waitForStatus("^Canceled$", mark));
            EXPECT_EQ(readFileBytes(show), othersShow) << "the other copy's save stays";
            EXPECT_TRUE(app.findWindows(" - hoop\\.ksp \\(unsaved\\)$").size() == 1);
        } else {
            // Replace is the replace question's default.
            ASSERT_TRUE(app.key("Return"));
            ASSERT_TRUE(app.waitForNoWindow("^Save Project As$"));
            ASSERT_TRUE(app.waitForStatus("^Saved hoop\\.ksp$", mark));
            EXPECT_EQ(elementsInFile(show), std::vector<size_t>{0});
            EXPECT_TRUE(app.waitForWindow(" - hoop\\.ksp$"));
        }
    }

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
