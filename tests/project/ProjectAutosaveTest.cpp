// Autosave on a hand-moved clock: the rule, the stamped names, the pruned folder and its listing.
#include "project/ProjectFixture.h"

#include "core/AppClock.h"
#include "support/FakeClock.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ProjectAutosave : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        appDataDir = folder.root() / "appdata";
        setAppClock(clock.fn());
        ProjectTree::Options options;
        options.getChangeCount = [this] { return changes; };
        options.resetChangeCount = [this] { changes = 0; };
        options.autosaveHeld = [this] { return gesture; };
        tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
        projectPath = folder.root() / "show.ksp";
    }

    void TearDown() override
    {
        tree.reset();
        setAppClock({});
    }

    fs::path autosaveDir() const { return appDataDir / "autosave"; }

    // Runs frames until every save thread ended.
    void finishSaves()
    {
        EXPECT_TRUE(waitFor([&] {
            tree->update();
            return tree->getRunningSaves() == 0;
        }));
    }

    size_t autosaveCount() { return ProjectTree::listAutosaveFiles(autosaveDir()).size(); }

    FakeClock clock{1.0};
    int changes = 0;
    bool gesture = false;
};

TEST_F(ProjectAutosave, tenChangesWaitForTheWindowTheEleventhSaves)
{
    addGroup(model(10), {solid(0, 1000)});
    changes = 10;
    clock.set(100.0);
    tree->update();
    EXPECT_EQ(changes, 10);
    EXPECT_FALSE(fs::exists(autosaveDir()));

    changes = 11;
    tree->update();
    EXPECT_EQ(changes, 0);
    finishSaves();
    EXPECT_EQ(autosaveCount(), 1u);

    // After two quiet minutes one change is enough, at the next frame.
    changes = 1;
    clock.advance(119.0);
    tree->update();
    EXPECT_EQ(changes, 1);
    clock.advance(2.0);
    tree->update();
    EXPECT_EQ(changes, 0);
    finishSaves();

    // Nothing while a project loads or a timeline gesture holds elements, whatever the count.
    tree->loadRunning = true;
    changes = 50;
    clock.advance(500.0);
    tree->update();
    EXPECT_EQ(changes, 50);
    tree->loadRunning = false;
    gesture = true;
    tree->update();
    EXPECT_EQ(changes, 50);
    gesture = false;
    tree->update();
    EXPECT_EQ(changes, 0);
    finishSaves();
}

TEST_F(ProjectAutosave, folderKeepsTheTenNewestAndLeavesOtherFiles)
{
    fs::create_directories(autosaveDir());
    for (int i = 10; i < 22; ++i)
        std::ofstream(autosaveDir() / ("Autosave-2020.01.01-00.00-" + std::to_string(i) + "-old.ksp")) << "x";
    std::ofstream(autosaveDir() / "notes.txt") << "mine";
    fs::create_directories(autosaveDir() / "Autosave-folder");

    tree->autosave();
    finishSaves();
    auto files = ProjectTree::listAutosaveFiles(autosaveDir());
    ASSERT_EQ(files.size(), 10u);
    EXPECT_EQ(fs::path(files.front()).filename(), "Autosave-2020.01.01-00.00-13-old.ksp");
    EXPECT_EQ(fs::path(files.back()).filename().string().substr(ProjectTree::autosavePrefixLength), "show.ksp");
    EXPECT_TRUE(fs::exists(autosaveDir() / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(autosaveDir() / "Autosave-folder"));
}

TEST_F(ProjectAutosave, anAutosaveOfAnAutosaveHasOneStamp)
{
    projectPath = folder.root() / "Autosave-2024.03.07-09.05-02-show.ksp";
    tree->autosave();
    finishSaves();
    auto files = ProjectTree::listAutosaveFiles(autosaveDir());
    ASSERT_EQ(files.size(), 1u);
    const std::string name = fs::path(files[0]).filename().string();
    EXPECT_EQ(name.size(), ProjectTree::autosavePrefixLength + std::string("show.ksp").size()) << name;
    EXPECT_EQ(name.rfind("Autosave-", 0), 0u);
    EXPECT_EQ(name.find("Autosave-", 1), std::string::npos);
    EXPECT_EQ(name.substr(ProjectTree::autosavePrefixLength), "show.ksp");
}

TEST_F(ProjectAutosave, listingLabelsTimeDateAndName)
{
    EXPECT_TRUE(ProjectTree::listAutosaves().empty());
    fs::create_directories(autosaveDir());
    std::ofstream(autosaveDir() / "Autosave-2024.03.07-09.05-02-show.ksp") << "x";
    std::ofstream(autosaveDir() / "Autosave-2024.03.08-10.00-00-later.ksp") << "x";
    std::ofstream(autosaveDir() / "other.ksp") << "x";
    auto list = ProjectTree::listAutosaves();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "10:00:00   2024.03.08   later");
    EXPECT_EQ(list[1].first, "09:05:02   2024.03.07   show");
    EXPECT_EQ(fs::path(list[1].second), autosaveDir() / "Autosave-2024.03.07-09.05-02-show.ksp");
    EXPECT_TRUE(ProjectTree::isAutosaveName(list[1].second));
    EXPECT_FALSE(ProjectTree::isAutosaveName(autosaveDir() / "other.ksp"));
}

} // namespace
} // namespace ks::test
