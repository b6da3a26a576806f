// The arrow keys: navigation between boundaries and across tracks, the nudge, and the Cmd edits
// of the main element (lift, move, swap, span, edges) put back on the release of Cmd.
#include "timeline/SelectionFixture.h"

#include "core/ActionIds.h"
#include "support/TrackFixtures.h"
#include "timeline/edit/ElementKeyMoving.h"
#include "timeline/history/History.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using fw::mods::Alt;
using fw::mods::Cmd;
using fw::mods::Shift;
using test::Span;
using test::spans;

// Presses arrow keys on the fixture's area and reads back the cursor, the selection and the spans
// in the tracks. Without Cmd the arrows move the cursor or the selection. With Cmd they edit the
// main element, which, unless it simply swaps with a neighbour, is lifted out of its track and
// held by the manager over any number of presses. The release of Cmd or a mouse press puts it
// back, so tests that look at the tracks before that see them without the element.
class ElementKeyMovingTest : public test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        keys = manager<ElementKeyMoving>();
        ASSERT_NE(keys, nullptr);
        // The position in the chain is checked too: this manager has to be the last one in the
        // area's list.
        ASSERT_EQ(area->getManagers().back(), keys);
    }

    // Selects `e` on its track the way a click does.
    void makeMain(const AbstractElementRef& e)
    {
        trackList->deselectAllElements();
        trackList->setMainElement(e);
        trackList->updateActiveGroups();
        // Drops the requests that the selection itself queued, so that pendingCount counts from
        // the key presses on.
        pendingActions().clear();
    }

    std::shared_ptr<ElementKeyMoving> keys;
};

TEST_F(ElementKeyMovingTest, upAndDownSelectUnderTheCursorInTheNextTrack)
{
    auto top = solid(track(0), 1000, 2000);
    auto second = solid(track(1), 1500, 1800);
    auto bottom = solid(track(3), 1000, 2000);
    currentTime = 1600;

    // With no track selected, Up lands on track 3 and, further down, Down lands on track 0: each
    // enters from the opposite end.
    keyDown(fw::key::Up);
    EXPECT_TRUE(bottom->mainSelected);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), 3);
    EXPECT_EQ(origin().trackIndex, 3);
    EXPECT_EQ(origin().time, 1500);

    trackList->deselectAll();
    keyDown(fw::key::Down);
    EXPECT_TRUE(top->mainSelected);
    EXPECT_FALSE(bottom->selected);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), 0);

    // Up on the first track: nothing changes but the origin step and the scroll request.
    pendingActions().clear();
    // Sets the origin to other values first, so that the 0 expected below must come from this key
    // press.
    origin().set(2, 0, 0, 0);
    keyDown(fw::key::Up);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), 0);
    EXPECT_EQ(origin().trackIndex, 0);
    EXPECT_EQ(pendingCount(action::ScrollToSelection), 1u);

    // Shift extends from the origin: top and second.
    keyDown(fw::key::Down, Shift);
    EXPECT_TRUE(second->mainSelected);
    EXPECT_TRUE(top->selected);
    // Both counts run from the clear above: Up and Shift+Down each asked for a scroll, but the
    // selection changed with Shift+Down alone.
    EXPECT_EQ(pendingCount(action::ScrollToSelection), 2u);
    EXPECT_EQ(pendingCount(action::SelectionChanged), 1u);
}

TEST_F(ElementKeyMovingTest, leftAndRightStopAtEveryBoundaryWithinThePlayRange)
{
    solid(track(0), 1000, 2000);
    solid(track(2), 1500, 3000);
    // The ends of the play range are stops of their own: 500 and 4000 belong to no element, yet
    // the cursor halts there and further presses leave it in place.
    showStartTime = 500;
    showEndTime = 4000;
    currentTime = 500;
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        keyDown(fw::key::Right);
        seen.push_back(currentTime);
    }
    EXPECT_EQ(seen, (std::vector<int>{1000, 1500, 2000, 3000, 4000, 4000}));
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        keyDown(fw::key::Left);
        seen.push_back(currentTime);
    }
    EXPECT_EQ(seen, (std::vector<int>{3000, 2000, 1500, 1000, 500, 500}));
    // Twelve presses give twelve requests, including the two that could not move the cursor.
    EXPECT_EQ(pendingCount(action::ScrollToSelection), 12u);
}

