// What the title calls saved, through the window system: Ctrl+S on a show named on the command
// line whose large picture keeps the save busy for seconds, then Ctrl+A and Delete once the status
// line says "Saving..."; the delete lands while the save still runs, the file holds the show from
// before it, the title stays "(unsaved)", the quit keeps the delete in an autosave and the next
// start offers it. An import followed at once by Ctrl+Z: whenever the key lands (under the
// import's loading window or after it), the import is taken back as one step, and Ctrl+Y brings
// it again. An import of a long show cancelled after an edit leaves the edit and nothing of the
// import, and Ctrl+Z then takes back the edit itself. Ctrl+S while a large show given at start is
// still read says so and writes nothing.
#include "support/ShowArchive.h"
#include "support/Waiting.h"
#include "support/WindowSteps.h"
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include "project/ProjectTree.h"

#include "fw/Image.h"
#include "fw/Surface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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


// The Import button of the choice of groups, and a corner of it beside its label.
const glm::ivec2 importButton(698, 619);
const fw::Area importEdge(672, 612, 673, 613);

// A picture whose file is large and does not deflate, as a photo carrying a big block of camera
// data is: a small noisy PNG with a private chunk of `extra` random bytes before its end. It
// decodes at once; a save deflates all of it, which takes seconds.
std::string pictureCarrying(size_t extra)
{
    std::string png = noisePicture(300);
    std::string chunk(extra, '\0');
    std::mt19937_64 random(11);
    for (size_t i = 0; i + 8 <= extra; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(chunk.data() + i, &word, 8);
    }
    const auto bigEndian = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // Ancillary, private, safe to copy: a reader skips it.
    const std::string typed = "ksDt" + chunk;
    const auto crc = std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
    // The last 12 bytes are the IEND chunk.
    png.insert(png.size() - 12, bigEndian(std::uint32_t(extra)) + typed + bigEndian(crc));
    return png;
}

// The file `path` names (device and inode): a save puts a new one in its place.
std::pair<dev_t, ino_t> fileIdentity(const fs::path& path)
{
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0)
        return {0, 0};
    return {s.st_dev, s.st_ino};
}

// Part of the loading bar is blue: the import has added some of its elements, not all.
bool partlyFilled(const fw::Surface& now)
{
    bool blue = false;
    bool dark = false;
    for (int x = 0; x < now.getWidth(); ++x) {
        const auto p = now.getPixel({x, 4});
        blue = blue || (p.b > 150 && p.r < 60);
        dark = dark || (p.b < 60 && p.r < 60 && p.g < 60);
    }
    return blue && dark;
}

// `names` as RQ props of one track holding `count` one-second solids each: a performer's long
// show, which an import takes seconds to add.
constexpr int kLongShowElements = 100000;
std::string longShow(const std::vector<std::string>& names, int count)
{
    std::string groups;
    for (const std::string& name : names) {
        std::string elements;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                elements += ",";
            elements += R"({"type": 2, "startTime": )" + std::to_string(i * 1000) + R"(, "endTime": )"
                        + std::to_string(i * 1000 + 1000) + R"(, "color": {"r": 1, "g": 0, "b": 0}})";
        }
        if (!groups.empty())
            groups += ",";
        groups += R"({"name": ")" + name + R"(", "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [)" + elements + "]}]}";
    }
    return R"({"trackGroups": [)" + groups + R"(],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": )" + std::to_string(count * 1000) + R"(, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5})";
}

// The loading dialog's Cancel button, and its whole bar.
const glm::ivec2 cancelButton(775, 444);
const fw::Area wholeLoadingBar(476, 414, 804, 422);
const fw::Area cancelEdge(748, 437, 749, 438);
// Where the status line writes its messages.
const fw::Area statusLine(5, 776, 245, 799);

