// The project document of a dropped show is read off the main thread: while it is read, the
// window keeps drawing frames under the loading dialog and the open show stays; the dropped show
// comes once it was read.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "ui/LoadDialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class DocumentReadRun : public AppFixture {
protected:
    // Holds the reading of a document until the test lets it go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool timedOut = false;
    };

    void SetUp() override
    {
        AppFixture::SetUp();
        options.project.beforeDocumentRead = [gate = gate](const fs::path&) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            // Only the test lets it go, after frames were drawn: a main thread held here could
            // draw none, and the wait would end unreleased.
            gate->timedOut = !gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->released; });
        };
        start();
        runToRunning();
    }

    void TearDown() override
    {
        release();
        AppFixture::TearDown();
    }

    void release()
    {
        {
            std::lock_guard lock(gate->mutex);
            gate->released = true;
        }
        gate->changed.notify_all();
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(DocumentReadRun, framesKeepComingWhileTheDocumentIsRead)
{
    auto tree = app->getProjectTree();
    auto list = app->getTrackList();
    for (const char* name : {"Hoop", "Poi"}) {
        auto g = list->addGroupFromProject(DeviceConfig(136), name);
        g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500)}, false);
    }
    const fs::path file = data.root() / "dropped.ksp";
    tree->saveProject(file);
    ASSERT_TRUE(framesUntil([&] { return tree->getRunningSaves() == 0 && projectSaved; }));
    // The show on screen now is another one.
    {
        std::lock_guard guard(tree->projectMutex);
        list->clear();
        list->addGroupFromProject(DeviceConfig(136), "Open");
    }
    projectSaved = true;
    frame();

    sendFileDrop({file});
    input();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(gate->mutex);
        return gate->entered;
    }));
    // Held in the middle of the reading: frames come, the loading dialog is drawn over the show
    // that is still open.
    for (int i = 0; i < 5; ++i)
        frame();
    ASSERT_TRUE(tree->getLoadDialog());
    EXPECT_TRUE(tree->getLoadDialog()->open);
    EXPECT_TRUE(tree->loadRunning);
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Open"});

    release();
    ASSERT_TRUE(framesUntil([&] { return !tree->loadRunning && groupNames().size() == 2; }));
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"Hoop", "Poi"}));
    EXPECT_EQ(projectPath, file);
    std::lock_guard lock(gate->mutex);
    EXPECT_FALSE(gate->timedOut);
}

} // namespace
} // namespace ks::test
