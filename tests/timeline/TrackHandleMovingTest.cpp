// Dragging track groups by their handles: the start of a drag, the drop point and its line, move
// and copy, and Escape.
#include "timeline/TrackHandleFixture.h"

#include "core/CursorState.h"
#include "draw/Draw.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Drags groups by their handles and checks the drop index, the cursor, the drawn line and the
// final order of the list. Most tests start with B and D active and a press on B's handle, then
// drag to a point near a group's edge and release. The drop index is a gap between groups, counted
// before anything moves. The fake clock decides how long a press was held, and the shared cursor
// type shows whether a move or a copy is under way.
class TrackHandleMovingTest : public test::TrackHandleFixture {
protected:
    void SetUp() override
    {
        TrackHandleFixture::SetUp();
        if (HasFatalFailure())
            return;
        addGroups("ABCD");
        // Groups this tall keep a point close to one edge away from the opposite edge, so each
        // test point belongs to one gap.
        for (const auto& g : groups)
            ASSERT_GT(g->getBounds().getHeight(), 2.0f * TrackHandleMoving::edgeDistance);
    }

    // B selected, D active, and a press on B's handle.
    void pressOnActiveB(unsigned mods = 0)
    {
        // B is active through its selection and D only through its flag. The press lands on a
        // handle that is already active, so both stay active and are dragged together.
        groups[1]->select();
        groups[3]->setActive(true);
        down(onHandle(1), mods);
        ASSERT_TRUE(moving().isEnabled());
    }
    float top(size_t i) { return groups.at(i)->getBounds().y1; }
    float bottom(size_t i) { return groups.at(i)->getBounds().y2; }
    float midX() const { return (view.x1 + view.x2) / 2.0f; }
};

TEST_F(TrackHandleMovingTest, theActiveGroupsGatherAtTheDropPoint)
{
    struct Case {
        const char* where;
        size_t edgeOf;
        bool bottomEdge;
        const char* order;
    };
    for (const Case& c : {Case{"before A", 0, false, "BDAC"}, Case{"after the last group", 3, true, "ACBD"},
                          Case{"before C", 2, false, "ABDC"}}) {
        // The previous case left the groups in a new order, so the list is reset from the creation
        // order, and the selection is cleared.
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& list) { list = groups; });
        trackList->deselectAll();
        pressOnActiveB();
        // Three pixels inside the group: above its bottom edge or below its top edge.
        const float y = c.bottomEdge ? bottom(c.edgeOf) - 3.0f : top(c.edgeOf) + 3.0f;
        drag(vec2(midX(), y));
        // With four groups, index 4 is the gap after the last one. For "before C" the index is 2
        // with B still counted; A stays in front, B and D gather there and C follows, which gives
        // "ABDC".
        EXPECT_EQ(moving().getDropIndex(), c.bottomEdge ? 4 : static_cast<int>(c.edgeOf)) << c.where;
        EXPECT_EQ(cursorType, TrackHandleMoving::moveCursor);
        // Cleared before the release, so that the undo request found below comes from the drop and
        // not from the drag.
        pendingActions().clear();
        auto release = up(vec2(midX(), y));
        EXPECT_TRUE(release.isHandled());
        EXPECT_EQ(names(), c.order) << c.where;
        EXPECT_EQ(flagged(&TrackGroup::isActive), "BD");
        EXPECT_EQ(flagged(&TrackGroup::isSelected), "B") << "the drag keeps the selection";
        EXPECT_EQ(cursorType, -1);
        EXPECT_GE(pendingCount(30), 1u) << "an undo step is asked for";
    }
}

TEST_F(TrackHandleMovingTest, aDragStartsPastTheThresholdOrAfterHalfASecond)
{
    struct Case {
        bool active;
        float distance;
        double held;
        bool starts;
    };
    // An active group starts to move at 11 pixels but not at 10, an inactive one at 21 but not at
    // 20. One pixel is enough after 0.6 seconds, but not after 0.4.
    for (const Case& c : {Case{true, 10.0f, 0.0, false}, Case{true, 11.0f, 0.0, true}, Case{false, 20.0f, 0.0, false},
                          Case{false, 21.0f, 0.0, true}, Case{false, 1.0f, 0.4, false}, Case{true, 1.0f, 0.6, true}}) {
        trackList->deselectAll();
        if (c.active)
            groups[2]->select();
        const vec2 p = onHandle(2);
        down(p);
        clock.advance(c.held);
        auto e = drag(p + vec2(c.distance, 0.0f));
        EXPECT_TRUE(e.isHandled()) << "also below the threshold";
        EXPECT_EQ(moving().isDragging(), c.starts) << c.active << " " << c.distance << " " << c.held;
        up(p + vec2(c.distance, 0.0f));
        EXPECT_FALSE(moving().isEnabled());
    }
}

