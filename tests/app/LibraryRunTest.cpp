// The library window in the running application, driven by the mouse and by drops as a user
// drives it: effect and transition tiles dragged from the effects page onto the timeline become
// elements there, the page in front is saved with a project and comes back when it is opened,
// pictures dropped on the window are imported into the image library and can be dragged onto a
// track, and the Media menu's library rows reach the image library.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "core/StatusMessages.h"
#include "elements/CrossfadeElement.h"
#include "elements/ImgElement.h"
#include "elements/ElementType.h"
#include "elements/RqSolidElement.h"
#include "gui/Gui.h"
#include "library/ImgThumbnail.h"
#include "library/LibraryTools.h"
#include "library/LocalImageLibrary.h"
#include "library/RqLibrary.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "preview/Preview.h"
#include "props/DeviceConfig.h"
#include "support/ImageFixtures.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"
#include "ui/Menu.h"
#include "ui/ScrollableWindow.h"
#include "ui/ToolbarMenu.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class LibraryRunTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        fw::dialogs::setRunner([this](const std::vector<std::string>&) {
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
        start();
        if (HasFatalFailure())
            return;
        runToRunning();
    }

    Gui& gui() { return app->getGui(); }

    // A press and release apart from any earlier press, so that it is no double click.
    void click(ivec2 p)
    {
        clock.advance(0.5);
        sendMouseMove(p.x, p.y);
        sendMouseDown(p.x, p.y);
        sendMouseUp(p.x, p.y);
        frame();
    }

    void clickTab(size_t index)
    {
        click(ivec2(gui().libraryTools->components.at(index)->rect.getCenter()));
    }

    // Presses the tile, drags it in steps to `drop` and lets go, then moves on to `end` and
    // clicks there: the drop starts the element, the click ends it.
    void dragTile(const Thumbnail& tile, ivec2 drop, ivec2 end)
    {
        clock.advance(0.5);
        const ivec2 from(tile.position + vec2(40.0f));
        sendMouseMove(from.x, from.y);
        sendMouseDown(from.x, from.y);
        frame();
        for (int step = 1; step <= 8; ++step) {
            sendMouseMove(from.x + (drop.x - from.x) * step / 8, from.y + (drop.y - from.y) * step / 8);
            frame();
        }
        sendMouseUp(drop.x, drop.y);
        frame();
        for (int step = 1; step <= 4; ++step) {
            sendMouseMove(drop.x + (end.x - drop.x) * step / 4, end.y);
            frame();
        }
        click(end);
    }

    // The screen point of a time on a track.
    static ivec2 pointAt(const Track& track, int ms)
    {
        return ivec2(static_cast<int>(utils::timeToPixels(ms) + timelineOffsetX), static_cast<int>(track.getRect().getCenter().y));
    }

    // Opens a menu of the bar (0 File, 1 Media) with the mouse and chooses a row of it; with
    // `item` the row's submenu opens under the mouse and the item is chosen there.
    void chooseRow(const std::string& label, size_t menu = 0, const std::string& item = {})
    {
        auto bar = std::dynamic_pointer_cast<ToolbarMenuItem>(gui().mainMenu->bar->items.at(menu));
        ASSERT_TRUE(bar);
        click(ivec2(bar->rect.getCenter()));
        for (const auto& row : bar->submenu->items) {
            if (row->label.text != label)
                continue;
            if (item.empty()) {
                click(ivec2(row->rect.getCenter()));
                return;
            }
            const ivec2 p(row->rect.getCenter());
            sendMouseMove(p.x, p.y);
            frame();
            ASSERT_TRUE(row->getSubmenu());
            for (const auto& inner : row->getSubmenu()->items)
                if (inner->label.text == item) {
                    click(ivec2(inner->rect.getCenter()));
                    return;
                }
            FAIL() << "no item " << item;
        }
        FAIL() << "no row " << label;
    }
    void chooseFileRow(const std::string& label) { chooseRow(label); }

    // What the status line shows and has waiting.
    std::vector<std::string> statusLine()
    {
        std::vector<std::string> texts{gui().statusMessageBar.currentText()};
        for (const auto& t : gui().statusMessageBar.waiting())
            texts.push_back(t);
        return texts;
    }

    std::vector<std::string> imageTiles()
    {
        std::vector<std::string> names;
        for (const auto& t : gui().imageLibrary->thumbs)
            names.push_back(t->getName());
        return names;
    }

    // An empty folder made the image library through the Media menu.
    fs::path openEmptyLibrary(const std::string& name)
    {
        const fs::path folder = data.root() / name;
        fs::create_directories(folder);
        answer = folder;
        chooseRow("Open Image Library...", 1);
        answer.clear();
        return folder;
    }

    // One group of the poi model: the show the tests start from.
    TrackRef showWithOneTrack()
    {
        auto group = app->getTrackList()->addGroupFromProject(DeviceConfig(136), "Poi");
        frame();
        return group->getTracks().at(0);
    }

    // Frames until every picture asked for is in or refused, and one more: the status line takes
    // what the last import said on the frame after it.
    bool importsDone()
    {
        const bool done = waitFor([&] {
            frame();
            return !gui().imageLibrary->isImporting();
        });
        frame();
        return done;
    }

    fs::path answer;
};

