// A dropped show is read off the main thread: while its project document is read, the window
// keeps drawing frames under the loading dialog and the open show stays; the dropped show comes
// once it was read. A picture whose decoding throws ends the open with a message, not the
// program.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "images/ImageBuffer.h"
#include "support/ImageFixtures.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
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
#include <new>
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

    // A show of two groups saved to a file, then another show of one group "Open" on screen,
    // which counts as saved.
    fs::path savedShowThenAnother()
    {
        auto tree = app->getProjectTree();
        auto list = app->getTrackList();
        for (const char* name : {"Hoop", "Poi"}) {
            auto g = list->addGroupFromProject(DeviceConfig(136), name);
            g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500)}, false);
        }
        const fs::path file = data.root() / "dropped.ksp";
        tree->saveProject(file);
        EXPECT_TRUE(framesUntil([&] { return tree->getRunningSaves() == 0 && projectSaved; }));
        {
            std::lock_guard guard(tree->projectMutex);
            list->clear();
            list->addGroupFromProject(DeviceConfig(136), "Open");
        }
        projectSaved = true;
        frame();
        return file;
    }

    void waitUntilHeld()
    {
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(gate->mutex);
            return gate->entered;
        }));
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(DocumentReadRun, framesKeepComingWhileTheDocumentIsRead)
{
    auto tree = app->getProjectTree();
    const fs::path file = savedShowThenAnother();
    sendFileDrop({file});
    input();
    waitUntilHeld();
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

// Cancel while the document is read: nothing opens, and the show on screen stays the project.
TEST_F(DocumentReadRun, cancelWhileTheDocumentIsReadKeepsTheOpenShow)
{
    auto tree = app->getProjectTree();
    const fs::path file = savedShowThenAnother();
    const fs::path before = projectPath;
    sendFileDrop({file});
    input();
    waitUntilHeld();
    frame();
    ASSERT_TRUE(tree->getLoadDialog());
    std::shared_ptr<Button> cancel;
    for (const auto& c : tree->getLoadDialog()->windows.at(0)->contents.get(0)->components)
        if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == "Cancel")
            cancel = b;
    ASSERT_TRUE(cancel);
    click(cancel->rect.getCenter());
    release();
    ASSERT_TRUE(framesUntil([&] { return !tree->loadRunning; }));
    frame();
    EXPECT_FALSE(tree->getLoadDialog());
    EXPECT_EQ(groupNames(), std::vector<std::string>{"Open"});
    EXPECT_EQ(projectPath, before);
    for (const auto& d : Dialog::openDialogs())
        EXPECT_FALSE(d->open) << "no dialog is left open";
}

class DecodeFailureRun : public AppFixture {};

// Memory for a large picture runs out while the dropped show's pictures are decoded.
TEST_F(DecodeFailureRun, aPictureWhoseDecodingThrowsEndsTheOpenWithAMessage)
{
    options.images.beforeDecode = [](const fs::path& file) {
        if (file.filename() == "huge.png")
            throw std::bad_alloc();
    };
    start();
    runToRunning();
    auto tree = app->getProjectTree();
    auto list = app->getTrackList();
    const fs::path desk = data.root() / "desk";
    fs::create_directories(desk);
    for (const char* name : {"small.png", "huge.png"}) {
        fw::writeImage(desk / name, smoothPicture(40, 30));
        list->imageBuffer.loadImg(desk / name);
    }
    list->addGroupFromProject(DeviceConfig(136), "Pictures");
    const fs::path file = data.root() / "pictures.ksp";
    tree->saveProject(file);
    ASSERT_TRUE(framesUntil([&] { return tree->getRunningSaves() == 0 && projectSaved; }));

    sendFileDrop({file});
    input();
    ASSERT_TRUE(framesUntil([&] { return !tree->loadRunning; }));
    frame();
    std::vector<std::string> alerts;
    for (const auto& d : Dialog::openDialogs())
        if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
            alerts.push_back(c->text);
    EXPECT_EQ(alerts, std::vector<std::string>{"Failed to load project.\n\nWhat could be read is shown."});
    EXPECT_TRUE(projectUntitled);
    EXPECT_FALSE(projectSaved);
    // The application goes on.
    for (int i = 0; i < 3; ++i)
        frame();
}

} // namespace
} // namespace ks::test
