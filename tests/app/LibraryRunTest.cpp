// The library window in the running application, driven by the mouse as a user drives it: effect
// and transition tiles dragged from the effects page onto the timeline become elements there,
// and the page in front is saved with a project and comes back when it is opened.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/ElementType.h"
#include "elements/RqSolidElement.h"
#include "gui/Gui.h"
#include "library/LibraryTools.h"
#include "library/RqLibrary.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/AppFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"
#include "ui/Menu.h"
#include "ui/ScrollableWindow.h"
#include "ui/ToolbarMenu.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

    // Opens the File menu with the mouse and chooses a row of it.
    void chooseFileRow(const std::string& label)
    {
        auto file = std::dynamic_pointer_cast<ToolbarMenuItem>(gui().mainMenu->bar->items.at(0));
        ASSERT_TRUE(file);
        click(ivec2(file->rect.getCenter()));
        for (const auto& row : file->submenu->items)
            if (row->label.text == label) {
                click(ivec2(row->rect.getCenter()));
                return;
            }
        FAIL() << "no row " << label;
    }

    // One group of the poi model: the show the tests start from.
    TrackRef showWithOneTrack()
    {
        auto group = app->getTrackList()->addGroupFromProject(DeviceConfig(136), "Poi");
        frame();
        return group->getTracks().at(0);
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
    ASSERT_TRUE(waitFor([&] {
        frame();
        return gui().libraryWindow->activeContent == gui().effectsLibrary;
    }));
    EXPECT_EQ(libraryContent, 1);
    EXPECT_EQ(projectPath, answer);
}

} // namespace
} // namespace ks::test
