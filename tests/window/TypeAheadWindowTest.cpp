// Keys pressed ahead of the application, through the window system: Ctrl+A and Delete sent at
// once reach one frame of the idle window (ten frames a second), as a quick hand's reach a busy
// machine's long frame, and delete what Ctrl+A selected, as pressed one after the other.
#include "support/ShowArchive.h"
#include "support/WindowSession.h"
#include "support/ZipEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// One RQ prop of three solids.
const std::string kThreeSolids = R"({
  "trackGroups": [{"name": "Hoop", "deviceConfig": {"formatVersion": 3, "type": 1},
    "tracks": [{"elements": [
      {"type": 2, "startTime": 0, "endTime": 1000, "color": {"r": 1, "g": 0, "b": 0}},
      {"type": 2, "startTime": 1000, "endTime": 2500, "color": {"r": 0, "g": 0, "b": 1}},
      {"type": 2, "startTime": 4000, "endTime": 5000, "color": {"r": 0, "g": 1, "b": 0}}
    ]}]}],
  "images": {}, "music": {}, "video": {}, "markers": {},
  "solution": {"start": 0, "end": 5000, "repeat": false},
  "appVersion": "4.5", "formatVersion": 5})";

TEST(TypeAheadWindow, ctrlAAndDeleteInOneFrameDeleteWhatCtrlASelected)
{
    WindowSession app;
    const fs::path show = app.folder() / "solids.ksp";
    ASSERT_TRUE(writeZipEntries(show, {{"project.ks3", kThreeSolids}}));
    ASSERT_TRUE(app.start({show.string()}));
    ASSERT_TRUE(app.waitForWindow(" - solids\\.ksp$"));
    // The open has settled, and the window has gone idle (two seconds without input).
    ASSERT_FALSE(app.waitForStill(fw::Area(0, 0, app.size().x, app.size().y), 2500ms).empty());

    ASSERT_TRUE(app.key("ctrl+a Delete"));
    ASSERT_TRUE(app.waitForWindow(" - solids\\.ksp \\(unsaved\\)$")) << app.screenshot("type-ahead").string();
    const size_t mark = app.logMark();
    ASSERT_TRUE(app.key("ctrl+s"));
    ASSERT_TRUE(app.waitForStatus("^Saved solids\\.ksp$", mark));
    EXPECT_EQ(elementsInFile(show), std::vector<size_t>{0});

    const auto exit = app.quit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->clean()) << exit->describe();
}

} // namespace
} // namespace ks::test