TEST_F(LibraryRunTest, theSolidTileDraggedFromTheEffectsPageOntoTheTrackPlacesASolidThere)
{
    const TrackRef track = showWithOneTrack();
    clickTab(1);
    ASSERT_EQ(gui().libraryWindow->activeContent, gui().effectsLibrary);
    const Thumbnail& solid = *gui().effectsLibrary->thumbs.at(0);
    ASSERT_EQ(solid.getName(), "Solid");

    dragTile(solid, pointAt(*track, 10000), pointAt(*track, 30000));
    ASSERT_EQ(track->elements.size(), 1u);
    auto placed = std::dynamic_pointer_cast<RqSolidElement>(track->elements[0]);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->color, RqSolidElement::getDefault()->color);
    EXPECT_NEAR(placed->startTime, 10000, 300);
    EXPECT_NEAR(placed->endTime, 30000, 300);
}

TEST_F(LibraryRunTest, aTransitionTileDroppedBetweenTwoElementsPlacesACrossfadeThere)
{
    const TrackRef track = showWithOneTrack();
    auto first = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    first->setTimes(0, 20000);
    auto second = std::make_shared<RqSolidElement>(Color(0, 0, 1));
    second->setTimes(40000, 60000);
    track->addElements({first, second});
    track->deselectAll();
    frame();
    clickTab(1);
    const Thumbnail& ramp = *gui().effectsLibrary->thumbs.at(7);
    ASSERT_EQ(ramp.getName(), "Ramp");

    // Near the two edges: the drop and the end snap onto them.
    const ivec2 drop = pointAt(*track, 20000) + ivec2(2, 0);
    const ivec2 end = pointAt(*track, 40000) - ivec2(2, 0);
    dragTile(ramp, drop, end);
    ASSERT_EQ(track->elements.size(), 3u);
    auto fade = std::dynamic_pointer_cast<CrossfadeElement>(track->elements[1]);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->fadeType, 1);
    EXPECT_EQ(fade->startTime, 20000);
    EXPECT_EQ(fade->endTime, 40000);
    EXPECT_EQ(fade->getPrevious(), track->elements[0]);
    EXPECT_EQ(fade->getNext(), track->elements[2]);
}

