/*
 * Drives the shared handle editor with synthetic mouse events and checks what it hovers, which
 * callback it invokes and what geometry it computes. A small editor supplies a fixed rectangle and
 * records the calls. Most interactions run in the order hover, press, drag, release: hovering
 * flags a handle, the drag reaches the matching callback, and the release ends the state. The
 * cursor type is shared by the whole process, so it is reset before each test.
 */
#include "core/CursorState.h"
#include "preview/PointEdgeUi.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace ks {
namespace {

using fw::MouseEvent;

// An editor over a fixed rectangle that records what the base asks of it.
class TestEditor : public PointEdgeUi {
public:
    TestEditor()
    {
        // The base keeps pointers to this object's own members, so a copied editor would still
        // point into the original. The rectangles are set before setZoom, which works out
        // viewRect.
        contentRect = &content;
        boundsRect = &content;
        points = {&point0, &point1, &point2, &point3};
        edges = {&edgeTop, &edgeRight, &edgeBottom, &edgeLeft};
        setActiveRectCllbcks();
        setZoom(1.0f);
        setShape(Rectf(100, 100, 200, 160));
    }
    void setShape(const Rectf& r) { activeShape = RectShape(r); }

    bool isActive() override { return active; }
    void draw() override {}
    void beginMove(MouseEvent&) override { moving = true; }
    void move(MouseEvent&) override { ++moves; }
    void updateActiveRect() override {}
    // Only the kind of transformation is kept, as a number; -1 means that none was asked for.
    void transformation(Transform t, MouseEvent&) override { lastTransform = static_cast<int>(t); }
    bool isRotating() override { return rotating; }
    void beginRotation() override { rotating = true; }
    void rotate(float a) override { angle = a; }
    void endRotation() override { rotating = false; }