TEST_F(ElementKeyMovingTest, whilePlayingBoundariesWithin500msAreSkipped)
{
    solid(track(0), 1000, 2000);
    solid(track(0), 3000, 4000);
    isPlaying = true;
    // From 1700 the boundary at 2000 is only 300 ms ahead, so the cursor goes on to 3000. From
    // 2300 it is 300 ms behind, so Left goes on to 1000.
    currentTime = 1700;
    keyDown(fw::key::Right);
    EXPECT_EQ(currentTime, 3000);
    currentTime = 2300;
    keyDown(fw::key::Left);
    EXPECT_EQ(currentTime, 1000);
}

TEST_F(ElementKeyMovingTest, onePressMovesAtMostOneVisibleSpan)
{
    solid(track(0), 5000, 6000);
    // The visible span is 2000 ms long, which caps each jump: 5000 is too far from 0 and from
    // 2000, but from 4000 it is within reach.
    visibleStartTime = 0;
    visibleEndTime = 2000;
    currentTime = 0;
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        keyDown(fw::key::Right);
        seen.push_back(currentTime);
    }
    EXPECT_EQ(seen, (std::vector<int>{2000, 4000, 5000, 6000}));
}

TEST_F(ElementKeyMovingTest, altNudgesTheCursorByOnePixelAndAtLeastOneMillisecond)
{
    struct Case {
        float zoom;
        int step;
    };
    // Zoom is in pixels per millisecond: at 0.05 one pixel is 20 ms, while at 4 it is 0.25 ms,
    // which is raised to 1.
    for (const Case c : {Case{0.05f, 20}, Case{4.0f, 1}}) {
        timelineZoom = c.zoom;
        currentTime = 5000;
        keyDown(fw::key::Left, Alt);
        EXPECT_EQ(currentTime, 5000 - c.step) << c.zoom;
        keyDown(fw::key::Right, Alt);
        keyDown(fw::key::Right, Alt);
        EXPECT_EQ(currentTime, 5000 + c.step) << c.zoom;
    }
}

TEST_F(ElementKeyMovingTest, arrowsDoNothingWhileATextFieldHasTheFocus)
{
    solid(track(0), 1000, 2000);
    currentTime = 0;
    focusedId = 7;
    // The modifiers cover plain navigation, the Cmd edits, the nudge and the edge moves, so each
    // of these paths has to respect the focus.
    for (int code : {fw::key::Right, fw::key::Left, fw::key::Up, fw::key::Down})
        for (unsigned mods : {0u, Cmd, Alt, Shift | Cmd})
            keyDown(code, mods);
    EXPECT_EQ(currentTime, 0);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), -1);
    EXPECT_FALSE(keys->isEnabled());
    EXPECT_EQ(pendingCount(action::ScrollToSelection), 0u);
}

