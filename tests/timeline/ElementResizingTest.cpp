// Dragging element edges: which edge the mouse finds, what a press selects, per-edge and
// proportional resizing, commit and Escape, and the double click that extends to the next stop.
#include "timeline/EditFixture.h"

#include "support/LogCapture.h"

#include "core/CursorState.h"
#include "timeline/edit/ElementResizing.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

using test::Span;
using Spans = std::vector<Span>;

// Drives an ElementResizing directly over three tracks of known elements, at 10 ms per pixel, so
// 2000 ms lies at x 200. A hover finds an edge, the press takes hold of it, drags move it and the
// release writes the result to the tracks. Between the first drag and the release the resized
// elements live in the manager rather than on their tracks, which is why tests read
// getEditedElements during a drag and spansOf afterwards.
class ElementResizingTest : public test::EditFixture {
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so it has to be checked
        // here before anything is built on it.
        if (HasFatalFailure())
            return;
        clip.x2 = 3000.0f;
        resizing = std::make_shared<ElementResizing>(list);
        // Track 0: a joint at 4000, a 10 px element, then 9000-12000; track 1: 2000-5000;
        // track 2: 3000-7000.
        addTracks({{{2000, 4000}, {4000, 6000}, {8000, 8100}, {9000, 12000}}, {{2000, 5000}}, {{3000, 7000}}});
        // This is the play-range end to which a double click extends when nothing else is in the
        // way.
        showEndTime = 20000;
        setTarget(ivec2(1400, 800));
    }

    // Hovers (x, centre of track t) and reports whether an edge was found.
    bool hover(float x, size_t t) { return hoverAt(vec2(x, yOf(t))); }
    bool hoverAt(vec2 p) { return move(*resizing, p).isHandled(); }
    // The hover has to come first, since the press works on the edge it found. A failed ASSERT in
    // here ends only this helper, and the test itself goes on.
    void grab(float x, size_t t, unsigned mods = 0)
    {
        ASSERT_TRUE(hover(x, t));
        auto e = mouse(vec2(x, yOf(t)), fw::MouseEvent::Left, mods | fw::mods::LeftDown);
        resizing->mouseDown(e);
        ASSERT_TRUE(e.isHandled());
    }
    // The y is fixed because only the time matters once an edge is held.
    void dragTo(int ms, unsigned mods = 0) { drag(*resizing, vec2(xOf(ms), 10.0f), mods); }
    void doubleClick(float x, size_t t)
    {
        ASSERT_TRUE(hover(x, t));
        auto e = mouse(vec2(x, yOf(t)), fw::MouseEvent::Left, fw::mods::LeftDown);
        resizing->mouseDoubleClick(e);
    }

    std::shared_ptr<ElementResizing> resizing;
};

