/*
 * Checks how points, rectangles and index ranges on the timeline are turned into tracks, groups,
 * elements and group handles, and what gets selected by them. Most expectations rest on the fixed
 * scale set in SetUp and on the show from buildShow, whose track indices run on across the groups.
 * Lookups return null or -1 when nothing is hit. The last tests cover element use counts, texture
 * resets and the handles with their focus ring, including what happens to groups hidden by a
 * filter.
 */
#include "support/ShowFixture.h"

#include "core/ViewState.h"
#include "support/LogCapture.h"

namespace ks {
namespace {

using test::Span;

class TrackListHitTestTest : public test::ShowFixture {
protected:
    // With this scale a time t lies at x = 50 + t / 10, so 1000 ms is at x 150. The pixel and time
    // values in the tests depend on it.
    void SetUp() override
    {
        ShowFixture::SetUp();
        timelineZoom = 0.1f; // 100 ms per 10 pixels
        visibleStartTime = 0;
        visibleEndTime = 9000;
        area = Rectf(50, 0, 3000, 600);
    }

    // Groups A (tracks 0, 1), B (track 2), C (track 3), D (track 4).
    void buildShow()
    {
        addGroups({makeGroup("A", {{{0, 1000}, {2000, 3000}}, {{500, 4000}}}), makeGroup("B", {{{1000, 2000}}}),
                   makeGroup("C", {{}}), makeGroup("D", {{}})});
    }

    const Rectf& rectOf(size_t track) { return list->getTracks()[track]->getRect(); }