TEST_F(ElementKeyMovingTest, cmdLeftSwapsWithATouchingNeighbourAndLiftsOverAGap)
{
    auto before = solid(track(0), 1000, 3000);
    auto main = solid(track(0), 3000, 8000);
    makeMain(main);
    currentTime = 4000;
    keyDown(fw::key::Left, Cmd);
    EXPECT_FALSE(keys->isEnabled());
    EXPECT_EQ(track(0)->elements, (std::vector<AbstractElementRef>{main, before}));
    // The two exchange their spans and do not keep their lengths: main shrinks to 1000-3000 and
    // its neighbour grows to 3000-8000. This happens within the track, so nothing is lifted.
    EXPECT_EQ(spans(*track(0)), (std::vector<Span>{{1000, 3000}, {3000, 8000}}));
    EXPECT_EQ(currentTime, 1000);

    // With a gap the main element is lifted and its start moves to the boundary before it.
    auto far = solid(track(1), 0, 500);
    auto lone = solid(track(1), 2000, 4000);
    makeMain(lone);
    currentTime = 2000;
    keyDown(fw::key::Left, Cmd);
    EXPECT_TRUE(keys->isEnabled());
    EXPECT_EQ(keys->getLifted(), lone);
    EXPECT_EQ(track(1)->elements, (std::vector<AbstractElementRef>{far}));
    // The boundary at 1000 lies on track 0, so other tracks count as well. The element's own
    // neighbour ends at 500, which is farther away.
    EXPECT_EQ(lone->startTime, 1000);
    EXPECT_EQ(currentTime, 1000);
    // Panels see the lifted element as the main one.
    EXPECT_EQ(trackList->getMainElement(), lone);
}

TEST_F(ElementKeyMovingTest, equallyNearStartAndEndCandidatesMoveTheStart)
{
    auto main = solid(track(0), 2000, 4000);
    solid(track(2), 3000, 5000);
    makeMain(main);
    currentTime = 2000;
    keyDown(fw::key::Right, Cmd);
    EXPECT_EQ(main->startTime, 3000);
    EXPECT_EQ(main->endTime, 5000);
    // Start onto 3000 and end onto 5000 both give the span 3000-5000, so the cursor alone tells
    // them apart: it follows the edge that was moved and would be at 5000 for the end.
    EXPECT_EQ(currentTime, 3000);
}

TEST_F(ElementKeyMovingTest, cmdHeldOverThreeRightsCommitsOnlyOnItsReleaseWithOneUndoStep)
{
    auto main = solid(track(0), 1000, 2000);
    auto other = solid(track(0), 2500, 3000);
    solid(track(1), 3500, 4000);
    makeMain(main);
    History history;
    history.setup(trackList, nullptr);
    // Lets the history ask whether an edit is still in progress, so that the stores requested
    // while Cmd is held make no undo step.
    history.gestureEngaged = [this] { return area->isGestureEngaged(); };
    auto releaseStep = [&] {
        history.requestStoreIfChanged();
        history.update();
    };

    currentTime = 1000;
    // The spans go 1500-2500, 2000-3000, 2500-3500. In the first two steps the end is 500 ms from
    // its boundary and the start 1500 and then 1000; in the third both are 500 away and the start
    // wins.
    for (int i = 0; i < 3; ++i) {
        keyDown(fw::key::Right, Cmd);
        keyUp(fw::key::Right, Cmd);
        releaseStep();
    }
    // Its end onto 2500, its end onto 3000, then its start onto 2500 (the end candidate 3500 is
    // only as near).
    EXPECT_EQ(main->startTime, 2500);
    EXPECT_EQ(main->endTime, 3500);
    EXPECT_EQ(spans(*track(0)), (std::vector<Span>{{2500, 3000}}));
    EXPECT_EQ(history.undoCount, 0);
    EXPECT_EQ(pendingCount(action::ScrollToSelection), 3u);

    keyUp(fw::key::LCtrl, 0);
    releaseStep();
    EXPECT_FALSE(keys->isEnabled());
    // Put back, it covers the neighbour it reached.
    EXPECT_EQ(spans(*track(0)), (std::vector<Span>{{2500, 3500}}));
    EXPECT_TRUE(track(0)->elements.front()->mainSelected);
    // The neighbour at 2500-3000 lies wholly under 2500-3500, so it is gone from the track, and
    // its removal belongs to the same undo step.
    EXPECT_NE(track(0)->elements.front(), other);
    EXPECT_EQ(history.undoCount, 1);
}

