// The anchor of range selections: where it follows the main element, what it selects and when
// it stops being valid.
#include "timeline/SelectionFixture.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class SelectionOriginTest : public test::SelectionFixture {};

TEST_F(SelectionOriginTest, followsTheMainElementOnEveryChangeOfTheShow)
{
    auto e = solid(track(2), 1000, 2001);
    trackList->setMainElement(e);
    trackList->notifyElementsChanged();
    EXPECT_TRUE(origin().valid);
    EXPECT_EQ(origin().trackIndex, 2);
    EXPECT_EQ(origin().time, 1500);
    EXPECT_EQ(origin().startTime, 1000);
    EXPECT_EQ(origin().endTime, 2001);

    // Without a main element it stays where it was.
    trackList->deselectAllElements();
    trackList->notifyElementsChanged();
    EXPECT_TRUE(origin().valid);
    EXPECT_EQ(origin().time, 1500);
}

TEST_F(SelectionOriginTest, selectToCoversTheTracksAndTimesBetweenWithoutDeselecting)
{
    auto before = solid(track(1), 0, 1900);      // ends before 2000: outside
    auto touching = solid(track(1), 1900, 2100); // overlaps 2000
    auto inside = solid(track(2), 3000, 4000);
    auto after = solid(track(3), 5000, 6000); // starts at 5000: outside
    auto above = solid(track(0), 2500, 3000);  // track 0: outside
    auto kept = solid(track(0), 8000, 9000);
    kept->selected = true;
    origin().set(3, 5000, 5000, 5000);
    origin().selectTo(1, 2000);
    EXPECT_EQ(selectedOf({before, touching, inside, after, above, kept}), "011001");
}

TEST_F(SelectionOriginTest, aFreshOriginSelectsNothingAndIndexMinusOneNeverInvalidates)
{
    auto e = solid(track(0), 0, 5000);
    SelectionOrigin fresh(trackList);
    fresh.selectTo(3, 4000);
    fresh.selectRange(3, 0, 4000);
    EXPECT_FALSE(e->selected);

    fresh.set(-1, 10, 10, 10);
    EXPECT_FALSE(fresh.valid);
    fresh.set(1, 10, 10, 10);
    EXPECT_TRUE(fresh.valid);
    fresh.set(-1, 20, 20, 20);
    EXPECT_TRUE(fresh.valid);
    EXPECT_EQ(fresh.time, 20);
    // A point below every track.
    fresh.setFromPoint(vec2(xOf(300), view.y2 + 50.0f));
    EXPECT_TRUE(fresh.valid);
    EXPECT_EQ(fresh.trackIndex, -1);
    EXPECT_EQ(fresh.time, 300);
}

TEST_F(SelectionOriginTest, selectRangeTakesTheUnionWithTheOriginSpan)
{
    auto early = solid(track(0), 500, 900);
    auto late = solid(track(0), 4500, 4800);
    origin().set(0, 1500, 1000, 2000);
    origin().selectRange(0, 1200, 1800); // inside: the origin's span
    EXPECT_EQ(selectedOf({early, late}), "00");
    origin().selectRange(0, 1200, 4600); // beyond it: the union
    EXPECT_EQ(selectedOf({early, late}), "01");
}

TEST_F(SelectionOriginTest, removingTheLastGroupMakesItInvalid)
{
    origin().set(1, 0, 0, 0);
    trackList->modifyGroups([](std::vector<TrackGroupRef>& groups) { groups.pop_back(); });
    EXPECT_TRUE(origin().valid);
    trackList->modifyGroups([](std::vector<TrackGroupRef>& groups) { groups.clear(); });
    EXPECT_FALSE(origin().valid);
}

TEST_F(SelectionOriginTest, anOriginOfAnEarlierAreaLeavesTheTrackListAlone)
{
    // The area goes, the track list stays: its change lists must not reach the dead origin.
    makeArea();
    auto e = solid(track(0), 1000, 2000);
    trackList->setMainElement(e);
    trackList->notifyElementsChanged();
    EXPECT_EQ(origin().startTime, 1000);
}

} // namespace
} // namespace ks
