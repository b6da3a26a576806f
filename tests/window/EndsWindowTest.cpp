// How a run of the application ends, seen from outside: a kill leaves the settings saying it was
// still running and its run's mark in the data folder; the next run comes up on them, and the
// window's close button ends it through the cleanup with status 0, its settings saying it ended
// well. (The other window tests end with SIGTERM.)
#include "support/ReadFile.h"
#include "support/WindowSession.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

bool endedWell(const WindowSession& app)
{
    return !fw::JsonTree::parse(readFileBytes(app.dataFolder() / "setting.json")).getValueForKey<bool>("appCrashed");
}

size_t runMarks(const WindowSession& app)
{
    const fs::path runs = app.dataFolder() / "runs";
    if (!fs::is_directory(runs))
        return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(runs), fs::directory_iterator()));
}

TEST(EndsWindow, aKillLeavesTheRunMarkedAndTheNextRunClosesCleanly)
{
    WindowSession app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.running());
    EXPECT_FALSE(endedWell(app));
    const ChildExit killed = app.kill();
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(endedWell(app));
    EXPECT_EQ(runMarks(app), 1u);

    const size_t mark = app.logMark();
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.waitForLog("Start time: ", mark));
    // The window's close button: with nothing unfinished, no question.
    ASSERT_TRUE(app.closeWindow());
    const auto quit = app.waitForExit();
    ASSERT_TRUE(quit) << "still running after the close";
    EXPECT_EQ(app.askedTexts(mark), std::vector<std::string>{});
    EXPECT_TRUE(quit->clean()) << quit->describe();
    EXPECT_TRUE(app.waitForLog("The application was terminated correctly$", mark));
    EXPECT_TRUE(endedWell(app));
    EXPECT_EQ(runMarks(app), 0u);
    EXPECT_FALSE(app.running());
}

} // namespace
} // namespace ks::test