// two.ksp (Hoop and Poi, three solids each) open under a desktop's window manager, which gives
// the chooser the keyboard; the import chooser starts on other.ksp, holding `otherDocument`, so
// Return takes it.
void startWithImportAtHand(WindowSession& app, const std::string& otherDocument)
{
    const fs::path show = app.folder() / "two.ksp";
    const fs::path other = app.folder() / "other.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", propsShow({"Hoop", "Poi"}, false)}}));
    ASSERT_TRUE(writeZipEntries(other, {{"project.ks3", otherDocument}}));
    fs::create_directories(app.dataFolder());
    std::ofstream(app.dataFolder() / "setting.json") << R"({"importProjectDir": ")" + other.string() + R"("})";
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - two\\.ksp$"));
    ASSERT_FALSE(app.waitForPicture(kLoadingBar, noLoadingBar).empty());
}

// Ctrl+I, the chooser's Return, and the choice of groups once it takes input: its Import button
// lights up under the pointer (the window that read the archive stays a frame over it and takes
// what comes meanwhile). The pointer is left on the button.
void openImportChoice(WindowSession& app)
{
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+i"));
    ASSERT_TRUE(app.waitForWindow("^Import Project$"));
    ASSERT_TRUE(app.key("Return"));
    ASSERT_TRUE(app.waitForNoWindow("^Import Project$"));
    ASSERT_TRUE(app.waitForLog("Format version: 5", mark));
    ASSERT_TRUE(app.focusWindow(app.window()));
    ASSERT_TRUE(hoverUntil(app, importButton, importEdge, litButton));
}

TEST(SavedStateWindow, anEditRightAfterCtrlSStaysUnsavedAndTheQuitKeepsIt)
{
    WindowSession app;
    const fs::path show = app.folder() / "four.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", propsShow({"Hoop", "Poi", "Fan", "Staff"}, true)},
                                       {"images/noise.png", pictureCarrying(100u << 20)}}));
    const std::vector<size_t> whole = {4, 3, 3, 3};
    ASSERT_EQ(elementsInFile(show), whole);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - four\\.ksp$"));
    ASSERT_FALSE(app.waitForPicture(kLoadingBar, noLoadingBar).empty());

    // Over the second prop's track, after its last element.
    ASSERT_TRUE(app.moveTo({900, 590}));
    ASSERT_FALSE(app.waitForPicture(statusLine, WindowSession::isPlain).empty());
    size_t mark = app.logMark();
    const auto before = fileIdentity(show);
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saving\\.\\.\\.$", mark));
    ASSERT_TRUE(app.key("ctrl+a Delete"));
    ASSERT_TRUE(app.waitForWindow(" - four\\.ksp \\(unsaved\\)$")) << "the delete landed";
    // The save still runs: its file has not replaced the show's yet.
    ASSERT_EQ(fileIdentity(show), before) << "the save ended before the delete landed";

    ASSERT_TRUE(app.waitForStatus("^Saved four\\.ksp$", mark));
    EXPECT_NE(fileIdentity(show), before) << "the save replaced the file";
    EXPECT_EQ(elementsInFile(show), whole) << "the file holds the show from before the delete";
    EXPECT_FALSE(app.findWindows(" - four\\.ksp \\(unsaved\\)$").empty()) << app.windowName(app.window());

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(elementsInFile(show), whole);
    const auto autosaves = ProjectTree::listAutosaveFiles(app.dataFolder() / "autosave");
    ASSERT_FALSE(autosaves.empty()) << "the quit kept the delete";
    EXPECT_EQ(elementsInFile(autosaves.back()), (std::vector<size_t>{0, 0, 0, 0}));

    // The next start offers the delete.
    mark = app.logMark();
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.waitForAsked("^Choreon was closed without saving\\..*four\\.ksp", mark));
    const auto second = app.quit();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->clean()) << second->describe();
}