TEST_F(LibraryRunTest, aProjectSavedWithTheEffectsPageInFrontOpensWithItInFront)
{
    showWithOneTrack();
    clickTab(1);
    ASSERT_EQ(libraryContent, 1);
    answer = data.root() / "effects in front.ksp";
    chooseFileRow("Save As...");
    ASSERT_TRUE(waitFor([&] {
        frame();
        return projectSaved && fs::exists(answer);
    }));

    clickTab(0);
    ASSERT_EQ(gui().libraryWindow->activeContent, gui().libraryWindow->contents.get(0));
    chooseFileRow("Open...");
    // A show changed since the save asks first.
    for (const auto& d : Dialog::openDialogs())
        if (auto question = std::dynamic_pointer_cast<ConfirmDialog>(d); question && question->isOpen())
            for (const auto& c : question->content->components)
                if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == "Open")
                    click(ivec2(b->rect.getCenter()));
    // The page comes with the show's reading, on the loading thread; the open ends once the
    // loading dialog has gone.
    const auto loading = [] {
        const auto open = Dialog::openDialogs();
        return std::any_of(open.begin(), open.end(),
                           [](const auto& d) { return std::dynamic_pointer_cast<LoadDialog>(d) && d->open; });
    };
    ASSERT_TRUE(waitFor([&] {
        frame();
        return gui().libraryWindow->activeContent == gui().effectsLibrary && !loading();
    }));
    EXPECT_EQ(libraryContent, 1);
    EXPECT_EQ(projectPath, answer);
}

TEST_F(LibraryRunTest, droppedPicturesAreImportedAndTheStatusLineCountsThemAndNamesTheOneThatFailed)
{
    const fs::path library = openEmptyLibrary("dropped into");
    ASSERT_EQ(gui().imageLibrary->getCurrentFolder(), library);
    const fs::path desk = data.root() / "desk";
    fs::create_directories(desk);
    fw::writeImage(desk / "sun.png", smoothPicture(60, 30));
    fw::writeImage(desk / "moon.jpg", smoothPicture(40, 40));
    { std::ofstream(desk / "notes.png") << "only text"; }
    frame();

    sendFileDrop({desk / "sun.png", desk / "notes.png", desk / "moon.jpg"});
    ASSERT_TRUE(importsDone());
    EXPECT_TRUE(fs::exists(library / "sun.png"));
    EXPECT_TRUE(fs::exists(library / "moon.jpg"));
    EXPECT_FALSE(fs::exists(library / "notes.png"));
    EXPECT_EQ(imageTiles(), (std::vector<std::string>{"sun.png", "moon.jpg"}));
    const auto texts = statusLine();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2 images imported"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Could not import notes.png: not a readable picture"),
              texts.end());

    // One of them dragged onto a track becomes a picture element of that picture.
    const TrackRef track = showWithOneTrack();
    frame();
    const Thumbnail& sun = *gui().imageLibrary->thumbs.at(0);
    dragTile(sun, pointAt(*track, 0) + ivec2(3, 0), pointAt(*track, 30000));
    ASSERT_EQ(track->elements.size(), 1u);
    auto picture = std::dynamic_pointer_cast<ImgElement>(track->elements[0]);
    ASSERT_TRUE(picture);
    EXPECT_LE(picture->startTime, 300);
    EXPECT_GT(picture->getDuration(), 20000);
}

// A FIFO and a link to an endless device, named like pictures, lie in the library beside a
// picture: the folder opens with the picture's tile, and quitting returns.
TEST_F(LibraryRunTest, aFifoOrADeviceNamedLikeAPictureHoldsUpNeitherTheLibraryNorTheQuit)
{
    const fs::path folder = data.root() / "odd library";
    fs::create_directories(folder);
    fw::writeImage(folder / "sun.png", smoothPicture(40, 20));
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.png");
    answer = folder;
    chooseRow("Open Image Library...", 1);
    answer.clear();
    ASSERT_TRUE(waitFor([&] {
        frame();
        return !gui().imageLibrary->loading;
    }));
    frame();
    EXPECT_EQ(imageTiles(), std::vector<std::string>{"sun.png"});
    stop();
    EXPECT_FALSE(app);
}