TEST_F(ElementKeyMovingTest, aMousePressPutsTheLiftedElementBack)
{
    auto main = solid(track(1), 1000, 2000);
    makeMain(main);
    keyDown(fw::key::Down, Cmd);
    ASSERT_TRUE(keys->isEnabled());
    EXPECT_EQ(keys->getFirstTrack(), 2);
    // The press falls on empty space in track 0, yet the element goes to track 2, where the keys
    // had brought it, and not to the mouse.
    press(at(9000, 0));
    EXPECT_FALSE(keys->isEnabled());
    EXPECT_TRUE(track(1)->elements.empty());
    EXPECT_EQ(spans(*track(2)), (std::vector<Span>{{1000, 2000}}));
}

TEST_F(ElementKeyMovingTest, cmdShiftDownTwiceSpansThreeTracksWithTheLowestMain)
{
    auto main = solid(track(0), 1000, 2000);
    makeMain(main);
    keyDown(fw::key::Down, Cmd | Shift);
    keyDown(fw::key::Down, Cmd | Shift);
    EXPECT_EQ(keys->getFirstTrack(), 0);
    EXPECT_EQ(keys->getLastTrack(), 2);
    EXPECT_EQ(trackList->getSelectedTrackIndex(), 2);
    // Releasing the arrow ends nothing. The element stays lifted until Cmd itself goes up, even if
    // Shift is still down, as in the next release.
    keyUp(fw::key::Down, Cmd | Shift);
    EXPECT_TRUE(keys->isEnabled());

    keyUp(fw::key::LCtrl, Shift);
    EXPECT_FALSE(keys->isEnabled());
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(spans(*track(i)), (std::vector<Span>{{1000, 2000}})) << i;
        EXPECT_EQ(track(i)->elements[0]->mainSelected, i == 2) << i;
    }
    EXPECT_TRUE(track(3)->elements.empty());
    EXPECT_EQ(trackList->getMainElement(), track(2)->elements[0]);
}

TEST_F(ElementKeyMovingTest, cmdUpOnTheFirstTrackStaysThere)
{
    auto main = solid(track(0), 1000, 2000);
    makeMain(main);
    keyDown(fw::key::Up, Cmd);
    // Up does not go round to the last track here, unlike Up with no track selected, and the
    // release leaves a single element in its old place.
    keyUp(fw::key::LCtrl, 0);
    EXPECT_EQ(spans(*track(0)), (std::vector<Span>{{1000, 2000}}));
}

TEST_F(ElementKeyMovingTest, cmdShiftMovesOneEdgeAndNeverCollapsesTheElement)
{
    // The neighbour's start lies on the lifted element's end: the start must not land there.
    auto main = solid(track(0), 1000, 2000);
    solid(track(0), 2000, 3000);
    makeMain(main);
    currentTime = 1000;
    keyDown(fw::key::Right, Cmd | Shift);
    EXPECT_NE(main->startTime, main->endTime);
    EXPECT_EQ(currentTime, 3000);
    keyUp(fw::key::LCtrl, 0);
    // The cursor was on the start, so the start moved: it skipped 2000, its own end, and stopped
    // at 3000. Being past the end it is put back in order as 2000-3000, which replaces the
    // neighbour there.
    ASSERT_EQ(spans(*track(0)), (std::vector<Span>{{2000, 3000}}));
    EXPECT_TRUE(track(0)->elements[0]->mainSelected);

    // The end edge, with the cursor off both edges: it first goes to the end.
    auto wide = solid(track(1), 1000, 4000);
    solid(track(2), 5000, 6000);
    makeMain(wide);
    currentTime = 1500;
    keyDown(fw::key::Right, Cmd | Shift);
    EXPECT_EQ(wide->startTime, 1000);
    EXPECT_EQ(wide->endTime, 5000);
    EXPECT_EQ(currentTime, 5000);
    keyDown(fw::key::Left, Cmd | Shift);
    // The cursor is on the end, so the same edge moves again. It stops at 3000, where the element
    // on track 0 ends; its own former end at 4000 is no boundary.
    EXPECT_EQ(wide->endTime, 3000);
    keyUp(fw::key::LCtrl, 0);
    EXPECT_EQ(spans(*track(1)), (std::vector<Span>{{1000, 3000}}));
}

} // namespace
} // namespace ks
