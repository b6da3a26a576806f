/*
 * Drives the cursor the way a running application would and checks which picture it shows, when
 * the system arrow is switched, and how the tooltip waits, fades and is placed. Each test starts a
 * small window, feeds it synthetic mouse events, moves a fake clock by hand and calls update()
 * once per simulated frame. Time decides only when the tooltip's wait is over; the fades advance
 * per update. State is read back through the getters, the two callback counters, the log and the
 * vertices queued for drawing.
 */
#include "app/Cursor.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "fw/App.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace ks {
namespace {

// A 400 x 300 window with the renderer, a hand-moved clock and counted system-cursor switches.
class CursorApp : public fw::App {
public:
    void setup() override
    {
        Draw::init();
        ViewStack::setContentScale(1.0f);
    }
    void cleanup() override { Draw::release(); }
};

class CursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 0 keeps a driver already set in the environment. SDL reads the variable when its
        // video starts, so this has to come before startUp.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        app.setClock(clock.fn());
        ASSERT_TRUE(app.startUp("CursorTest", {"CursorTest"}, [](fw::AppSettings* s) { s->setWindowSize({400, 300}); }));
        cursor = Cursor::get();
        // The callbacks only count, so a test sees how often the system arrow was switched.
        cursor->setup([this] { ++shows; }, [this] { ++hides; });
        // The window's centre, which also lies inside the 150-250 by 100-200 rectangle that most
        // tooltip tests use.
        moveMouse(200, 150);
        cursor->update();
    }
    void TearDown() override { app.shutDown(); }

    void moveMouse(int x, int y)
    {
        // Handlers have run when this returns, but update() has not, so a state change seen right
        // after a move comes from the event itself.
        test::sendMouseMove(x, y);
        app.processEvents();
    }
    // Frames until the tooltip leaves `state`; -1 when it takes more than 20.
    int framesWhile(Cursor::TooltipState state)
    {
        // The update that changes the state is counted too, so the smallest result is 1. The clock
        // stands still meanwhile.
        for (int n = 1; n <= 20; ++n) {
            cursor->update();
            if (cursor->getTooltipState() != state)
                return n;
        }
        return -1;
    }

    // Declared before the clock and the counters, so it is destroyed after them; TearDown shuts it
    // down while they still exist.
    CursorApp app;
    test::FakeClock clock{10.0};
    Cursor* cursor = nullptr;
    int shows = 0;
    int hides = 0;
};

TEST_F(CursorTest, systemArrowIsHiddenOnceForCustomPicturesAndShownWhenTheyEnd)
{
    Cursor::setType(3);
    cursor->update();
    Cursor::setType(0);
    cursor->update();
    // Going from one custom picture to another hides nothing again.
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(shows, 0);
    Cursor::setType(-1);
    cursor->update();
    EXPECT_EQ(shows, 1);
    // A type without a picture behaves like the arrow.
    Cursor::setType(13);
    cursor->update();
    // Shows and hides need not pair: the arrow was already visible, yet the change from -1 to 13
    // calls show again.
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(hides, 1);

    // Leaving the window (its right edge is outside) gives the arrow back.
    Cursor::setType(1);
    cursor->update();
    EXPECT_EQ(hides, 2);
    moveMouse(400, 100);
    cursor->update();
    EXPECT_EQ(Cursor::type, -1);
    EXPECT_EQ(shows, 3);
}

TEST_F(CursorTest, resetShowsTheArrowOnlyWhenACustomPictureWasApplied)
{
    test::LogCapture log;
    Cursor::setType(2);
    Cursor::setAngle(0.5f);
    // No update ran since setType, so the picture was never applied and there is no arrow to bring
    // back.
    Cursor::reset();
    EXPECT_EQ(Cursor::type, -1);
    EXPECT_EQ(cursor->getAngle(), 0.0f);
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(log.text().find("SHOW CURSOR"), std::string::npos);

    Cursor::setType(2);
    cursor->update();
    Cursor::reset();
    EXPECT_EQ(shows, 1);
    EXPECT_NE(log.text().find("SHOW CURSOR"), std::string::npos);
}

