/*
 * These tests check a single track: inserting, moving, resizing and deleting elements without
 * leaving overlaps, finding elements by time or mouse position, row geometry and height animation,
 * change checks, and copying. Elements are kept in time order, and the edited or inserted element
 * takes precedence: whatever it covers is trimmed, split or removed. Most tests build a track from
 * start and end pairs, perform one operation and compare the resulting pairs. Lookups read shared
 * variables such as currentTime, mouseTime and the visible times, so these must be set before the
 * call.
 */
#include "support/TrackFixtures.h"

#include "model/Track.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::solid;
using test::Span;
using test::spans;
using test::trackWith;

class TrackTest : public ::testing::Test {
protected:
    test::ShowTimes times;
};

struct InsertCase {
    const char* name;
    std::vector<Span> before;
    Span added;
    std::vector<Span> after;
    bool inserted;
};

TEST_F(TrackTest, insertionCutsWhatTheNewElementOverlaps)
{
    // The added times are first put in order and cut off at 0, and what has no length left is
    // refused. So 900 to 100 becomes 100 to 900, -500 to 500 becomes 0 to 500, and -500 to 0
    // shrinks to nothing and isn't inserted.
    const InsertCase cases[] = {
        {"split inside", {{1000, 2000}}, {1200, 1500}, {{1000, 1200}, {1200, 1500}, {1500, 2000}}, true},
        {"cut, remove, cut", {{0, 1000}, {1000, 2000}, {3000, 4000}}, {500, 3500}, {{0, 500}, {500, 3500}, {3500, 4000}}, true},
        {"same times replace", {{1000, 2000}}, {1000, 2000}, {{1000, 2000}}, true},
        {"into a gap", {{1000, 2000}, {3000, 4000}}, {2000, 3000}, {{1000, 2000}, {2000, 3000}, {3000, 4000}}, true},
        {"before all", {{1000, 2000}}, {0, 1000}, {{0, 1000}, {1000, 2000}}, true},
        {"reversed", {}, {900, 100}, {{100, 900}}, true},
        {"negative start", {{200, 800}}, {-500, 500}, {{0, 500}, {500, 800}}, true},
        {"zero length", {{0, 1000}}, {500, 500}, {{0, 1000}}, false},
        {"ends at 0", {{0, 1000}}, {-500, 0}, {{0, 1000}}, false},
        {"ends before 0", {}, {-900, -100}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = trackWith(c.before);
        // Building the track may already have set these flags. They are cleared so that the checks
        // below speak for this insertion alone.
        track->elementsChanged = false;
        track->dirty = false;
        auto added = solid(c.added.first, c.added.second);
        track->addElement(added, false);

        EXPECT_EQ(spans(*track), c.after);
        // Looks for the object itself, because in the "same times replace" case the times would
        // look right even if the old element had stayed.
        const bool held = std::find(track->elements.begin(), track->elements.end(), added) != track->elements.end();
        EXPECT_EQ(held, c.inserted);
        // The flags are set even when the element was refused.
        EXPECT_TRUE(track->elementsChanged);
        EXPECT_TRUE(track->dirty);
        if (c.inserted) {
            EXPECT_TRUE(added->selected);
            // The new element becomes the only selected one; a refused element leaves this
            // unchecked.
            for (const auto& e : track->elements)
                EXPECT_EQ(e->selected, e == added);
        }
    }
}

TEST_F(TrackTest, theTailOfASplitElementIsACopyOfIt)
{
    auto track = trackWith({{1000, 2000}});
    auto original = track->elements[0];
    std::static_pointer_cast<RqSolidElement>(original)->color = Color(0.1f, 0.2f, 0.3f);
    // The original keeps the head, 1000 to 1200, and a new object takes the tail, 1500 to 2000.
    // The colour set above shows that the tail carries the original's properties.
    track->addElement(solid(1200, 1500), false);

    ASSERT_EQ(track->getElementCount(), 3u);
    EXPECT_EQ(track->elements[0], original);
    auto tail = std::dynamic_pointer_cast<RqSolidElement>(track->elements[2]);
    ASSERT_TRUE(tail);
    EXPECT_NE(tail, original);
    EXPECT_FLOAT_EQ(tail->color.g, 0.2f);
}

TEST_F(TrackTest, onlyAnExtendingInsertionMovesTheShowEnd)
{
    showEndTime = 1000;
    Track track;
    // The element ends at 2000, past the show end of 1000, but without the extending argument the
    // show end stays.
    track.addElement(solid(500, 2000), false);
    EXPECT_EQ(showEndTime, 1000);
    track.addElement(solid(2500, 3000), true);
    EXPECT_EQ(showEndTime, 3000);
    // Extending only ever moves the end outwards: an element ending at 200 doesn't pull it back
    // from 3000.
    track.addElement(solid(100, 200), true);
    EXPECT_EQ(showEndTime, 3000);
}

TEST_F(TrackTest, commonDurationKeepsTouchingSelectedElementsJoined)
{
    struct Case {
        const char* name;
        std::vector<Span> selected;
        int32_t duration;
        std::vector<Span> after;
    };
    // A selected element that touched its predecessor follows the predecessor's new end, in either
    // direction. One with a gap keeps its start unless the predecessor now reaches past it: with
    // 2000, the first ends at 2000 and pushes the start at 1500 to 2000, so it ends at 4000.
    const Case cases[] = {
        {"back to back", {{0, 1000}, {1000, 2000}, {2000, 3000}}, 500, {{0, 500}, {500, 1000}, {1000, 1500}}},
        {"growing back to back", {{0, 100}, {100, 200}}, 1000, {{0, 1000}, {1000, 2000}}},
        {"gap kept", {{0, 1000}, {3000, 4000}}, 2000, {{0, 2000}, {3000, 5000}}},
        {"pushed by the previous", {{0, 1000}, {1500, 2500}}, 2000, {{0, 2000}, {2000, 4000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = trackWith(c.selected);
        track->selectAll();
        track->setSelectedElementsDuration(c.duration);
        EXPECT_EQ(spans(*track), c.after);
    }
}

TEST_F(TrackTest, commonDurationCutsUnselectedElementsItNowCovers)
{
    auto track = trackWith({{0, 1000}, {1000, 2000}, {2000, 3000}});
    track->elements[0]->selected = true;
    // The first element grows to 0 to 1500. Its unselected neighbour isn't pushed along but loses
    // its first 500.
    track->setSelectedElementsDuration(1500);
    EXPECT_EQ(spans(*track), (std::vector<Span>{{0, 1500}, {1500, 2000}, {2000, 3000}}));
}

TEST_F(TrackTest, movingASelectionCutsTheUnselectedElementsItLandsOn)
{
    auto track = trackWith({{0, 1000}, {2000, 3000}});
    auto moved = track->elements[0];
    auto still = track->elements[1];
    moved->selected = true;
    // The element lands on 1500 to 2500, so the unselected one loses the part from 2000 to 2500.
    // Both remain the same objects, so references to them stay valid.
    track->moveSelectedElementsBy(1500);

    EXPECT_EQ(spans(*track), (std::vector<Span>{{1500, 2500}, {2500, 3000}}));
    EXPECT_EQ(track->elements[0], moved);
    EXPECT_EQ(track->elements[1], still);
    EXPECT_TRUE(track->elementsChanged);
}

TEST_F(TrackTest, movingASelectionBeforeTimeZeroStopsAtZeroAndKeepsEveryElement)
{
    auto track = trackWith({{500, 700}, {800, 1000}, {2000, 3000}});
    track->elements[0]->selected = true;
    track->elements[1]->selected = true;
    // The earliest selected start is 500, so the shift of -1000 is limited to -500 for both
    // selected elements. That keeps the gap of 100 between them; stopping each at 0 on its own
    // would make them collide.
    track->moveSelectedElementsBy(-1000);
    EXPECT_EQ(spans(*track), (std::vector<Span>{{0, 200}, {300, 500}, {2000, 3000}}));
}

TEST_F(TrackTest, theShiftIsLimitedOnceForTheSelectionOfAllTracks)
{
    auto first = trackWith({{200, 400}});
    auto second = trackWith({{1000, 1500}, {3000, 3500}});
    first->selectAll();
    second->elements[0]->selected = true;
    const std::vector<TrackRef> tracks{first, second};

    // The earliest selected start on either track is 200, so -600 becomes -200. Were each track
    // limited separately, the second could move by the full -600 and the tracks would drift apart.
    const int32_t shift = clampSelectionShift(tracks, -600);
    EXPECT_EQ(shift, -200);
    for (const auto& t : tracks)
        t->moveSelectedElementsBy(shift);
    EXPECT_EQ(spans(*first), (std::vector<Span>{{0, 200}}));
    EXPECT_EQ(spans(*second), (std::vector<Span>{{800, 1300}, {3000, 3500}}));

    // The limit applies only towards time 0; a shift to the right is returned as it is.
    EXPECT_EQ(clampSelectionShift(tracks, 700), 700);
    EXPECT_EQ(clampSelectionShift({trackWith({{100, 200}})}, -700), -700) << "nothing selected";
}

TEST_F(TrackTest, deletingSelectedElementsKeepsTheOthersInOrder)
{
    auto track = trackWith({{0, 100}, {100, 200}, {200, 300}});
    track->elements[1]->selected = true;
    track->deleteSelectedElements();
    // The gap from 100 to 200 remains, since later elements don't move up.
    EXPECT_EQ(spans(*track), (std::vector<Span>{{0, 100}, {200, 300}}));
}

TEST_F(TrackTest, queriesOnEmptyAndOutOfRange)
{
    Track empty;
    EXPECT_TRUE(empty.areAllSelected());
    EXPECT_FALSE(empty.hasSelectedElements());
    EXPECT_EQ(empty.getNearestSelectedIndex(0), -1);

    auto track = trackWith({{0, 100}, {100, 200}, {200, 300}, {300, 400}, {400, 500}, {500, 600}, {600, 700}, {700, 800}});
    EXPECT_EQ(track->getElement(-1), nullptr);
    EXPECT_EQ(track->getElement(static_cast<int>(track->getElementCount())), nullptr);
    EXPECT_EQ(track->getElementAt(100), track->elements[1]) << "the end belongs to the next element";
    EXPECT_EQ(track->getElementAt(800), nullptr);

    track->elements[3]->selected = true;
    track->elements[7]->selected = true;
    // Indices 3 and 7 are both two away from 5, and the tie goes to the lower one. From 6, index 7
    // is nearer.
    EXPECT_EQ(track->getNearestSelectedIndex(5), 3);
    EXPECT_EQ(track->getNearestSelectedIndex(6), 7);
    EXPECT_FALSE(track->areAllSelected());

    track->elements[5]->mainSelected = true;
    track->elements[6]->mainSelected = true;
    // Two elements carry the main flag here, and the first one counts.
    EXPECT_EQ(track->getMainElementIndex(), 5);
    // The call reports whether the main element differs from the one seen last time, so repeating
    // it returns false.
    EXPECT_TRUE(track->updateMainElement());
    EXPECT_FALSE(track->updateMainElement());
    track->selectAll();
    // Selecting everything also removes the main flags, so a main element has to be chosen again
    // afterwards.
    EXPECT_FALSE(track->hasMainElement());
    EXPECT_TRUE(track->areAllSelected());
}

TEST_F(TrackTest, heightMovesAFifthOfTheWayAndSnapsWhenClose)
{
    Rectf area(0, 0, 1000, 500);
    Rectf clip(0, 0, 1000, 500);
    Track track(&area, &clip, 0);
    track.targetHeight = 40;
    track.animateHeight();
    // The row starts at 80. A fifth of the remaining 40 is 8, giving 72; then a fifth of 32 is
    // 6.4, giving 65.6.
    EXPECT_FLOAT_EQ(track.height, 72.0f);
    track.animateHeight();
    EXPECT_FLOAT_EQ(track.height, 65.6f);
    int steps = 2;
    // Steps of a fifth keep getting smaller, so the exact comparison relies on the final snap. The
    // limit of 100 keeps a missing snap from hanging the test.
    while (track.height != 40.0f && steps < 100) {
        track.animateHeight();
        ++steps;
    }
    EXPECT_EQ(track.height, 40.0f);
    EXPECT_LT(steps, 100);
}

TEST_F(TrackTest, aNewRowSitsAtItsYBelowTheAreaTopAcrossTheVisibleWidth)
{
    Rectf area(-300, 20, 5000, 900);
    Rectf clip(10, 20, 700, 400);
    Track track(&area, &clip, 50);
    // The left and right edges come from the clip, 10 to 700. The top is the area's 20 plus the
    // row's 50, and the default height of 80 takes it to 150.
    EXPECT_EQ(track.getRect(), Rectf(10, 70, 700, 150));
    EXPECT_FLOAT_EQ(track.getOffsetX(), -300.0f);
    EXPECT_TRUE(track.contains(vec2(700, 150))) << "edges are inside";
    EXPECT_FALSE(track.contains(vec2(700.5f, 150)));
}

TEST_F(TrackTest, hitTestFindsTheElementUnderTheMouseTime)
{
    Rectf area(0, 0, 1000, 500);
    Rectf clip(0, 0, 1000, 500);
    Track track(&area, &clip, 0);
    track.addElement(solid(0, 1000), false);
    track.addElement(solid(1000, 2000), false);
    visibleStartTime = 0;
    visibleEndTime = 5000;
    mouseTime = 1500;
    // The point only decides whether the row is hit; the element is found from mouseTime. That is
    // why the same point gives different results below.
    EXPECT_EQ(track.getElementIndexAt(vec2(10, 10)), 1);
    EXPECT_EQ(track.getElementIndexAt(vec2(10, 100)), -1) << "outside the row";
    mouseTime = 1000;
    // At 1000 both elements qualify, since the mouse search includes the end, and the earlier one
    // wins. getElementAt excludes the end and would give the later one.
    EXPECT_EQ(track.getElementIndexAt(vec2(10, 10)), 0) << "an element's end counts for the mouse";
    mouseTime = 2500;
    EXPECT_FALSE(track.hasElementAt(vec2(10, 10)));
}

TEST_F(TrackTest, visibleElementsAreThoseOverlappingTheVisibleTimes)
{
    auto track = trackWith({{0, 100}, {100, 200}, {300, 400}, {500, 600}});
    visibleStartTime = 150;
    visibleEndTime = 450;
    // The element at 100 to 200 is only partly inside the window of 150 to 450 and still counts.
    auto visible = track->getVisibleElements();
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], track->elements[1].get());
    EXPECT_EQ(visible[1], track->elements[2].get());
}

// The searches by time against their definitions, element by element, at and between every
// boundary of a track with gaps and touching elements.
TEST_F(TrackTest, lookupsByTimeAnswerAsAWalkOverEveryElement)
{
    Rectf area(0, 0, 1000, 500);
    Rectf clip(0, 0, 1000, 500);
    Track track(&area, &clip, 0);
    // There are gaps at 200 to 300 and 450 to 700, and elements touch at 100 and 400.
    for (auto [s, e] : std::vector<Span>{{0, 100}, {100, 200}, {300, 400}, {400, 450}, {700, 900}})
        track.addElement(solid(s, e), false);
    const auto& list = track.elements;
    // All boundaries are multiples of 50, so steps of 25 land on each one and midway between, as
    // well as before the first element and after the last.
    for (int32_t t = -50; t <= 1000; t += 25) {
        SCOPED_TRACE(t);
        AbstractElementRef covering;
        // The reference rule includes the start and excludes the end, so at 100 the element
        // starting there is expected.
        for (const auto& e : list)
            if (!covering && e->startTime <= t && t < e->endTime)
                covering = e;
        EXPECT_EQ(track.getElementAt(t), covering);
        currentTime = t;
        track.updateCurrentElement();
        // In a gap currentIndex is -1, for which getElement returns null, so this matches the
        // empty reference without a special case.
        EXPECT_EQ(track.getElement(track.currentIndex), covering);

        visibleStartTime = t;
        visibleEndTime = t + 150;
        std::vector<AbstractElement*> visible;
        for (const auto& e : list)
            if (e->isInVisibleRange())
                visible.push_back(e.get());
        EXPECT_EQ(track.getVisibleElements(), visible);

        mouseTime = t;
        // The whole track in view, and a view starting just after the mouse time.
        for (auto [from, to] : std::vector<Span>{{0, 1000}, {t + 10, t + 200}}) {
            visibleStartTime = from;
            visibleEndTime = to;
            int under = -1;
            // Stops at the first match, because at a shared boundary two elements can qualify for
            // the mouse.
            for (size_t i = 0; i < list.size() && under < 0; ++i)
                if (list[i]->isInTimeWindow())
                    under = static_cast<int>(i);
            EXPECT_EQ(track.getElementIndexAt(vec2(10, 10)), under) << from;
        }
    }
}

TEST_F(TrackTest, currentElementFollowsThePlaybackTime)
{
    auto track = trackWith({{0, 100}, {200, 300}});
    currentTime = 250;
    EXPECT_TRUE(track->updateCurrentElement());
    EXPECT_EQ(track->currentIndex, 1);
    EXPECT_FALSE(track->updateCurrentElement());
    currentTime = 150;
    // The time moves into the gap between the elements. Going from an element to none counts as a
    // change too.
    EXPECT_TRUE(track->updateCurrentElement());
    EXPECT_EQ(track->currentIndex, -1);
    EXPECT_EQ(track->getElementAtCurrentTime(), nullptr);
}

TEST_F(TrackTest, changeCheckMarksTheCachesStale)
{
    Track track;
    track.addElement(solid(0, 100), false);
    EXPECT_TRUE(track.checkChanged());
    EXPECT_TRUE(track.cachesStale);
    track.cachesStale = false;
    // The solid element reports its first check as a change; afterwards nothing changes.
    track.checkChanged();
    track.cachesStale = false;
    EXPECT_FALSE(track.checkChanged());
    EXPECT_FALSE(track.cachesStale);

    // A field written directly is announced to the track.
    std::static_pointer_cast<RqSolidElement>(track.elements[0])->color = Color(1, 0, 0);
    // The colour was written straight into the field, which the track can't notice, so the edit
    // has to be announced for the next check to report it.
    track.elements[0]->markEdited();
    EXPECT_TRUE(track.checkChanged());
    EXPECT_TRUE(track.cachesStale);
}

TEST_F(TrackTest, aCloneOwnsCopiesOfTheElements)
{
    Rectf area(0, 0, 1000, 500);
    Rectf clip(0, 0, 1000, 500);
    Track track(&area, &clip, 0);
    DeviceSegment segment;
    segment.resolution = 36;
    track.setDeviceSegment(segment);
    track.addElement(solid(0, 100), false);
    track.setSelected();
    track.height = 55;
    // Current and target height differ on purpose: the copy takes the current 55 for both, so it
    // appears at rest instead of continuing the animation.
    track.targetHeight = 20;

    auto copy = track.clone();
    EXPECT_EQ(spans(*copy), spans(track));
    EXPECT_NE(copy->elements[0], track.elements[0]);
    EXPECT_EQ(copy->segment, segment);
    EXPECT_TRUE(copy->isSelected());
    EXPECT_EQ(copy->height, 55.0f);
    EXPECT_EQ(copy->targetHeight, 55.0f);
}

TEST_F(TrackTest, theExportCopyHoldsExportCopiesOfTheElements)
{
    auto track = trackWith({{0, 100}, {100, 200}});
    auto copy = track->cloneForExport();
    ASSERT_EQ(copy->getElementCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->elements[i], track->elements[i]);
        EXPECT_TRUE(copy->elements[i]->exportCopy);
        // The export copy has no framebuffer object of its own yet, nor does it share one with the
        // original.
        EXPECT_FALSE(copy->elements[i]->fbo);
    }
}

TEST_F(TrackTest, aTemporaryTrackTakesTheDefaultModelsFirstStrip)
{
    Track track;
    // Without an area and clip the track still needs a usable segment, so it takes the first of
    // the default configuration. Its height is 0 because it has no row to fill.
    EXPECT_EQ(track.segment, DeviceConfig().segments.front());
    EXPECT_EQ(track.height, 0.0f);
    EXPECT_FLOAT_EQ(track.heightRate, 0.4f);
}

} // namespace
} // namespace ks
