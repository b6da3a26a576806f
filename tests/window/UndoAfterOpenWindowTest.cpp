// Undo right after an open, through the window system: a show named on the command line, Ctrl+Z
// with the pointer over its tracks, then Ctrl+S. The opened show is where undo stops, so the
// file is saved with the whole show, and its first prop is on screen.
#include "support/ShowArchive.h"
#include "support/WindowSession.h"
#include "support/WindowSteps.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Four RQ props of three solids each.
std::string fourPropShow()
{
    std::string groups;
    for (const char* name : {"Hoop", "Poi", "Fan", "Staff"}) {
        if (!groups.empty())
            groups += ",";
        groups += std::string(R"({"name": ")") + name + R"(", "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 1, "g": 0, "b": 0}},
      {"type": 2, "startTime": 1000, "endTime": 2500, "color": {"r": 0, "g": 0, "b": 1}},
      {"type": 2, "startTime": 4000, "endTime": 5000, "color": {"r": 0, "g": 1, "b": 0}}
    ]}]})";
    }
    return R"({"trackGroups": [)" + groups + R"(],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 5000, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5})";
}

TEST(UndoAfterOpenWindow, ctrlZRightAfterAShowNamedOnTheCommandLineLeavesItWholeForCtrlS)
{
    WindowSession app;
    const fs::path show = app.folder() / "four.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", fourPropShow()}}));
    const std::vector<size_t> whole = {3, 3, 3, 3};
    ASSERT_EQ(elementsInFile(show), whole);
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - four\\.ksp$"));

    ASSERT_FALSE(app.waitForPicture(kLoadingBar, noLoadingBar).empty());

    size_t mark = app.logMark();
    // Over the second prop's track, after its last element.
    ASSERT_TRUE(app.moveTo({900, 590}));
    ASSERT_TRUE(app.key("ctrl+z"));
    ASSERT_TRUE(app.waitForLog("History::undo\\(\\).*Undo", mark)) << "the undo was taken";
    EXPECT_TRUE(app.findWindows("\\(unsaved\\)$").empty()) << "the show is still the file's";

    mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved four\\.ksp$", mark));
    EXPECT_EQ(elementsInFile(show), whole);

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
