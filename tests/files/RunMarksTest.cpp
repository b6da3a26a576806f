// The marks by which a start tells the runs that ended from the copies still running.
#include "files/RunMarks.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A running copy's mark is never taken; an ended run's is taken by one start only; a clean exit
// leaves no mark unless it leaves unsaved work; files of other names are left alone.
TEST(RunMarksTest, onlyMarksNobodyHoldsAreTakenAndEachOnce)
{
    test::TempDataDir data;
    const fs::path runs = data.root() / "runs";
    RunMark running;
    ASSERT_TRUE(running.hold(runs));
    ASSERT_TRUE(isRunMarkName(running.id() + ".run")) << running.id();
    std::ofstream(runs / "notes.txt") << "x";
    std::ofstream(runs / "a1b2c3d4e5.run.new").close();
    std::ofstream(runs / "a1b2c3d4e.run").close();
    std::string cleanId, unsavedId;
    {
        RunMark clean;
        ASSERT_TRUE(clean.hold(runs));
        cleanId = clean.id();
        RunMark unsaved;
        ASSERT_TRUE(unsaved.hold(runs));
        unsavedId = unsaved.id();
        EXPECT_NE(cleanId, unsavedId);
        EXPECT_TRUE(takeEndedRuns(runs).empty()) << "held marks are never taken";
        clean.end(false);
        unsaved.end(true);
    }
    EXPECT_FALSE(fs::exists(runs / (cleanId + ".run")));
    // Killed: the process is gone, the file stays with nobody holding it.
    std::ofstream(runs / "K1lledRun0.run").close();

    test::LogCapture log;
    std::vector<std::string> taken = takeEndedRuns(runs);
    std::sort(taken.begin(), taken.end());
    std::vector<std::string> expected = {"K1lledRun0", unsavedId};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(taken, expected);
    EXPECT_TRUE(log.contains("A run that did not end cleanly or left unsaved work: K1lledRun0"));
    EXPECT_TRUE(takeEndedRuns(runs).empty()) << "taken once";
    std::vector<std::string> left = {"a1b2c3d4e.run", "a1b2c3d4e5.run.new", "notes.txt", running.id() + ".run"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names(runs), left);
}

} // namespace
} // namespace ks
