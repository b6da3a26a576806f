// The loop over the selection's time range: its range from the active groups, the loop time, the
// advance on the application clock, and the change check the time ruler redraws on.
#include "timeline/SelectionFixture.h"

#include "core/AppClock.h"
#include "support/FakeClock.h"
#include "timeline/edit/SelectionTimer.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

class SelectionTimerTest : public test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        setAppClock(clock.fn());
    }

    // Selected elements at 1000-3000 in group A and 2500-6000 in group B, both groups active.
    void selectTwoGroups()
    {
        solid(track(0), 1000, 3000)->selected = true;
        solid(track(2), 2500, 6000)->selected = true;
        solid(track(3), 0, 9000)->selected = true;
        groupA->setActive(true);
        groupB->setActive(true);
    }

    SelectionTimer& timer() { return *SelectionTimer::get(); }

    test::FakeClock clock{50.0};
};

TEST_F(SelectionTimerTest, theRangeCoversTheSelectionOfTheActiveGroupsOnly)
{
    selectTwoGroups();
    SelectionTimer::clickedOnElement(trackList->getGroups());
    EXPECT_TRUE(timer().running);
    EXPECT_EQ(timer().start, 1000);
    EXPECT_EQ(timer().end, 6000);
    EXPECT_EQ(SelectionTimer::getDuration(), 5000);
    EXPECT_EQ(timer().counter, 0);

    timer().counter = 12345;
    EXPECT_EQ(SelectionTimer::getLoopTime(), 3345);

    SelectionTimer::clickedOnElementInGroup(groupB);
    EXPECT_EQ(timer().start, 2500);
    EXPECT_EQ(timer().end, 6000);
    SelectionTimer::clickedOnElementInGroup(nullptr);
    EXPECT_EQ(timer().start, 2500);
}

TEST_F(SelectionTimerTest, withoutASelectionNoEmptyRangeIsLooped)
{
    solid(track(0), 1000, 3000);
    groupA->setActive(true);
    SelectionTimer::clickedOnElement(trackList->getGroups());
    EXPECT_FALSE(timer().running);

    // A loop that ran stops when the selection is gone.
    selectTwoGroups();
    SelectionTimer::clickedOnElement(trackList->getGroups());
    ASSERT_TRUE(timer().running);
    trackList->deselectAllElements();
    SelectionTimer::clickedOnElement(trackList->getGroups());
    EXPECT_FALSE(timer().running);

    // A range without length answers its start.
    timer().start = 4000;
    timer().end = 4000;
    timer().counter = 777;
    EXPECT_EQ(SelectionTimer::getLoopTime(), 4000);
    timer().end = 0;
    EXPECT_EQ(SelectionTimer::getLoopTime(), 4000);
}

TEST_F(SelectionTimerTest, theCounterRunsFromTheClickOnTheInjectedClock)
{
    timer().lastTime = 0.0; // long before the click
    selectTwoGroups();
    clock.advance(2.0);
    SelectionTimer::clickedOnElement(trackList->getGroups());
    timer().active = true;
    clock.advance(0.25);
    SelectionTimer::update();
    EXPECT_EQ(timer().counter, 250);
    clock.advance(0.5);
    SelectionTimer::update();
    EXPECT_EQ(timer().counter, 750);
    EXPECT_EQ(SelectionTimer::getLoopTime(), 1750);
}

TEST_F(SelectionTimerTest, playingStopsTheLoopAndInactiveChangesNothing)
{
    selectTwoGroups();
    SelectionTimer::clickedOnElement(trackList->getGroups());

    // Not active: neither the counter nor the running flag move, even while playing.
    timer().active = false;
    isPlaying = true;
    clock.advance(1.0);
    SelectionTimer::update();
    EXPECT_TRUE(timer().running);
    EXPECT_EQ(timer().counter, 0);

    timer().active = true;
    SelectionTimer::update();
    EXPECT_FALSE(timer().running);
    EXPECT_EQ(timer().counter, 0);

    // After playback the loop stays stopped until the next click.
    isPlaying = false;
    clock.advance(1.0);
    SelectionTimer::update();
    EXPECT_FALSE(timer().running);
    EXPECT_EQ(timer().counter, 0);
}

TEST_F(SelectionTimerTest, hasChangedAnswersOncePerChange)
{
    SelectionTimer::hasChanged();
    EXPECT_FALSE(SelectionTimer::hasChanged());
    int SelectionTimer::*ints[] = {&SelectionTimer::start, &SelectionTimer::end, &SelectionTimer::counter};
    for (auto field : ints) {
        timer().*field += 17;
        EXPECT_TRUE(SelectionTimer::hasChanged());
        EXPECT_FALSE(SelectionTimer::hasChanged());
    }
    bool SelectionTimer::*flags[] = {&SelectionTimer::active, &SelectionTimer::running};
    for (auto field : flags) {
        timer().*field = !(timer().*field);
        EXPECT_TRUE(SelectionTimer::hasChanged());
        EXPECT_FALSE(SelectionTimer::hasChanged());
    }
}

} // namespace
} // namespace ks
