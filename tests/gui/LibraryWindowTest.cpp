// The library window as the main window builds it: the pages in tab order, the tab bar bringing
// them to the front on the frame after a click, and a pressed tile travelling to the timeline,
// which places its element on a track.
#include "GuiFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "elements/ElementType.h"
#include "library/LibraryTools.h"
#include "library/LocalImageLibrary.h"
#include "library/PaviraImageLibrary.h"
#include "library/RqLibrary.h"
#include "model/Track.h"
#include "props/DeviceConfig.h"
#include "ui/ScrollableWindow.h"
#include "ui/WindowSwitch.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

// Drives the library window through simulated mouse input and callbacks on the built main window.
// A click on a tab posts an action id, the next frame handles it, and then the active content,
// libraryContent and the selected tab have to agree. Page requests can also come straight through
// onLibraryPageSelected, where a number out of range is brought to the nearest page. A pressed
// tile leaves the library through onLibraryThumbnailDragged and ends as an element on a track.
// SetUp builds the window and runs a first frame, as the tabs need their rects before they can be
// clicked.
class LibraryWindowTest : public test::GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so building has to
        // be skipped here by hand.
        if (HasFatalFailure())
            return;
        build();
        frame();
    }

    std::shared_ptr<Content> page(size_t i) const { return gui->libraryWindow->contents.get(i); }

    void clickTab(size_t i)
    {
        auto tab = std::dynamic_pointer_cast<WindowSwitch>(gui->libraryTools->components.at(i));
        ASSERT_TRUE(tab);
        const ivec2 p(tab->rect.getCenter());
        move(p.x, p.y);
        press(p.x, p.y);
        release(p.x, p.y);
    }
};

TEST_F(LibraryWindowTest, theTabsPostTheirActionsAndBringTheirPagesToTheFrontOnTheNextFrame)
{
    ASSERT_EQ(gui->libraryWindow->contents.size(), 3u);
    EXPECT_EQ(page(0), gui->imageLibrary);
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalImageLibrary>(page(0)));
    EXPECT_EQ(page(1), gui->effectsLibrary);
    EXPECT_EQ(page(2), gui->onlineLibrary);
    EXPECT_TRUE(std::dynamic_pointer_cast<PaviraImageLibrary>(page(2)));
    EXPECT_EQ(gui->libraryWindow->activeContent, page(0));

    struct Case {
        size_t tab;
        const char* caption;
        int action;
        size_t page;
    };
    // Page 0 is in front at the start, so the order 1, 2, 0 makes each click a real change of
    // page.
    const Case cases[] = {{1, "Colors", 3, 1}, {2, ".PAVIRA", 5, 2}, {0, "Images", 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        const auto before = gui->libraryWindow->activeContent;
        pendingActions().clear();
        clickTab(c.tab);
        EXPECT_EQ(std::dynamic_pointer_cast<Button>(gui->libraryTools->components[c.tab])->label.text, c.caption);
        EXPECT_EQ(pendingActions(), std::vector<int>{c.action});
        // The click has just posted its id; the page changes when the frame handles it.
        EXPECT_EQ(gui->libraryWindow->activeContent, before);
        frame();
        EXPECT_TRUE(pendingActions().empty());
        EXPECT_EQ(gui->libraryWindow->activeContent, page(c.page));
        EXPECT_EQ(libraryContent, static_cast<int>(c.page));
        EXPECT_TRUE(std::dynamic_pointer_cast<WindowSwitch>(gui->libraryTools->components[c.tab])->isSelected());
    }

    // Three clicks in one frame: the bar handles 5, 4, then 3, and the effects stay in front.
    std::vector<int> asked;
    onLibraryPageSelected.add([&asked](int p) { asked.push_back(p); });
    pendingActions().clear();
    clickTab(0);
    clickTab(1);
    clickTab(2);
    EXPECT_EQ(pendingActions(), (std::vector<int>{4, 3, 5}));
    frame();
    // The order of handling does not follow the clicks: they posted 4, 3, 5, but the pages asked
    // for are 2 (from 5), 0 (from 4) and 1 (from 3), and the last one wins.
    EXPECT_EQ(asked, (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(gui->libraryWindow->activeContent, page(1));
    EXPECT_EQ(libraryContent, 1);
}

// A settings or project file may hold any number for the page in front.
class LibraryPageNumberTest : public test::GuiFixture {};

TEST_F(LibraryPageNumberTest, aPageNumberOutOfRangeShowsTheNearestPageWithItsTab)
{
    // Set before build, as a loaded settings file would: 5 is past the last of the three pages, so
    // page 2 is shown and libraryContent is corrected to 2.
    libraryContent = 5;
    build();
    frame();
    const auto page = [this](size_t i) { return gui->libraryWindow->contents.get(i); };
    const auto tab = [this](size_t i) { return std::dynamic_pointer_cast<WindowSwitch>(gui->libraryTools->components.at(i)); };
    ASSERT_TRUE(gui->libraryWindow->activeContent);
    EXPECT_EQ(gui->libraryWindow->activeContent, page(2));
    EXPECT_EQ(libraryContent, 2);
    EXPECT_TRUE(tab(2)->isSelected());

    struct Case {
        int asked;
        size_t shown;
    };
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{99, 2}}) {
        SCOPED_TRACE(c.asked);
        onLibraryPageSelected.call(c.asked);
        frame();
        EXPECT_EQ(gui->libraryWindow->activeContent, page(c.shown));
        EXPECT_EQ(libraryContent, static_cast<int>(c.shown));
        EXPECT_TRUE(tab(c.shown)->isSelected());
    }
}

TEST_F(LibraryWindowTest, aPressedTileGoesToTheTimelineWhichPlacesItsElementOnTheTrackUnderTheRelease)
{
    trackList->addGroupFromProject(DeviceConfig(136), "Poi");
    // The effects page has to be in front before its tile can take the press.
    onLibraryPageSelected.call(1);
    frame();
    std::vector<std::shared_ptr<Thumbnail>> handed;
    onLibraryThumbnailDragged.add([&handed](std::shared_ptr<Thumbnail> t) { handed.push_back(std::move(t)); });

    const auto& tiles = gui->effectsLibrary->thumbs;
    const std::shared_ptr<Thumbnail> solid = tiles.at(0);
    const ivec2 from(solid->position + vec2(40.0f));
    const TrackRef track = trackList->getTracks().at(0);
    const Rectf r = track->getRect();
    const ivec2 to(static_cast<int>(r.x1 + 300.0f), static_cast<int>(r.getCenter().y));
    // 150 pixels right of the drop point at the same height, so the closing click gives the
    // element a length above zero.
    const ivec2 end(to.x + 150, to.y);

    move(from.x, from.y);
    press(from.x, from.y);
    // The tile is handed over by the press itself, before the mouse has moved.
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], solid);
    for (int step = 1; step <= 4; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target: over a
        // distance of 10 the steps are 2, 5, 7 and 10.
        drag(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
        frame();
    }
    release(to.x, to.y);
    frame();
    // The drop leaves the element to be stretched to the next click.
    move(end.x, end.y);
    press(end.x, end.y);
    release(end.x, end.y);
    frame();
    ASSERT_EQ(track->elements.size(), 1u);
    EXPECT_EQ(track->elements[0]->type, ElementType::RqSolid);
    EXPECT_GT(track->elements[0]->getDuration(), 0);
    // The button went up over the timeline, yet the tile must not stay pressed.
    EXPECT_FALSE(solid->isPressed());
}

} // namespace
} // namespace ks