    Rectf content{0, 0, 400, 400};
    bool active = true;
    bool rotating = false;
    float angle = 0.0f;
    int moves = 0;
    int lastTransform = -1;
};

// Builds a left button event that also carries the held-button flag, so the same helper serves
// presses and drags. Fractions of a pixel are cut off.
MouseEvent left(vec2 p, unsigned mods = 0)
{
    return MouseEvent(glm::ivec2(p), MouseEvent::Left, mods | fw::mods::LeftDown);
}

class PointEdgeUiTest : public ::testing::Test {
protected:
    void SetUp() override { setCursorType(-1); }
    TestEditor ui;
};

TEST_F(PointEdgeUiTest, zoomStepsAndLabels)
{
    struct Case {
        float zoom;
        const char* label;
    };
    // Labels are rounded, not cut: 66.6667 gives 67% and 6.25 gives 6%.
    for (const Case& c : {Case{0.0625f, "6%"}, Case{0.083333f, "8%"}, Case{0.666667f, "67%"}, Case{16.0f, "1600%"}}) {
        ui.setZoom(c.zoom);
        EXPECT_EQ(ui.zoomLabel, c.label);
    }
    ui.setZoom(1.0f);
    EXPECT_EQ(ui.viewRect, Rectf(0, 0, 400, 400));
    // Half zoom shrinks the 400 px view to 200 px about the same centre, leaving 100 px on each
    // side.
    ui.setZoom(0.5f);
    EXPECT_EQ(ui.viewRect, Rectf(100, 100, 300, 300));

    // A wheel increment of 0 zooms out; outside the content the wheel does nothing.
    ui.setZoom(1.0f);
    MouseEvent still(glm::ivec2(10, 10), MouseEvent::None, 0, 0.0f);
    ui.mouseWheel(still);
    EXPECT_FLOAT_EQ(ui.zoom, 0.666667f);
    MouseEvent outside(glm::ivec2(500, 10), MouseEvent::None, 0, 1.0f);
    ui.mouseWheel(outside);
    EXPECT_FLOAT_EQ(ui.zoom, 0.666667f);
    MouseEvent up(glm::ivec2(10, 10), MouseEvent::None, 0, 1.0f);
    ui.mouseWheel(up);
    EXPECT_FLOAT_EQ(ui.zoom, 1.0f);

    // The ends keep the zoom.
    ui.setZoom(16.0f);
    ui.zoomIn();
    EXPECT_FLOAT_EQ(ui.zoom, 16.0f);
    ui.setZoom(0.0625f);
    ui.zoomOut();
    EXPECT_FLOAT_EQ(ui.zoom, 0.0625f);
    // A lowered maximum stops zooming in even though the steps go further.
    ui.maxZoom = 1.0f;
    ui.setZoom(1.0f);
    ui.zoomIn();
    EXPECT_FLOAT_EQ(ui.zoom, 1.0f);
}

TEST_F(PointEdgeUiTest, hoverSetsTheCursorOfEachHandle)
{
    // Corner 0 at (100, 100); top edge y 100, left edge x 100.
    ui.hover(vec2(100, 100));
    EXPECT_TRUE(ui.point0.hovered);
    // The pointer need not be exactly on an edge: this is 2 px inside the top one, and the next is
    // 2 px outside the left one.
    ui.hover(vec2(150, 102));
    EXPECT_TRUE(ui.edgeTop.hovered);
    EXPECT_EQ(cursorType, 1);
    ui.hover(vec2(98, 130));
    EXPECT_TRUE(ui.edgeLeft.hovered);
    EXPECT_EQ(cursorType, 0);
    ui.hover(vec2(150, 130));
    EXPECT_TRUE(ui.insideHover);
    EXPECT_EQ(cursorType, 2);
    ui.hover(vec2(300, 300));
    EXPECT_EQ(cursorType, -1);

    // Inactive: no edge, no inside.
    ui.active = false;
    ui.hover(vec2(150, 102));
    EXPECT_FALSE(ui.edgeTop.hovered);
    ui.hover(vec2(150, 130));
    EXPECT_FALSE(ui.insideHover);
}

TEST_F(PointEdgeUiTest, edgesOfASmallRectangleLeaveItToTheCorners)
{
    // At 21 px wide the left edge no longer answers, at 22 px it does. The corner answers at both
    // widths, so a small rectangle can still be resized.
    for (float side : {21.0f, 22.0f}) {
        SCOPED_TRACE(side);
        ui.setShape(Rectf(100, 100, 100 + side, 200));
        ui.hover(vec2(100 + side / 2, 150));
        ui.hover(vec2(100, 150));
        EXPECT_EQ(ui.edgeLeft.hovered, side > 21.0f);
        ui.hover(vec2(100, 100));
        EXPECT_TRUE(ui.point0.hovered);
    }
}

TEST_F(PointEdgeUiTest, handleDragsCallTheirTransformation)
{
    struct Case {
        vec2 at;
        int transform;
    };
    for (const Case& c : {Case{{200, 160}, 0}, Case{{200, 130}, 1}, Case{{150, 160}, 2}}) {
        // Reset each round, so that a drag that calls nothing cannot pass on the previous round's
        // value.
        ui.lastTransform = -1;
        ui.hover(c.at);
        MouseEvent down = left(c.at);
        ui.mouseDown(down);
        EXPECT_TRUE(down.isHandled());
        MouseEvent drag = left(c.at + vec2(5, 5));
        ui.mouseDrag(drag);
        EXPECT_EQ(ui.lastTransform, c.transform);
        ui.mouseUp(drag);
    }
    // A press inside starts a move and leaves the event to the editor.
    ui.hover(vec2(150, 130));
    MouseEvent down = left(vec2(150, 130));
    ui.mouseDown(down);
    EXPECT_FALSE(down.isHandled());
    ui.mouseDrag(down);
    EXPECT_EQ(ui.moves, 1);
    ui.mouseUp(down);
    // The test editor only ever sets this flag, so it is the base that clears it on release.
    EXPECT_FALSE(ui.moving);
}

TEST_F(PointEdgeUiTest, shiftRotationSnapsTo15Degrees)
{
    ui.rotationEnabled = true;
    // Outside the 7 px ring, within 20 px of the lower right corner.
    const vec2 near(212, 172);
    ui.hover(near);
    ASSERT_TRUE(ui.rotationHover);
    EXPECT_EQ(cursorType, 12);
    MouseEvent down = left(near);
    ui.mouseDown(down);
    ASSERT_TRUE(ui.rotating);
    const float step = glm::pi<float>() / 12.0f;
    // None of these points lies at a multiple of 15 degrees around the centre (150, 130); (190,
    // 190), for example, is at about 56.3. A whole number of steps therefore comes from the
    // snapping.
    for (vec2 to : {vec2(230, 140), vec2(190, 190), vec2(120, 200), vec2(60, 80)}) {
        MouseEvent drag = left(to, fw::mods::Shift);
        ui.mouseDrag(drag);
        const float k = ui.angle / step;
        EXPECT_NEAR(k, std::round(k), 1e-4f);
    }
    // Inside the ring no rotation cursor.
    ui.mouseUp(down);
    // Only 4 px from the corner on each axis, about 5.7 px away, so within the ring.
    ui.hover(vec2(204, 164));
    EXPECT_FALSE(ui.rotationHover);
}

TEST_F(PointEdgeUiTest, aHandledPressStillPans)
{
    MouseEvent down(glm::ivec2(50, 50), MouseEvent::Middle, fw::mods::MiddleDown);
    down.setHandled();
    ui.mouseDown(down);
    EXPECT_TRUE(ui.panning);
    EXPECT_EQ(cursorType, 11);
    // The drag names no button; the held middle button shows only in the modifiers. The offset is
    // the pointer's travel, (70 - 50, 40 - 50).
    MouseEvent drag(glm::ivec2(70, 40), MouseEvent::None, fw::mods::MiddleDown);
    ui.mouseDrag(drag);
    EXPECT_EQ(ui.panOffset, vec2(20, -10));
    // Panning ends even while inactive.
    ui.active = false;
    ui.mouseUp(drag);
    EXPECT_FALSE(ui.panning);
    EXPECT_EQ(cursorType, -1);
}

TEST_F(PointEdgeUiTest, computeSizeKeepsTheCentreAndTheAspect)
{
    // The rectangle is 100 x 60 around (150, 130).
    EXPECT_EQ(ui.computeSize(Transform::Corner, vec2(250, 130), false), vec2(200, 1));
    // Doubling the width from 100 to 200 also doubles the height from 60 to 120.
    EXPECT_EQ(ui.computeSize(Transform::Width, vec2(250, 130), true), vec2(200, 120));
    EXPECT_EQ(ui.computeSize(Transform::Height, vec2(150, 160), true), vec2(100, 60));
    // The pointer asks for 200 by 60. With the aspect kept the smaller factor wins, here 1 from
    // the height, so the size stays as it was.
    EXPECT_EQ(ui.computeSize(Transform::Corner, vec2(250, 160), true), vec2(100, 60));
    // At the centre both sides stop at 1, and this minimum takes precedence over the aspect.
    EXPECT_EQ(ui.computeSize(Transform::Corner, vec2(150, 130), true), vec2(1, 1));
}

} // namespace
} // namespace ks