// Ctrl+S while the show named on the command line (a large picture keeps its read long) is still
// read: the status line says at once that nothing is saved until the show is loaded, and the file
// is not written, neither then nor once the show is read.
TEST(SavedStateWindow, ctrlSWhileTheStartShowLoadsSaysSoAndWritesNothing)
{
    WindowSession app;
    const fs::path show = app.folder() / "long.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", propsShow({"Hoop", "Poi", "Fan", "Staff"}, true)},
                                       {"images/noise.png", pictureCarrying(100u << 20)}}));
    const auto before = fileIdentity(show);
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.findWindows(" - long\\.ksp$").empty()) << "read before the key could come";
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Not saved: wait until the project is loaded$", mark));
    ASSERT_TRUE(app.waitForWindow(" - long\\.ksp$"));
    ASSERT_FALSE(app.waitForPicture(kLoadingBar, noLoadingBar).empty());

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
    EXPECT_EQ(fileIdentity(show), before) << "the file was written";
    const auto shown = app.statusTexts(mark);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "Saving..."), shown.end()) << ::testing::PrintToString(shown);
}

TEST(SavedStateWindow, ctrlZRightAfterAnImportTakesItBackAsOneStep)
{
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    const fs::path show = app.folder() / "two.ksp";
    startWithImportAtHand(app, propsShow({"Fan", "Staff"}, false));
    if (HasFatalFailure())
        return;
    openImportChoice(app);
    if (HasFatalFailure())
        return;
    size_t mark = app.logMark();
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

TEST(SavedStateWindow, anImportCancelledAfterAnEditKeepsTheEditAndCtrlZTakesItBack)
{
    WindowSession::Options desktop;
    desktop.windowManager = true;
    WindowSession app(desktop);
    const fs::path show = app.folder() / "two.ksp";
    startWithImportAtHand(app, longShow({"Fan", "Staff"}, kLongShowElements));
    if (HasFatalFailure())
        return;

    // The edit: every element goes.
    ASSERT_TRUE(app.moveTo({900, 590}));
    ASSERT_TRUE(app.key("ctrl+a Delete"));
    ASSERT_TRUE(app.waitForWindow(" - two\\.ksp \\(unsaved\\)$"));

    openImportChoice(app);
    if (HasFatalFailure())
        return;
    size_t mark = app.logMark();
    ASSERT_TRUE(app.click(importButton));
    ASSERT_FALSE(app.waitForPicture(wholeLoadingBar, partlyFilled).empty());
    // Cancel lights up under the pointer while the import's window is up.
    ASSERT_TRUE(hoverUntil(app, cancelButton, cancelEdge, litButton));
    ASSERT_TRUE(app.click(cancelButton + glm::ivec2(1, 0)));
    ASSERT_TRUE(app.waitForLog("Back to the show of the current step", mark));
    // The edit stays, the part already imported is gone.
    EXPECT_TRUE(app.waitForWindow(" - two\\.ksp \\(unsaved\\)$")) << "the edit is still unsaved";
    ASSERT_TRUE(waitForMainWindowInput(app));
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved two\\.ksp$", mark));
    EXPECT_EQ(groupNamesIn(show), (std::vector<std::string>{"Hoop", "Poi"}));
    EXPECT_EQ(elementsInFile(show), (std::vector<size_t>{0, 0}));

    // Ctrl+Z takes back the edit itself: the only step there is.
    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+z"));
    ASSERT_TRUE(app.waitForLog("History::undo\\(\\).*Undo, 0 more to undo", mark));
    ASSERT_TRUE(app.waitForWindow(" - two\\.ksp \\(unsaved\\)$"));
    ASSERT_TRUE(app.key("ctrl+s"));
    EXPECT_TRUE(waitFor([&] { return elementsInFile(show) == std::vector<size_t>{3, 3}; }))
        << ::testing::PrintToString(elementsInFile(show));
    EXPECT_EQ(groupNamesIn(show), (std::vector<std::string>{"Hoop", "Poi"}));

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
