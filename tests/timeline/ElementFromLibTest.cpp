// Library tiles dropped onto the timeline through the whole chain: the target tracks, what the
// time fields show while a tile is dragged, and tiles that make nothing.
#include "timeline/ChainFixture.h"

#include "timeline/edit/ElementFromLib.h"
#include "timeline/edit/ElementPlacement.h"
#include "utils/Geometry.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

// Sends real events through the manager chain. A tile arrives by the library's drag callback, the
// drags choose its target tracks, and the release either hands a new element to the placement
// manager or, with no target, just ends the drag. Track 0 is alone in its group while tracks 1 and
// 2 share one, so the only inner border is the one between 1 and 2.
class ElementFromLibTest : public test::ChainFixture {
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        addTrackGroup("A");
        addTrackGroup("B", 2);
        fromLib = findManager<ElementFromLib>();
        placement = findManager<ElementPlacement>();
        ASSERT_NE(fromLib, nullptr);
        ASSERT_NE(placement, nullptr);
    }

    std::vector<size_t> dropIndices()
    {
        std::vector<size_t> result;
        const auto tracks = trackList->getTracks();
        // A target missing from the list gets the index tracks.size(), which matches none of the
        // expected lists, so the comparison fails.
        for (const auto& t : fromLib->getDropTracks())
            result.push_back(static_cast<size_t>(std::find(tracks.begin(), tracks.end(), t) - tracks.begin()));
        return result;
    }

    std::shared_ptr<ElementFromLib> fromLib;
    std::shared_ptr<ElementPlacement> placement;
};

TEST_F(ElementFromLibTest, aReleaseDropsOnTheTrackUnderItOrBothNearAnInnerBorderButNoneNearAGroupEdge)
{
    struct Case {
        const char* where;
        float y;
        std::vector<size_t> targets;
    };
    const Case cases[] = {
        {"mid track", middle(0), {0}},
        {"2 px above the inner border", bottom(1) - 2.0f, {1, 2}},
        {"2 px below the inner border", top(2) + 2.0f, {1, 2}},
        {"group top edge", top(1) + 2.0f, {}},
        {"group bottom edge", bottom(2) - 2.0f, {}},
        {"single group top edge", top(0) + 2.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        onLibraryThumbnailDragged.call(std::make_shared<test::SolidTile>());
        ASSERT_TRUE(fromLib->isEnabled());
        const vec2 p(xOf(30000), c.y);
        EXPECT_TRUE(drag(p).isHandled());
        EXPECT_EQ(dropIndices(), c.targets);
        if (c.targets == std::vector<size_t>{0}) {
            // The outline is the target track's rectangle clipped to the view, so it does not
            // reach past the visible part of the track.
            const Rectf outline = fromLib->getDropOutline();
            const Rectf expected = utils::intersectRects(track(0)->getRect(), view);
            EXPECT_EQ(outline.y1, expected.y1);
            EXPECT_EQ(outline.y2, expected.y2);
            EXPECT_EQ(outline.x2, expected.x2);
        }
        EXPECT_TRUE(release(p).isHandled());
        EXPECT_FALSE(fromLib->isEnabled());
        EXPECT_EQ(fromLib->getDraggedTile(), nullptr);
        EXPECT_EQ(placement->isPending(), !c.targets.empty());
        if (!c.targets.empty()) {
            ASSERT_NE(fromLib->getElement(), nullptr);
            EXPECT_EQ(fromLib->getElement()->startTime, 30000);
            // The new element has no length yet: both of its ends lie on the drop time.
            EXPECT_EQ(fromLib->getElement()->endTime, 30000);
            // With two targets the first one decides: for {1, 2} the resolution is that of track
            // 1.
            EXPECT_EQ(trackList->dropSegment.resolution, track(c.targets.front())->getDeviceSegment().resolution);
        }
        // A pending placement takes the next move; Escape then abandons it.
        move(vec2(xOf(30000), middle(0)));
        key(fw::key::Escape, 0);
        // Fatal, because a placement still pending here would take the events of the next case.
        ASSERT_FALSE(placement->isPending());
        ASSERT_FALSE(placement->isEnabled());
    }
}

TEST_F(ElementFromLibTest, whileATileIsDraggedTheTimeFieldsShowTheDropTimeAndNoLength)
{
    // The main element's 10000 and 5000 differ from the 30000 and 0 expected during the drag, so
    // each check shows whose values the fields display.
    place(track(0), std::make_shared<RqSolidElement>(), 10000, 15000, false);
    trackList->setMainElement(track(0)->getElement(0));
    ASSERT_EQ(trackList->getSelectionStart(), 10000);
    ASSERT_EQ(trackList->getMainElementDuration(), 5000);

    onLibraryThumbnailDragged.call(std::make_shared<test::SolidTile>());
    drag(vec2(xOf(30000), middle(1)));
    EXPECT_EQ(trackList->getSelectionStart(), 30000);
    EXPECT_EQ(trackList->getMainElementDuration(), 0);
    drag(vec2(view.x1 - 10.0f, middle(1)));
    // Left of the view the time reads 0 and there is no target track, so the release there places
    // nothing.
    EXPECT_EQ(trackList->getSelectionStart(), 0);
    EXPECT_TRUE(fromLib->getDropTracks().empty());
    release(vec2(view.x1 - 10.0f, middle(1)));

    EXPECT_FALSE(placement->isPending());
    // Once the drag is over the fields fall back to the main element, which the drag left as it
    // was.
    EXPECT_EQ(trackList->getSelectionStart(), 10000);
    EXPECT_EQ(trackList->getMainElementDuration(), 5000);
}

TEST_F(ElementFromLibTest, aTileThatMakesNoElementPlacesNothing)
{
    onLibraryThumbnailDragged.call(std::make_shared<test::SolidTile>(false));
    drag(vec2(xOf(30000), middle(0)));
    // The track is a valid target, so the missing element below is down to the tile and not to the
    // place of the drop.
    ASSERT_EQ(dropIndices(), std::vector<size_t>{0});
    release(vec2(xOf(30000), middle(0)));
    EXPECT_FALSE(placement->isPending());
    EXPECT_EQ(fromLib->getElement(), nullptr);
    EXPECT_EQ(track(0)->getElementCount(), 0u);
}

} // namespace
} // namespace ks