TEST_F(TrackHandleMovingTest, ctrlCopiesAndSwitchesTheCursorAtOnce)
{
    pressOnActiveB(fw::mods::Cmd);
    const vec2 p(midX(), top(0) + 2.0f);
    drag(p, fw::mods::Cmd);
    EXPECT_TRUE(moving().isDuplicate());
    EXPECT_EQ(cursorType, TrackHandleMoving::copyCursor);
    // No mouse event comes between these keys, so the cursor has to follow the key itself.
    keyUp(fw::key::LCtrl, 0);
    EXPECT_EQ(cursorType, TrackHandleMoving::moveCursor);
    keyDown(fw::key::LCtrl, fw::mods::Cmd);
    EXPECT_EQ(cursorType, TrackHandleMoving::copyCursor);

    up(p, fw::mods::Cmd);
    // The copies of B and D go in at index 0 and the originals keep their places: "BD" followed by
    // "ABCD".
    EXPECT_EQ(names(), "BDABCD");
    EXPECT_EQ(flagged(&TrackGroup::isActive), "BD");
    const auto& list = trackList->getGroups();
    EXPECT_TRUE(list[0]->isActive() && list[1]->isActive()) << "the copies";
    // A copy has the same name as its original, so only the pointers can tell them apart.
    EXPECT_NE(list[0], groups[1]);
    EXPECT_FALSE(groups[1]->isActive() || groups[1]->isSelected() || groups[3]->isActive());
}

TEST_F(TrackHandleMovingTest, theDropLineIsWhiteAndHiddenOutsideTheClipRectangle)
{
    pressOnActiveB();
    const float y = top(2);
    drag(vec2(midX(), y + 2.0f));
    ASSERT_EQ(moving().getDropIndex(), 2);

    // The overlay is drawn alone on black, so a pixel that is not black belongs to it.
    auto drawn = [&] {
        Draw::clear(fw::Color(0, 0, 0));
        area->drawOverlay();
        return render();
    };
    const int x = static_cast<int>(midX());
    const int row = static_cast<int>(y);
    auto px = drawn();
    // The line covers three rows, its own and one on either side; three rows away the picture must
    // be black again.
    for (int dy : {-1, 0, 1}) {
        const auto c = px.getPixel(ivec2(x, row + dy));
        EXPECT_NEAR(c.r, 204, 2) << dy;
        EXPECT_NEAR(c.g, 204, 2) << dy;
        EXPECT_NEAR(c.b, 204, 2) << dy;
    }
    for (int dy : {-3, 3})
        EXPECT_EQ(px.getPixel(ivec2(x, row + dy)).r, 0) << dy;
    EXPECT_EQ(px.getPixel(ivec2(static_cast<int>(view.x1) - 3, row)).r, 0) << "from the clip's left edge";

    // Outside the clip rectangle the line is hidden and the drop point stays.
    const Rectf kept = view;
    // The clip now begins 5 pixels below the line, and the pointer moves to 30 pixels above it.
    view.y1 = y + 5.0f;
    drag(vec2(midX(), y - 30.0f));
    EXPECT_EQ(moving().getDropIndex(), 2);
    px = drawn();
    EXPECT_EQ(px.getPixel(ivec2(x, row)).r, 0);
    view = kept;
}

TEST_F(TrackHandleMovingTest, escapeEndsTheDragAndMovesNothing)
{
    pressOnActiveB();
    drag(vec2(midX(), top(0) + 2.0f));
    ASSERT_TRUE(moving().isDragging());
    auto esc = keyDown(fw::key::Escape);
    EXPECT_TRUE(esc.isHandled());
    EXPECT_EQ(cursorType, -1);
    EXPECT_FALSE(moving().isDragging());
    // The button is still down after Escape, so the release follows and must not drop anything.
    up(vec2(midX(), top(0) + 2.0f));
    EXPECT_EQ(names(), "ABCD");
}

} // namespace
} // namespace ks
