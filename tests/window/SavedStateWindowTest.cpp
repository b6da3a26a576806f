// What the title calls saved, through the window system: Ctrl+S on a show named on the command
// line, then at once Ctrl+A and Delete while the save writes its pictures; the file holds the show
// from before the delete, the title stays "(unsaved)", the quit keeps the delete in an autosave and
// the next start offers it. Then an import followed at once by Ctrl+Z: whenever the key lands
// (under the import's loading window or after it), the import is taken back as one step, and
// Ctrl+Y brings it again.
#include "support/ShowArchive.h"
#include "support/Waiting.h"
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include "project/ProjectTree.h"

#include "fw/Image.h"
#include "fw/Surface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// `names` as RQ props of three solids each; with `picture`, the first one shows the picture
// "noise.png" after them.
std::string propsShow(const std::vector<std::string>& names, bool picture)
{
    std::string groups;
    for (const std::string& name : names) {
        const std::string shown =
            picture && groups.empty() ? R"(,
      {"type": 1, "id": 1, "startTime": 5000, "endTime": 6000, "scale": 1.0, "spacing": 1.0,
       "lockSizing": false})" : "";
        if (!groups.empty())
            groups += ",";
        groups += R"({"name": ")" + name + R"(", "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 1, "g": 0, "b": 0}},
      {"type": 2, "startTime": 1000, "endTime": 2500, "color": {"r": 0, "g": 0, "b": 1}},
      {"type": 2, "startTime": 4000, "endTime": 5000, "color": {"r": 0, "g": 1, "b": 0}})" + shown + R"(
    ]}]})";
    }
    const std::string images = picture ? R"([{"name": "noise.png", "id": 1}])" : "{}";
    return R"({"trackGroups": [)" + groups + R"(],
  "images": )" + images + R"(, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 5000, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5})";
}

// A picture that does not deflate: its save takes a while.
std::string noisePicture(int side)
{
    fw::Surface surface(side, side, false);
    std::mt19937 random(7);
    std::uint8_t* data = surface.getData();
    for (size_t i = 0, n = size_t(side) * size_t(side) * 3; i < n; ++i)
        data[i] = static_cast<std::uint8_t>(random());
    return fw::encodeImage(surface, ".png");
}

// The loading dialog's full blue bar has gone: the whole show is on screen and takes keys.
bool noLoadingBar(const fw::Surface& now)
{
    for (int x = 0; x < now.getWidth(); ++x)
        for (int y = 0; y < now.getHeight(); ++y) {
            const auto p = now.getPixel({x, y});
            if (p.b > 150 && p.r < 60)
                return false;
        }
    return true;
}

const fw::Area loadingBar(600, 414, 680, 422);

TEST(SavedStateWindow, anEditRightAfterCtrlSStaysUnsavedAndTheQuitKeepsIt)
{
    WindowSession app;
    const fs::path show = app.folder() / "four.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", propsShow({"Hoop", "Poi", "Fan", "Staff"}, true)},
                                       {"images/noise.png", noisePicture(2500)}}));
    const std::vector<size_t> whole = {4, 3, 3, 3};
    ASSERT_EQ(elementsInFile(show), whole);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - four\\.ksp$"));
    ASSERT_FALSE(app.waitForPicture(loadingBar, noLoadingBar).empty());

    // Over the second prop's track, after its last element.
    ASSERT_TRUE(app.moveTo({900, 590}));
    size_t mark = app.logMark();
    // Ctrl+S, Ctrl+A and Delete at once: whichever the frames take first, the title must say
    // whether the file holds the show on screen.
    ASSERT_TRUE(app.key("ctrl+s ctrl+a Delete"));
    ASSERT_TRUE(app.waitForStatus("^Saved four\\.ksp$", mark));
    const std::vector<size_t> none = {0, 0, 0, 0};
    const auto saved = elementsInFile(show);
    ASSERT_TRUE(saved == whole || saved == none) << ::testing::PrintToString(saved);
    // Unsaved only when the delete came after the save's snapshot: the file then holds the show
    // from before it.
    ASSERT_TRUE(app.waitForWindow(" - four\\.ksp( \\(unsaved\\))?$"));
    const bool editAfterSnapshot = !app.findWindows(" - four\\.ksp \\(unsaved\\)$").empty();
    if (editAfterSnapshot)
        EXPECT_EQ(saved, whole);

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(elementsInFile(show), saved);
    const auto autosaves = ProjectTree::listAutosaveFiles(app.dataFolder() / "autosave");
    if (editAfterSnapshot) {
        ASSERT_FALSE(autosaves.empty()) << "the quit kept the delete";
        EXPECT_EQ(elementsInFile(autosaves.back()), none);
    } else {
        EXPECT_TRUE(autosaves.empty());
    }

    // The next start offers the delete when the quit kept it.
    mark = app.logMark();
    ASSERT_TRUE(app.start());
    if (editAfterSnapshot)
        EXPECT_TRUE(app.waitForAsked("^Choreon was closed without saving\\..*four\\.ksp", mark));
    const auto second = app.quit();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->clean()) << second->describe();
    if (!editAfterSnapshot)
        EXPECT_TRUE(app.askedTexts(mark).empty()) << ::testing::PrintToString(app.askedTexts(mark));
}

TEST(SavedStateWindow, ctrlZRightAfterAnImportTakesItBackAsOneStep)
{
    // A desktop's window manager gives the chooser the keyboard.
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    const fs::path show = app.folder() / "two.ksp";
    const fs::path other = app.folder() / "other.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", propsShow({"Hoop", "Poi"}, false)}}));
    ASSERT_TRUE(writeZipEntries(other, {{"project.ks3", propsShow({"Fan", "Staff"}, false)}}));
    // The import chooser starts on the other show: Return takes it.
    fs::create_directories(app.dataFolder());
    std::ofstream(app.dataFolder() / "setting.json") << R"({"importProjectDir": ")" + other.string() + R"("})";
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - two\\.ksp$"));
    ASSERT_FALSE(app.waitForPicture(loadingBar, noLoadingBar).empty());

    size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+i"));
    ASSERT_TRUE(app.waitForWindow("^Import Project$"));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForNoWindow("^Import Project$"));
    // The choice of groups is open once the archive was read.
    ASSERT_TRUE(app.waitForLog("Format version: 5", mark));
    ASSERT_TRUE(app.focusWindow(app.window()));
    ASSERT_TRUE(app.moveTo({900, 590}));
    mark = app.logMark();
    // Import, and Ctrl+Z at once.
    ASSERT_TRUE(app.key("Return ctrl+z"));
    ASSERT_TRUE(app.waitForLog("History::undo\\(\\).*Undo", mark)) << "the undo was taken";
    EXPECT_TRUE(app.waitForWindow(" - two\\.ksp$")) << "the show is the file's again";

    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved two\\.ksp$", mark));
    EXPECT_EQ(groupNamesIn(show), (std::vector<std::string>{"Hoop", "Poi"}));

    // One step: Ctrl+Y brings the whole import back.
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+y"));
    ASSERT_TRUE(app.waitForWindow(" - two\\.ksp \\(unsaved\\)$"));
    ASSERT_TRUE(app.key("ctrl+s"));
    // The status line already reads "Saved two.ksp": the file tells.
    const std::vector<std::string> all = {"Hoop", "Poi", "Fan", "Staff"};
    EXPECT_TRUE(waitFor([&] { return groupNamesIn(show) == all; })) << ::testing::PrintToString(groupNamesIn(show));

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