    // One row per shown track, and an empty row for a track without elements, so whole selections
    // can be compared at once.
    std::vector<std::vector<bool>> selectionMap()
    {
        std::vector<std::vector<bool>> map;
        for (const auto& t : list->getTracks()) {
            map.emplace_back();
            for (const auto& e : t->elements)
                map.back().push_back(e->selected);
        }
        return map;
    }
};

TEST_F(TrackListHitTestTest, tracksIncludeTheirRightAndBottomEdges)
{
    buildShow();
    // The last track is used because nothing lies below it that could answer for the point one
    // pixel past its edge.
    const Rectf r = rectOf(4);
    EXPECT_EQ(list->getTrackAt(vec2(r.x2, r.y2)), list->getTracks()[4]);
    EXPECT_TRUE(list->isOverTrack(vec2(r.x1, r.y2)));
    EXPECT_FALSE(list->isOverTrack(vec2(r.x2 + 1, r.y2)));
    EXPECT_FALSE(list->isOverTrack(vec2(r.x1, r.y2 + 1)));
    EXPECT_EQ(list->getGroupAt(vec2(r.x2, r.y2)), named["D"]);
    EXPECT_EQ(list->getGroupAt(vec2(r.x2, r.y2 + 1)), nullptr);
    // X 10 is left of the timeline area, which starts at 50, but still belongs to the group.
    EXPECT_EQ(list->getGroupAt(vec2(10, rectOf(1).y2 - 1)), named["A"]);
}

TEST_F(TrackListHitTestTest, theTrackIndexAtAHeightIgnoresX)
{
    buildShow();
    // Neither a negative x nor one left of the area matters; heights above the first or below the
    // last track give -1.
    EXPECT_EQ(list->getTrackIndexAtY(vec2(-500, rectOf(1).y1 + 2)), 1);
    EXPECT_EQ(list->getTrackIndexAtY(vec2(0, rectOf(0).y1 - 20)), -1);
    EXPECT_EQ(list->getTrackIndexAtY(vec2(0, rectOf(4).y2 + 1)), -1);
}

TEST_F(TrackListHitTestTest, theElementUnderThePointCoversTheMouseTime)
{
    buildShow();
    const float y = rectOf(0).y1 + 5;
    // The time comes from mouseTime and the point supplies just the track, so x stays 10
    // throughout. 2500 falls in the element from 2000 to 3000, and 1500 in the gap before it.
    mouseTime = 2500;
    EXPECT_EQ(list->getElementAt(vec2(10, y)), element(0, 1));
    EXPECT_TRUE(list->hasElementAt(vec2(10, y)));
    mouseTime = 1500;
    EXPECT_EQ(list->getElementAt(vec2(10, y)), nullptr);
    EXPECT_FALSE(list->hasElementAt(vec2(10, y)));

    // On the edge between the two tracks of A, the lower track answers when the upper has
    // nothing at the mouse time.
    EXPECT_EQ(list->getElementAt(vec2(10, rectOf(0).y2)), element(1, 0));
}

TEST_F(TrackListHitTestTest, nothingIsHitOnAnEmptyShow)
{
    const vec2 p(100, 100);
    EXPECT_FALSE(list->hasElementAt(p));
    EXPECT_EQ(list->getElementAt(p), nullptr);
    EXPECT_EQ(list->getTrackAt(p), nullptr);
    EXPECT_EQ(list->getTrackIndexAtY(p), -1);
    EXPECT_EQ(list->getGroupAt(p), nullptr);
    EXPECT_FALSE(list->hasActiveGroup());
    EXPECT_FALSE(list->isSingleGroupSelected());
}

TEST_F(TrackListHitTestTest, positionsAreMeasuredFromTheAreasCorner)
{
    EXPECT_EQ(list->positionToTime(vec2(50, 7)), 0);
    // (150 - 50) / 0.1 gives 1000 ms.
    EXPECT_EQ(list->positionToTime(vec2(150, 7)), 1000);
    EXPECT_EQ(list->toLocal(vec2(150, 7)), vec2(100, 7));
}

TEST_F(TrackListHitTestTest, rangeSelectionCoversTheTracksBetweenTheIndices)
{
    struct Case {
        int trackA;
        int trackB;
        std::vector<bool> touched; // per track: its element overlapping 0..10000 is selected
    };
    // The indices may come in either order. Negative ones count as track 0, so -5 to -2 still
    // touches the first track, and an end of 99 stops at the last. A range that starts past the
    // last track, like 6 to 9, selects nothing.
    const Case cases[] = {
        {5, 2, {false, false, true, true, true, true}},
        {-3, 1, {true, true, false, false, false, false}},
        {-5, -2, {true, false, false, false, false, false}},
        {1, 99, {false, true, true, true, true, true}},
        {6, 9, {false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trackA << ", " << c.trackB);
        SetUp();
        std::vector<TrackGroupRef> add;
        for (int i = 0; i < 6; ++i)
            add.push_back(makeGroup(std::string(1, static_cast<char>('A' + i)), {{{100, 200}}}));
        addGroups(add);
        // The times are swapped as well, to show that their order doesn't matter either.
        list->selectElementsInRange(c.trackA, c.trackB, 10000, 0);
        std::vector<bool> touched;
        for (const auto& t : list->getTracks())
            touched.push_back(t->elements[0]->selected);
        EXPECT_EQ(touched, c.touched);
    }
}

TEST_F(TrackListHitTestTest, rangeSelectionTakesElementsOverlappingTheOpenInterval)
{
    addGroups({makeGroup("A", {{{500, 1000}, {1000, 1500}, {2999, 4000}, {4000, 4500}}})});
    element(0, 3)->selected = true;
    // The range is 1000 to 3000 with both ends left out. The element ending at 1000 just touches
    // it and is skipped, while the one starting at 2999 overlaps by 1 ms and is taken. The last
    // lies outside and stays selected from before.
    list->selectElementsInRange(0, 0, 3000, 1000);
    EXPECT_EQ(selectionMap()[0], (std::vector<bool>{false, true, true, true})) << "nothing is deselected";
    EXPECT_EQ(list->getMainElement(), nullptr);
    EXPECT_FALSE(named["A"]->isActive());
}

TEST_F(TrackListHitTestTest, theRubberBandSelectsWhatItTouchesWhicheverCornerComesFirst)
{
    buildShow();
    // Track 0's first element spans x 50..150; the band reaches exactly its right edge.
    const Rectf top = rectOf(0);
    // The corners stand for 1000 to 3500 ms and reach one pixel into track 2.
    const vec2 a(150, top.y1 + 10);
    const vec2 b(400, rectOf(2).y1 + 1);
    list->selectElementsInRect(b, a);
    const auto fromBottomRight = selectionMap();
    // Starts the second run from an empty selection, so it can't pass on what the first one
    // selected.
    list->deselectAll();
    list->selectElementsInRect(a, b);
    EXPECT_EQ(selectionMap(), fromBottomRight);
    // Unlike the range selection by time, the band takes an element whose edge it merely touches,
    // as with track 0's first element at x 150.
    EXPECT_EQ(fromBottomRight, (std::vector<std::vector<bool>>{{true, true}, {true}, {true}, {}, {}}));

    list->deselectAll();
    // From x 151 to 190 the band lies between the two elements of track 0, which end at 150 and
    // start at 250.
    list->selectElementsInRect(vec2(151, top.y1), vec2(190, top.y2));
    EXPECT_EQ(selectionMap()[0], (std::vector<bool>{false, false}));
}

TEST_F(TrackListHitTestTest, aShiftClickedRangeOfGroupsBecomesActive)
{
    addPlainGroups("ABCDEF");
    named["F"]->select();
    // The range replaces the earlier selection of F. The selected group is the one with the lowest
    // index, not the one passed first.
    list->selectGroupRange(4, 1);
    EXPECT_EQ(activeNames(), "BCDE");
    EXPECT_EQ(list->getSelectedGroup(), named["B"]);
    EXPECT_FALSE(list->isSingleGroupSelected());

    // An index past the last group isn't cut back as it is for tracks; the call leaves no group
    // active.
    list->selectGroupRange(2, 9);
    EXPECT_EQ(activeNames(), "");

    list->selectGroupRange(3, 3);
    EXPECT_TRUE(list->isSingleGroupSelected());
}

TEST_F(TrackListHitTestTest, onlyGroupsTheActiveFilterShowsAreInView)
{
    addPlainGroups("ABC");
    EXPECT_TRUE(list->isInCurrentView(named["B"]));
    list->setActiveFilter(filterOf("AC"));
    EXPECT_FALSE(list->isInCurrentView(named["B"]));
    EXPECT_TRUE(list->isInCurrentView(named["C"]));
}

TEST_F(TrackListHitTestTest, elementsHeldOnlyByTheirTrackAreNotReported)
{
    buildShow();
    test::LogCapture log;
    list->checkElementsUseCount();
    EXPECT_FALSE(log.contains("element use count"));

    // Holding this second reference raises the count to 2, one for the track and one for the test.
    const auto held = element(2, 0);
    list->checkElementsUseCount();
    EXPECT_EQ(log.count(held->getName() + " element use count: 2"), 1);
}

// Counts the calls in place of the real reset, so the test can see which elements were reached.
struct CountingSolid : RqSolidElement {
    void resetTexture() override { ++resets; }
    int resets = 0;
};

TEST_F(TrackListHitTestTest, resettingTexturesReachesFilteredOutGroups)
{
    buildShow();
    auto shown = std::make_shared<CountingSolid>();
    auto hidden = std::make_shared<CountingSolid>();
    // 5000 to 6000 is free on both tracks, as the only other element there ends at 4000.
    shown->setTimes(5000, 6000);
    hidden->setTimes(5000, 6000);
    named["C"]->getTracks()[0]->addElement(shown, false);
    named["A"]->getTracks()[1]->addElement(hidden, false);
    list->setActiveFilter(filterOf("C"));
    // Clears the dirty state left by the setup, so the last check can only see the one set by the
    // reset.
    list->checkAndClearDirty();

    list->resetAllTextures();

    EXPECT_EQ(shown->resets, 1);
    EXPECT_EQ(hidden->resets, 1);
    EXPECT_TRUE(list->checkAndClearDirty());
}

TEST_F(TrackListHitTestTest, handlesSitOnTheirGroupsCornerAndAreHitThere)
{
    buildShow();
    list->layoutGroups();
    const auto& groups = list->getGroups();
    for (const auto& g : groups) {
        const auto& h = g->getTrackHandle();
        EXPECT_EQ(h->rect, Rectf(g->getBounds().x1, g->getBounds().y1, g->getBounds().x1 + 100.0f,
                                 g->getBounds().y1 + 15.0f))
            << g->getName();
    }
    // A copy, because the group is moved further down while these coordinates must stay where they
    // were.
    const Rectf b = groups[1]->getBounds();
    struct Case {
        vec2 p;
        int index;
    };
    // The handle is 100 by 15 with its edges included: the far corner still hits, one pixel
    // further right or down misses.
    for (const Case& c : {Case{{b.x1, b.y1}, 1}, Case{{b.x1 + 100.0f, b.y1 + 15.0f}, 1},
                          Case{{b.x1 + 101.0f, b.y1}, -1}, Case{{b.x1 + 5.0f, b.y1 + 16.0f}, -1}}) {
        EXPECT_EQ(list->getGroupIndexAtHandle(c.p), c.index) << c.p.x << "," << c.p.y;
        EXPECT_EQ(list->getGroupAtHandle(c.p), c.index < 0 ? nullptr : groups[1]);
        EXPECT_EQ(list->getHandleAt(c.p), c.index < 0 ? nullptr : groups[1]->getTrackHandle().get());
    }
    // A handle scrolled out of the visible rectangle is still a group's handle, but not one to
    // click on.
    groups[1]->moveBy(vec2(0.0f, 1000.0f));
    // Five pixels into the handle at its new place, since the handle moves along with its group.
    const vec2 moved(b.x1 + 5.0f, b.y1 + 1005.0f);
    EXPECT_EQ(list->getGroupIndexAtHandle(moved), 1);
    EXPECT_EQ(list->getHandleAt(moved), nullptr);
}

TEST_F(TrackListHitTestTest, theHandlesOfTheShownGroupsShareOneRingInOrder)
{
    buildShow();
    list->refreshHandleFocus();
    auto ring = list->getHandleFocusRing();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->members.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ring->members[i], list->getGroups()[i]->getTrackHandle());
        EXPECT_EQ(list->getGroups()[i]->getTrackHandle()->focusGroup.lock(), ring);
    }
    // Under a filter only its groups join the new ring; the others keep the old one.
    list->setActiveFilter(filterOf("DB"));
    list->refreshHandleFocus();
    // The refresh builds a new ring instead of changing the old one. The old ring stays alive
    // because the test still holds it, so A's weak reference can be locked below.
    auto filtered = list->getHandleFocusRing();
    ASSERT_EQ(filtered->members.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(filtered->members[i], list->getGroups()[i]->getTrackHandle());
    EXPECT_EQ(named.at("A")->getTrackHandle()->focusGroup.lock(), ring);
}

} // namespace
} // namespace ks