TEST_F(CursorTest, tooltipWaitsThenFadesInOverFiveFramesAndOutOverSix)
{
    const Rectf hover(150, 100, 250, 200);
    Cursor::setTooltip("Hint", hover);
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipWaiting);
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.1);
        Cursor::setTooltip("Hint", hover); // every frame, as widgets do: the wait goes on
        cursor->update();
    }
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipWaiting) << "0.3 s is not more than 0.3 s";
    clock.advance(0.01);
    // At 0.31 s one update both ends the wait and takes the first fade step of 0.2; four more
    // reach 1.0.
    EXPECT_EQ(framesWhile(Cursor::TooltipWaiting), 1);
    EXPECT_FLOAT_EQ(cursor->getTooltipAlpha(), 0.2f);
    EXPECT_EQ(framesWhile(Cursor::TooltipFadingIn), 4) << "fully in at the fifth frame";
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipShown);
    EXPECT_EQ(cursor->getTooltipAlpha(), 1.0f);

    moveMouse(250, 200); // the border is still inside
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipShown);
    moveMouse(251, 200);
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipFadingOut);
    EXPECT_EQ(framesWhile(Cursor::TooltipFadingOut), 6);
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipOff);
    EXPECT_TRUE(cursor->getTooltipText().empty());
    EXPECT_EQ(cursor->getTooltipAlpha(), 0.0f);
}

TEST_F(CursorTest, newRectangleRestartsAndDragOrLeavingCancels)
{
    Cursor::setTooltip("Hint", Rectf(150, 100, 250, 200));
    clock.advance(0.5);
    cursor->update();
    cursor->update();
    EXPECT_GT(cursor->getTooltipAlpha(), 0.0f);
    // Only the bottom edge differs, by one point, and the text is the same; that is enough to
    // start over.
    Cursor::setTooltip("Hint", Rectf(150, 100, 250, 201));
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipWaiting);
    EXPECT_EQ(cursor->getTooltipAlpha(), 0.0f);

    // A drag fades out wherever the mouse is.
    test::sendMouseDown(200, 150);
    // Still inside the rectangle, so the fade-out can only come from the drag, here even during
    // the wait.
    test::sendMouseMove(201, 151);
    app.processEvents();
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipFadingOut);
    // Releases the button so that the next move is not a drag.
    test::sendMouseUp(201, 151);
    app.processEvents();

    // Leaving the rectangle during the wait: the tooltip never shows.
    Cursor::setTooltip("Other", Rectf(150, 100, 250, 200));
    moveMouse(10, 10);
    clock.advance(1.0);
    cursor->update();
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipOff);
}

TEST_F(CursorTest, widgetsReachTheCursorThroughItsPlainValues)
{
    // Requests wait for the cursor's next update; the last one of the frame wins.
    requestTooltip("First", Rectf(0, 0, 10, 10));
    requestTooltip("Hint", Rectf(150, 100, 250, 200));
    EXPECT_EQ(cursor->getTooltipText(), "");
    cursor->update();
    EXPECT_FALSE(tooltipRequest.pending);
    EXPECT_EQ(cursor->getTooltipText(), "Hint");
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipWaiting);

    // The same request on every move keeps the wait going, as a direct call does.
    clock.advance(0.2);
    // If this repeat restarted the wait, only 0.2 s would have passed at the last update instead
    // of 0.4 s, and the tooltip would still be waiting.
    requestTooltip("Hint", Rectf(150, 100, 250, 200));
    cursor->update();
    clock.advance(0.2);
    cursor->update();
    EXPECT_EQ(cursor->getTooltipState(), Cursor::TooltipFadingIn);

    // A direct call is newer than a request still waiting.
    requestTooltip("Stale", Rectf(0, 0, 10, 10));
    Cursor::setTooltip("Now", Rectf(150, 100, 250, 200));
    cursor->update();
    EXPECT_EQ(cursor->getTooltipText(), "Now");

    // Both names read and write one value, checked in each direction.
    cursorType = 3;
    EXPECT_EQ(Cursor::type, 3);
    Cursor::setType(-1);
    EXPECT_EQ(cursorType, -1);
}