// Twenty pictures dropped at once come in off the main thread: the drop's frame returns before
// any is in, clicks are answered while they come, and each arrives with its tile and its count
// in the status line.
TEST_F(LibraryRunTest, twentyDroppedPicturesComeInWhileTheWindowKeepsAnswering)
{
    openEmptyLibrary("many");
    const fs::path desk = data.root() / "desk";
    fs::create_directories(desk);
    std::vector<fs::path> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(desk / ("p" + std::to_string(10 + i) + ".png"));
        fw::writeImage(files.back(), smoothPicture(60, 40 + i));
    }
    // The importer takes each picture only when the test lets it; the gate outlives the test's
    // body, and opens for good when it ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        int allowed = 0;
        void allow(int n)
        {
            {
                std::lock_guard lock(mutex);
                allowed += n;
            }
            opened.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    std::shared_ptr<void> openAtEnd(nullptr, [gate](void*) { gate->allow(1000); });
    gui().imageLibrary->getImporter().setBeforeEach([gate](const fs::path&) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait(lock, [&] { return gate->allowed > 0; });
        --gate->allowed;
    });

    sendFileDrop(files);
    frame();
    EXPECT_TRUE(imageTiles().empty());
    EXPECT_TRUE(gui().imageLibrary->isImporting());
    clickTab(1);
    EXPECT_EQ(gui().libraryWindow->activeContent, gui().effectsLibrary);
    clickTab(0);
    EXPECT_EQ(gui().libraryWindow->activeContent, gui().imageLibrary);

    for (size_t k = 1; k <= files.size(); ++k) {
        SCOPED_TRACE(k);
        gate->allow(1);
        ASSERT_TRUE(waitFor([&] {
            frame();
            return imageTiles().size() == k;
        }));
        frame();
        EXPECT_EQ(gui().statusMessageBar.currentText(),
                  k < files.size() ? std::to_string(k) + " of 20 images imported" : "20 images imported");
    }
    EXPECT_FALSE(gui().imageLibrary->isImporting());
    EXPECT_EQ(imageTiles().front(), "p10.png");
    EXPECT_EQ(imageTiles().back(), "p29.png");
}

TEST_F(LibraryRunTest, theMediaMenuRowsOpenLibrariesAndImportPicturesAndFolders)
{
    const fs::path first = openEmptyLibrary("first library");
    EXPECT_EQ(libraryDir, first);
    EXPECT_EQ(gui().imageLibrary->getCurrentFolder(), first);
    const fs::path second = openEmptyLibrary("second library");
    EXPECT_EQ(gui().imageLibrary->getCurrentFolder(), second);

    // Recent Libraries lists both; the first one chosen there becomes the library again.
    chooseRow("Recent Libraries", 1, first.string());
    EXPECT_EQ(libraryDir, first);
    EXPECT_EQ(gui().imageLibrary->getCurrentFolder(), first);

    const fs::path pictures = data.root() / "pictures";
    fs::create_directories(pictures / "deeper");
    fw::writeImage(pictures / "one.png", smoothPicture(30, 30));
    fw::writeImage(pictures / "two.png", smoothPicture(30, 20));
    fw::writeImage(pictures / "deeper" / "three.png", smoothPicture(30, 20));
    answer = pictures / "one.png";
    chooseRow("Import Image...", 1);
    ASSERT_TRUE(importsDone());
    EXPECT_TRUE(fs::exists(first / "one.png"));
    answer = pictures;
    chooseRow("Import Folder...", 1);
    ASSERT_TRUE(importsDone());
    EXPECT_TRUE(fs::exists(first / "one - 01.png"));
    EXPECT_TRUE(fs::exists(first / "two.png"));
    EXPECT_FALSE(fs::exists(first / "three.png"));
    EXPECT_EQ(imageTiles().size(), 3u);

    answer.clear();
    chooseRow("Open Default Library", 1);
    EXPECT_EQ(libraryDir, defaultLibDir);
    EXPECT_EQ(gui().imageLibrary->getCurrentFolder(), defaultLibDir);
    EXPECT_TRUE(fs::exists(defaultLibDir / "Geometric"));
}

} // namespace
} // namespace ks::test