// The edge at 2001 lies at x 200.1, so whole pixels fall just inside and outside the limit: 206 is
// 5.9 away and is found, 194 is 6.1 away and is not. Exactly 6 away, as at 494 and 506, is too
// far.
TEST_F(ElementResizingTest, theNearestEdgeStrictlyWithinSixPixelsIsFound)
{
    track(1)->elements.clear();
    track(1)->addElements({test::solid(2001, 5000)});
    track(2)->elements.clear();
    track(2)->addElements({test::solid(2000, 2250), test::solid(2310, 2600)});
    struct Case {
        float x;
        size_t track;
        int edge; // -1: none
    };
    // On track 2 the edges lie at x 225 and 231. At 228 both are 3 away and the left one wins. At
    // 805 on track 0 both ends of the 10 px element are 5 away, and still none is found.
    for (const Case c : {Case{206, 1, 2001}, Case{194, 1, -1}, Case{506, 1, -1}, Case{494, 1, -1}, Case{495, 1, 5000},
                         Case{226, 2, 2250}, Case{229, 2, 2310}, Case{228, 2, 2250}, Case{805, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " on track " << c.track);
        const bool found = hover(c.x, c.track);
        EXPECT_EQ(found, c.edge >= 0);
        if (found) {
            // The hover also snaps mouseTime to the exact time of the edge.
            EXPECT_EQ(mouseTime, c.edge);
        }
        EXPECT_EQ(cursorType, found ? 0 : -1);
    }
}

// The x of 200 is exactly on the start edge, so only the height decides.
TEST_F(ElementResizingTest, noEdgeWithinThreePixelsOfATracksTopOrBottom)
{
    const Rectf r = track(1)->getRect();
    EXPECT_FALSE(hoverAt(vec2(200.0f, r.y1 + 2.0f)));
    EXPECT_FALSE(hoverAt(vec2(200.0f, r.y2 - 2.0f)));
    EXPECT_TRUE(hoverAt(vec2(200.0f, r.y1 + 4.0f)));
    EXPECT_TRUE(hoverAt(vec2(200.0f, r.y2 - 4.0f)));
}

// The element on track 1 is selected beforehand to show that the press replaces the selection.
// Releasing without a drag keeps the times.
TEST_F(ElementResizingTest, aPressOnAnUnselectedEdgeSelectsThatElementAlone)
{
    select(1, 0, true);
    grab(1200.0f, 0);
    auto up = release(*resizing, vec2(1200.0f, yOf(0)));
    EXPECT_TRUE(up.isHandled());
    EXPECT_TRUE(element(0, 3)->selected);
    EXPECT_TRUE(element(0, 3)->mainSelected);
    EXPECT_FALSE(element(1, 0)->selected);
    EXPECT_EQ(list->getSelectedElements().size(), 1u);
    EXPECT_EQ(spansOf(0).back(), (Span{9000, 12000}));
}

// At 4000 one element ends and the next begins. The press selects just the left one; the right one
// joins the selection through the drag.
TEST_F(ElementResizingTest, theJointOfTwoUnselectedElementsSelectsTheLeftAndMovesBoth)
{
    test::LogCapture log;
    grab(400.0f, 0);
    EXPECT_EQ(resizing->getEdgeKind(), ResizeEdge::Joint);
    EXPECT_TRUE(element(0, 0)->mainSelected);
    EXPECT_FALSE(element(0, 1)->selected);
    EXPECT_FALSE(log.contains("Prepare elements for resizing."));
    dragTo(4600);
    dragTo(4500);
    // Preparation waits for the first drag and is not repeated by the second. The edge follows the
    // latest position, so 4600 leaves no trace in the result.
    EXPECT_EQ(log.count("Prepare elements for resizing."), 1);
    release(*resizing, vec2(450.0f, yOf(0)));
    EXPECT_EQ(spansOf(0), (Spans{{2000, 4500}, {4500, 6000}, {8000, 8100}, {9000, 12000}}));
    EXPECT_TRUE(element(0, 0)->selected);
    EXPECT_TRUE(element(0, 1)->selected);
}

// The end at 5000 stays fixed. When the start passes it, the two swap roles, and 2000-5000 becomes
// 5000-6000.
TEST_F(ElementResizingTest, aStartEdgeDraggedPastTheEndTurnsTheElementOver)
{
    grab(200.0f, 1);
    EXPECT_EQ(resizing->getEdgeKind(), ResizeEdge::Start);
    dragTo(6000);
    release(*resizing, vec2(600.0f, yOf(1)));
    EXPECT_EQ(spansOf(1), (Spans{{5000, 6000}}));
}

TEST_F(ElementResizingTest, altStretchesTheSelectionOverOneRangeAndReleasingItSwitchesBack)
{
    select(0, 3, true);
    select(1, 0);
    select(2, 0);
    grab(1200.0f, 0, fw::mods::Alt);
    dragTo(14000, fw::mods::Alt);
    // The range 2000-12000 grows to 2000-14000.
    auto edited = [&] { return test::spans(resizing->getEditedElements()); };
    // Times are scaled by 1.2 about 2000: 9000 becomes 2000 + 7000 * 1.2 = 10400, and 7000 becomes
    // 8000.
    EXPECT_EQ(edited(), (Spans{{10400, 14000}, {2000, 5600}, {3200, 8000}}));
    key(*resizing, 308, 0, false);
    // Without Alt each end moves by the same 2000 as the grabbed edge and the starts stay. The key
    // event alone recomputes this, with no mouse move, and switching back gives the earlier
    // numbers because both modes start from the original times.
    EXPECT_EQ(edited(), (Spans{{9000, 14000}, {2000, 7000}, {3000, 9000}}));
    key(*resizing, 308, fw::mods::Alt);
    EXPECT_EQ(edited(), (Spans{{10400, 14000}, {2000, 5600}, {3200, 8000}}));
    release(*resizing, vec2(1400.0f, yOf(0)));
    EXPECT_EQ(spansOf(1), (Spans{{2000, 5600}}));
    EXPECT_EQ(spansOf(2), (Spans{{3200, 8000}}));
    EXPECT_EQ(spansOf(0).back(), (Span{10400, 14000}));
}

TEST_F(ElementResizingTest, elementsCollapsedToNothingAreGoneAfterTheRelease)
{
    track(0)->elements.clear();
    track(0)->addElements({test::solid(2000, 4000), test::solid(4000, 6000), test::solid(6000, 7000)});
    grab(700.0f, 0);
    // Selecting comes after the press, because a press on an unselected element would reduce the
    // selection to that one. The drag then works on all three.
    list->selectAllElements();
    dragTo(3000);
    EXPECT_EQ(test::spans(resizing->getEditedElements()).front(), (Span{2000, 3000}));
    release(*resizing, vec2(300.0f, yOf(0)));
    // The two elements that started at 4000 and 6000 have no length left at 3000 and are not put
    // back on the track.
    EXPECT_EQ(spansOf(0), (Spans{{2000, 3000}}));
}

// The edge moves away from its element to the nearest marker or neighbour, otherwise to the end of
// the play range. A marker exactly on the edge does not count: with 5000 and 9000 the end at 5000
// goes to 9000.
TEST_F(ElementResizingTest, aDoubleClickExtendsToTheNextStop)
{
    struct Case {
        const char* name;
        std::vector<int> markers;
        float x;
        size_t track;
        Span result;
    };
    const Case cases[] = {
        {"play-range end", {}, 500.0f, 1, {2000, 20000}},
        {"marker", {8000}, 500.0f, 1, {2000, 8000}},
        {"marker on the moving edge", {5000, 9000}, 500.0f, 1, {2000, 9000}},
        {"next element", {}, 600.0f, 0, {4000, 8000}},
        {"start to play-range start", {}, 300.0f, 2, {0, 7000}},
        {"start to a marker", {1000}, 300.0f, 2, {1000, 7000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tracks are rebuilt for each case, since a double click commits its result at once.
        track(0)->elements.clear();
        track(0)->addElements({test::solid(2000, 4000), test::solid(4000, 6000), test::solid(8000, 8100)});
        track(1)->elements.clear();
        track(1)->addElements({test::solid(2000, 5000)});
        track(2)->elements.clear();
        track(2)->addElements({test::solid(3000, 7000)});
        list->deselectAllElements();
        timeMarkers.clear();
        for (int m : c.markers)
            timeMarkers.push_back(Marker{m, m, false, true});
        doubleClick(c.x, c.track);
        EXPECT_FALSE(resizing->isEnabled());
        const auto s = spansOf(c.track);
        EXPECT_NE(std::find(s.begin(), s.end(), c.result), s.end());
    }
}

// Both elements touch at 4000, so neither has free space to extend into.
TEST_F(ElementResizingTest, aDoubleClickOnAJointChangesNothing)
{
    doubleClick(400.0f, 0);
    EXPECT_EQ(spansOf(0), (Spans{{2000, 4000}, {4000, 6000}, {8000, 8100}, {9000, 12000}}));
}

TEST_F(ElementResizingTest, escapeRestoresEveryTimeAndTheArrow)
{
    select(1, 0, true);
    select(2, 0);
    grab(500.0f, 1);
    dragTo(9000);
    // While dragged, the element is off its track; Escape has to put it back with its old times.
    EXPECT_TRUE(track(1)->elements.empty());
    auto esc = key(*resizing, fw::key::Escape, 0);
    EXPECT_TRUE(esc.isHandled());
    EXPECT_FALSE(resizing->isEnabled());
    EXPECT_EQ(cursorType, -1);
    EXPECT_EQ(spansOf(1), (Spans{{2000, 5000}}));
    EXPECT_EQ(spansOf(2), (Spans{{3000, 7000}}));
    // With no resize running, Escape is left to others.
    EXPECT_FALSE(key(*resizing, fw::key::Escape, 0).isHandled());
}

TEST_F(ElementResizingTest, theResizedElementsAreDrawnWithAWhiteOutline)
{
    grab(500.0f, 1);
    dragTo(6000);
    resizing->drawEditedElements();
    const auto image = render();
    const Rectf r = track(1)->getRect();
    const auto edge = image.getPixel(ivec2(200, static_cast<int>(r.getCenter().y)));
    EXPECT_EQ(edge.r, 255);
    EXPECT_EQ(edge.g, 255);
    EXPECT_EQ(edge.b, 255);
    // The element now covers x 200 up to, but not including, 600, so 599 is its last column. The
    // sum reaches 255 * 3 only if all three channels are full.
    const auto end = image.getPixel(ivec2(599, static_cast<int>(r.getCenter().y)));
    EXPECT_EQ(end.r + end.g + end.b, 255 * 3);
}

} // namespace
} // namespace ks
