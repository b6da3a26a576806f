// What a save tells the file commands once it ended, on the main thread: the stamp of the file it
// wrote, or none when the target was not replaced; and an action waiting for a load runs only
// after that load ended.
#include "project/ProjectFixture.h"

#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class SaveSettled : public ProjectFixture {};

TEST_F(SaveSettled, aSaveReportsTheFileItWroteOrNoneWhenItFailed)
{
    const fs::path written = folder.root() / "show.ksp";
    // Its folder is a file: the copy cannot be made.
    const fs::path refused = folder.root() / "notes.txt" / "show.ksp";
    ASSERT_TRUE(fw::writeFileSafely(refused.parent_path(), "notes"));

    std::vector<std::pair<fs::path, std::optional<FileStamp>>> told;
    for (const fs::path& target : {written, refused})
        ASSERT_TRUE(tree->saveProject(target, [&told, target](const ProjectTree::SaveEnd& end) {
            EXPECT_FALSE(end.changedOnDisk);
            told.emplace_back(target, end.written);
        }));
    tree->joinSaveThreads();
    EXPECT_TRUE(told.empty()) << "told on the main thread, in the next update";
    tree->update();
    ASSERT_EQ(told.size(), 2u);
    std::sort(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(told[0].first, refused);
    EXPECT_FALSE(told[0].second);
    EXPECT_EQ(told[1].first, written);
    ASSERT_TRUE(told[1].second);
    EXPECT_EQ(told[1].second, fileStampOf(written));

    // Replaced by anyone else, the file has another stamp.
    ASSERT_TRUE(fw::copyFileSafely(written, written.string() + ".copy"));
    ASSERT_TRUE(fw::copyFileSafely(written.string() + ".copy", written));
    EXPECT_NE(told[1].second, fileStampOf(written));
}

// Another copy of the application saves the file once this save's archive waits beside it: the
// file is not what this save expects, so it stays, and the save says why. Unchanged, it is
// replaced, and the file is known as this save wrote it.
TEST_F(SaveSettled, aSaveExpectingAFileLeavesItWhenItChangedMeanwhile)
{
    // Unsaved changes: a save starts though its target is held.
    ProjectTree::Options options;
    options.getChangeCount = [] { return 1; };
    std::function<void()> atRename;
    options.beforeReplace = [&](const fs::path&) { atRename(); };
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    const fs::path target = folder.root() / "show.ksp";
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed meanwhile" : "unchanged");
        ASSERT_TRUE(fw::writeFileSafely(target, "opened here"));
        auto known = std::make_shared<KnownFile>(target, fileStampOf(target));
        atRename = [&] {
            if (changed) {
                ASSERT_TRUE(fw::writeFileSafely(target, "saved by the other copy"));
            }
        };
        std::optional<ProjectTree::SaveEnd> told;
        takeStatusMessages();
        ASSERT_TRUE(tree->saveProject(target, [&told](const ProjectTree::SaveEnd& end) { told = end; }, known));
        tree->joinSaveThreads();
        tree->update();
        ASSERT_TRUE(told);
        EXPECT_EQ(told->changedOnDisk, changed);
        EXPECT_EQ(told->written.has_value(), !changed);
        if (changed) {
            EXPECT_EQ(fileText(target), "saved by the other copy");
            EXPECT_TRUE(statusShown("Error: Project not saved: show.ksp changed on disk since it was opened or saved here"));
            EXPECT_TRUE(known->changedOnDisk());
        } else {
            EXPECT_NE(fileText(target), "opened here");
            EXPECT_FALSE(known->changedOnDisk());
        }
    }
}

TEST_F(SaveSettled, anActionWaitingForALoadRunsAtTheFirstUpdateAfterItEnded)
{
    int ran = 0;
    tree->runAfterLoad([&] { ++ran; });
    EXPECT_EQ(ran, 1) << "no load runs: at once";

    tree->loadRunning = true;
    tree->runAfterLoad([&] { ++ran; });
    tree->runAfterLoad([&] {
        ++ran;
        tree->loadRunning = true; // this one starts a load: the next waits for it
    });
    tree->runAfterLoad([&] { ++ran; });
    tree->update();
    EXPECT_EQ(ran, 1);
    tree->loadRunning = false;
    tree->update();
    EXPECT_EQ(ran, 3);
    tree->update();
    EXPECT_EQ(ran, 3);
    tree->loadRunning = false;
    tree->update();
    EXPECT_EQ(ran, 4);
}

} // namespace
} // namespace ks::test