TEST_F(CursorTest, tooltipSitsBelowTheMouseAndMovesAboveItNearTheBottom)
{
    const vec2 text = Draw::textSize("Hint", 13.0f);
    ASSERT_GT(text.x, 0.0f);

    moveMouse(100, 100);
    Cursor::setTooltipAtMouse("Hint");
    clock.advance(0.4);
    cursor->update();
    Rectf box = cursor->getTooltipBox();
    EXPECT_FLOAT_EQ(box.x1, 100.0f);
    EXPECT_FLOAT_EQ(box.y1, 120.0f);
    EXPECT_FLOAT_EQ(box.getWidth(), text.x + 10.0f);
    EXPECT_FLOAT_EQ(box.getHeight(), text.y + 6.0f);

    // Below the mouse the box would start at 290 + 20 = 310, past the window's height of 300, so
    // it goes above. Starting at 395 it would also pass the right edge, so it is shifted left.
    moveMouse(395, 290);
    Cursor::setTooltipAtMouse("Hint");
    clock.advance(0.4);
    cursor->update();
    box = cursor->getTooltipBox();
    EXPECT_FLOAT_EQ(box.y2, 280.0f) << "ends 10 points above the mouse";
    EXPECT_FLOAT_EQ(box.x2, 400.0f) << "ends at the window's right edge";
    EXPECT_FLOAT_EQ(box.getHeight(), text.y + 6.0f);
}

TEST_F(CursorTest, picturesAreDrawnInTheirRectanglesAndTurnAboutTheirCentre)
{
    ASSERT_EQ(Cursor::images.size(), 13u);
    EXPECT_EQ(Cursor::images.at(4).texture->getSize(), ivec2(32, 20));
    EXPECT_EQ(Cursor::images.at(1).texture->getSize(), ivec2(13, 19));

    // The first flush empties the queue so that only the cursor's four vertices are read. The
    // count is a non-fatal check because a fatal one cannot be used in a function that returns a
    // value; callers assert the size before indexing.
    auto drawnCorners = [&] {
        Draw::flush();
        cursor->draw();
        auto v = Draw::getQueuedVertices();
        EXPECT_EQ(v.size(), 4u);
        std::vector<vec2> corners;
        for (const auto& vertex : v)
            corners.emplace_back(vertex.position[0], vertex.position[1]);
        Draw::flush();
        return corners;
    };
    moveMouse(100, 100);
    // No update is needed: draw() uses the type as it stands.
    Cursor::setType(6);
    std::vector<vec2> c = drawnCorners();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], vec2(100, 100));
    EXPECT_EQ(c[3], vec2(119, 115));

    // The rotation picture is centred on the mouse, so it turns about the mouse position.
    Cursor::setType(12);
    Cursor::setAngle(0.7f);
    c = drawnCorners();
    ASSERT_EQ(c.size(), 4u);
    vec2 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    EXPECT_NEAR(centre.x, 100.0f, 1e-3);
    EXPECT_NEAR(centre.y, 100.0f, 1e-3);
    // The corner lies 11 points left of and above the centre, at distance 11 * sqrt(2), about
    // 15.56, and angle 1.25 pi before turning. Adding 0.7 gives about 4.627, whose cosine is about
    // -0.085, so x is near 98.67.
    EXPECT_NEAR(c[0].x, 100.0f + 11.0f * std::sqrt(2.0f) * std::cos(0.7f + 3.14159265f * 1.25f), 1e-3);

    // Writing the type directly keeps the angle; setType clears it.
    Cursor::type = 11;
    EXPECT_EQ(cursor->getAngle(), 0.7f);
    Cursor::setType(11);
    EXPECT_EQ(cursor->getAngle(), 0.0f);
}

} // namespace
} // namespace ks
