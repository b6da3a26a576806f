// The carried row of a mouse move: its eased ghost, its grey amount and the commit that shifts
// the elements and hands them their new segment.
#include "timeline/EditFixture.h"

#include "timeline/edit/DraggedRow.h"

#include <gtest/gtest.h>

#include <limits>

namespace ks {
namespace {

using test::solid;
using test::Span;
using test::spans;

class DraggedRowTest : public test::EditFixture {};

// A frame covers 40% of the remaining distance: 100 + 0.4 * 200 = 180, then 180 + 0.4 * 120 = 228.
// Easing alone would approach 300 without reaching it, hence the final landing step.
TEST_F(DraggedRowTest, ghostEasesFortyPercentPerFrameAndLandsOnceCloserThanAPixel)
{
    DraggedRow row({solid(0, 1000)}, 0, DeviceSegment(), 100.0f, 40.0f);
    row.setTarget(0, DraggedRow::OnTrack, 300.0f, 40.0f);
    EXPECT_FLOAT_EQ(row.y, 100.0f);
    row.update();
    EXPECT_FLOAT_EQ(row.y, 180.0f);
    row.update();
    EXPECT_FLOAT_EQ(row.y, 228.0f);
    int frames = 2;
    // The rest shrinks as 200 * 0.6^n and falls below 1 px at n = 11 (about 0.73), so the landing
    // is due around frame 12. The cap of 100 keeps a ghost that fails to land from hanging the
    // test.
    while (row.y != 300.0f && frames < 100) {
        const float rest = 300.0f - row.y;
        row.update();
        ++frames;
        if (rest >= 1.0f) {
            EXPECT_LT(row.y, 300.0f) << "landed while " << rest << " px away";
        }
    }
    EXPECT_EQ(row.y, 300.0f);
    EXPECT_LT(frames, 20);
}

TEST_F(DraggedRowTest, opacityAndGreyFollowThePlacement)
{
    DraggedRow row({solid(0, 1000)}, 0, DeviceSegment(), 100.0f, 40.0f);
    row.setTarget(0, DraggedRow::Below, 100.0f, 40.0f);
    row.update();
    // One frame towards 0.7 gives 1 - 0.4 * 0.3 = 0.88. The grey agrees with the share of the fade
    // already done, 0.12 / 0.3 = 0.4.
    EXPECT_NEAR(row.alpha, 0.88f, 1e-6f);
    EXPECT_NEAR(row.getGray(), 0.4f, 1e-5f);
    // After 20 frames pure easing would still be about 0.00001 off, more than EXPECT_FLOAT_EQ
    // accepts, so the alpha has to land exactly as well.
    for (int i = 0; i < 20; ++i)
        row.update();
    EXPECT_FLOAT_EQ(row.alpha, 0.7f);
    EXPECT_NEAR(row.getGray(), 1.0f, 1e-5f);
    row.setTarget(0, DraggedRow::OnTrack, 100.0f, 40.0f);
    for (int i = 0; i < 20; ++i)
        row.update();
    EXPECT_FLOAT_EQ(row.alpha, 1.0f);
    EXPECT_FLOAT_EQ(row.getGray(), 0.0f);
}

TEST_F(DraggedRowTest, freePlacementMovesTheTopAtOnce)
{
    DraggedRow row({solid(0, 1000)}, 0, DeviceSegment(), 100.0f, 40.0f);
    row.setTarget(500, DraggedRow::Free, 20.0f, 40.0f);
    // No update() ran in between: a free ghost takes its top straight from setTarget.
    EXPECT_EQ(row.y, 20.0f);
    EXPECT_EQ(row.timeOffset, 500);
}

TEST_F(DraggedRowTest, emptyRowReportsTheIntLimitsDrawsAndCommitsNothing)
{
    DraggedRow row({}, 0, DeviceSegment(), 100.0f, 40.0f);
    EXPECT_TRUE(row.empty);
    EXPECT_EQ(row.firstStart, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(row.lastEnd, -2147483647 - 1);
    row.setTarget(0, DraggedRow::Free, 10.0f, 40.0f);
    row.draw(0.0f);
    EXPECT_TRUE(Draw::getQueuedVertices().empty());
    EXPECT_TRUE(row.commit(5000).empty());
}

TEST_F(DraggedRowTest, commitShiftsTheSameElementsKeepingLengthsAndPassesTheSegments)
{
    auto a = solid(1000, 2000);
    auto b = solid(2500, 2600);
    DeviceSegment origin;
    origin.resolution = 16;
    DeviceSegment target;
    target.resolution = 48;
    DraggedRow row({a, b}, 1500, origin, 0.0f, 40.0f);
    EXPECT_EQ(row.firstStart, 1000);
    EXPECT_EQ(row.lastEnd, 2600);
    row.setTargetSegment(target);
    // The shift is the commit time minus the reference time, 1200 - 1500 = -300, applied to both
    // ends of both elements.
    const auto out = row.commit(1200);
    ASSERT_EQ(out.size(), 2u);
    // Compares pointers: the commit moves the original objects and returns no clones.
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(spans(out), (std::vector<Span>{{700, 1700}, {2200, 2300}}));
    EXPECT_EQ(row.targetSegment.resolution, 48u);
    // At the reference time nothing moves.
    DraggedRow still({a}, 300, origin, 0.0f, 40.0f);
    still.commit(300);
    EXPECT_EQ(a->startTime, 700);
}

TEST_F(DraggedRowTest, ghostsOffTheTracksDrawAShadowAndGhostsOnATrackDoNot)
{
    // A 20 px wide ghost at (0, 10); its shadow reaches 5 px right and 6 px down beyond it.
    const ivec2 shadowOnly(23, 33);
    DraggedRow row({solid(0, 200)}, 0, DeviceSegment(), 10.0f, 20.0f);
    // On white, a shadow shows up as a darker pixel.
    Draw::clear(Color(1, 1, 1));
    row.setTarget(0, DraggedRow::Free, 10.0f, 20.0f);
    row.draw(0.0f);
    const auto shaded = render().getPixel(shadowOnly);
    EXPECT_NEAR(shaded.r, 171, 3);

    Draw::clear(Color(1, 1, 1));
    row.setTarget(0, DraggedRow::OnTrack, 10.0f, 20.0f);
    row.draw(0.0f);
    EXPECT_EQ(render().getPixel(shadowOnly).r, 255);
}

} // namespace
} // namespace ks
