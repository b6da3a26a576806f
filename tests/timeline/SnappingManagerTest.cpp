// Snapping through the whole chain: the reach, the order of the candidates in each path, what
// counts as snapped, the mouse-line colour and the published list.
#include "timeline/ChainFixture.h"

#include "timeline/edit/ElementFromLib.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/SnappingManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

class SnappingManagerTest : public test::ChainFixture {
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        if (HasFatalFailure())
            return;
        addTrackGroup("A");
        addTrackGroup("B");
    }
};

// Each case is one hover. 10600 lies 600 ms or 6 pixels from 10000 and attracts it; 10601 is just
// out of reach and the time stays, as it does for 10600 when the start is not allowed. Likewise
// 600 is pulled to zero, while 700 is 7 pixels away and stays.
TEST_F(SnappingManagerTest, hoveringLandsOnAllowedPlayRangeBoundsAndZeroWithinSixPixelsShowingNothing)
{
    struct Case {
        int showStart;
        int showEnd;
        bool startAllowed;
        int hovered;
        int expected;
    };
    // At this zoom a pixel is 100 ms.
    for (const Case c : {Case{10600, 0, true, 10000, 10600}, Case{10601, 0, true, 10000, 10000},
                         Case{10600, 0, false, 10000, 10000}, Case{0, 9400, true, 10000, 9400},
                         Case{0, 0, true, 600, 0}, Case{0, 0, true, 700, 700}}) {
        SCOPED_TRACE(testing::Message() << "hovering " << c.hovered << " range " << c.showStart << "-" << c.showEnd);
        showStartTime = c.showStart;
        showEndTime = c.showEnd;
        snapToShowStart = c.startAllowed;
        snapLists.clear();
        lineColors.clear();
        move(vec2(xOf(c.hovered), middle(0)));
        EXPECT_EQ(mouseTime, c.expected);
        ASSERT_FALSE(lineColors.empty());
        // Even where the time was pulled to a bound, a hover keeps the free colour and publishes
        // an empty list.
        EXPECT_EQ(lineColors.back(), SnappingManager::freeColor);
        ASSERT_EQ(snapLists.size(), 1u);
        EXPECT_TRUE(snapLists.back().empty());
    }
}

// The start looks for a target first and shifts the whole block; the end only counts if it then
// lies exactly on one. In the first case the start goes from 30000 to 30300, which carries the end
// from 40000 to 40300 and off the range end, so only 30300 is listed.
TEST_F(SnappingManagerTest, aMovedBlockSnapsItsStartFirstAndItsEndOnlyOnAnExactHit)
{
    auto moving = findManager<ElementMouseMoving>();
    ASSERT_NE(moving, nullptr);
    struct Case {
        const char* what;
        int cursor;
        bool cursorAllowed;
        int showStart;
        int showEnd;
        std::vector<int> snapped;
    };
    // The block runs 10000-20000, grabbed at 15000 and dragged to 35000: edges at 30000 and 40000.
    const Case cases[] = {
        {"both in reach, start wins", 30300, true, 0, 40000, {30300}},
        {"the cursor attracts without its allowance", 30300, false, 0, 40000, {30300}},
        {"end exactly on the cursor", 40300, true, 30300, 0, {30300}},
        {"end exactly on the range end", 0, true, 30300, 40300, {30300, 40300}},
    };
    // In the third case the end lands exactly on the cursor at 40300 and is still not listed; in
    // the fourth the same time is the range end and is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearTracks();
        place(track(0), std::make_shared<RqSolidElement>(), 10000, 20000, true);
        currentTime = c.cursor;
        snapToCursor = c.cursorAllowed;
        showStartTime = c.showStart;
        showEndTime = c.showEnd;
        move(vec2(xOf(15000), middle(0)));
        press(vec2(xOf(15000), middle(0)));
        drag(vec2(xOf(35000), middle(0)));
        ASSERT_TRUE(moving->isEnabled());
        drag(vec2(xOf(35000), middle(0)));
        ASSERT_FALSE(snapLists.empty());
        EXPECT_EQ(snapLists.back(), c.snapped);
        // The mouse time takes the block's shift of 300 ms in every case.
        EXPECT_EQ(mouseTime, 35300);
        EXPECT_EQ(moving->getEndLineColor().target,
                  c.snapped.size() == 2 ? ElementMouseMoving::snappedColor : ElementMouseMoving::normalColor);
        release(vec2(xOf(35000), middle(0)));
    }
}

// The cursor is 3 pixels from the mouse, well in reach, so only the allowance decides. A moved
// block, by contrast, is attracted by the cursor without it.
TEST_F(SnappingManagerTest, aDraggedPointSnapsToTheCursorOnlyWhileAllowed)
{
    auto fromLib = findManager<ElementFromLib>();
    ASSERT_NE(fromLib, nullptr);
    currentTime = 30300;
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        snapToCursor = allowed;
        onLibraryThumbnailDragged.call(std::make_shared<test::SolidTile>());
        drag(vec2(xOf(30000), middle(0)));
        EXPECT_EQ(fromLib->getDropTime(), allowed ? 30300 : 30000);
        EXPECT_EQ(lineColors.back(), allowed ? SnappingManager::snappedColor : SnappingManager::freeColor);
        EXPECT_EQ(snapLists.back(), allowed ? std::vector<int>{30300} : std::vector<int>{});
        // Off the tracks first: nothing is dropped.
        drag(vec2(xOf(30000), 5.0f));
        release(vec2(xOf(30000), 5.0f));
    }
}

// Distances are compared in whole pixels, so the edge at 29780 gains nothing from being slightly
// nearer than the one at 30250, and track order decides. The outer edges at 20000 and 40000 are
// 100 pixels off and play no part.
TEST_F(SnappingManagerTest, ofTwoEdgesAtTheSameWholePixelDistanceTheFirstInTrackOrderWins)
{
    // 2.5 px right and 2.2 px left of the mouse: both 2 whole pixels away.
    for (const bool rightFirst : {true, false}) {
        SCOPED_TRACE(rightFirst ? "right edge first" : "left edge first");
        clearTracks();
        // The elements overlap from 29780 to 30250, so each gets its own track; swapping the
        // tracks swaps the order.
        place(track(rightFirst ? 0 : 1), std::make_shared<RqSolidElement>(), 20000, 30250, false);
        place(track(rightFirst ? 1 : 0), std::make_shared<RqSolidElement>(), 29780, 40000, false);
        onLibraryThumbnailDragged.call(std::make_shared<test::SolidTile>());
        drag(vec2(xOf(30000), middle(0)));
        EXPECT_EQ(mouseTime, rightFirst ? 30250 : 29780);
        // Off the tracks first: nothing is dropped.
        drag(vec2(xOf(30000), 5.0f));
        release(vec2(xOf(30000), 5.0f));
    }
}

} // namespace
} // namespace ks
