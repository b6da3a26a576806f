/*
 * Checks ScrollableWindow and its Scrollbar on a page of known size, largely by comparing handle
 * and offset with worked-out numbers. build() sets up the window and one page, after which the bar
 * is already measured. Mouse events go to the window, which passes them to the bar; the bar
 * changes window->scroll, at once or eased over its own update() calls. The window's update() then
 * moves the page and reacts to a changed page size.
 */
#include "UiFixture.h"

#include "ui/ScrollableWindow.h"

#include <cmath>
#include <memory>
#include <vector>

namespace ks {
namespace {

class ScrollableWindowTest : public test::UiFixture {
protected:
    // A pane 300 x `paneHeight` at (10, 20) showing one page of `pageSize`.
    void build(vec2 pageSize, float paneHeight = 400.0f)
    {
        pane = Rectf(10, 20, 310, 20 + paneHeight);
        window = std::make_unique<ScrollableWindow>(pane);
        window->setVerticalScrollOnly();
        page = std::make_shared<Content>(window->contentRect, window->viewRect);
        // Set before addContent(), since tests read the bar's measures straight after build()
        // without an update().
        page->size = pageSize;
        window->addContent(page);
    }

    Scrollbar& bar() { return window->verticalBar; }

    static fw::MouseEvent wheel(int x, int y, float steps, unsigned mods = 0)
    {
        return fw::MouseEvent(ivec2(x, y), fw::MouseEvent::None, mods, steps);
    }

    Rectf pane;
    std::unique_ptr<ScrollableWindow> window;
    std::shared_ptr<Content> page;
};

TEST_F(ScrollableWindowTest, tallPageGetsAVerticalBarWithItsHandleArithmetic)
{
    build(vec2(200, 1000));
    ASSERT_TRUE(bar().needed);
    EXPECT_FALSE(window->horizontalBar.needed);
    // The track is the 400 of the pane less two step buttons of 16. The handle takes the visible
    // share, 368 * 400 / 1000 = 147.2, and the remaining 220.8 is how far it can travel.
    EXPECT_FLOAT_EQ(bar().trackLength, 368.0f);
    EXPECT_FLOAT_EQ(bar().handleLength, 147.2f);
    EXPECT_FLOAT_EQ(bar().handleRange, 220.8f);
    EXPECT_EQ(window->viewRect, Rectf(10, 20, 294, 420));
    EXPECT_EQ(bar().trackRect, Rectf(294, 20, 310, 420));

    // 600 is the largest offset, 1000 - 400, so the handle ends up against the lower step button.
    bar().setOffset(600.0f);
    EXPECT_FLOAT_EQ(bar().handlePos, 220.8f);
    EXPECT_FLOAT_EQ(bar().handleRect.y2, 420.0f - 16.0f);
    // The page follows at the next update.
    window->update();
    EXPECT_FLOAT_EQ(window->contentRect.y1, 20.0f - 600.0f);
    EXPECT_EQ(page->scroll, vec2(0, 600));
}

TEST_F(ScrollableWindowTest, shortPageNeedsNoBarAndResetsTheScroll)
{
    build(vec2(200, 1000));
    bar().setOffset(300.0f);
    window->update();
    page->size = vec2(200, 120);
    window->update();
    EXPECT_FALSE(bar().needed);
    EXPECT_EQ(window->scroll[1], 0.0f);
    EXPECT_EQ(window->viewRect, pane);
}

TEST_F(ScrollableWindowTest, shrinkingThePageWhileAtTheEndMovesToTheNewMaximum)
{
    build(vec2(200, 1000));
    bar().setOffset(600.0f);
    window->update();
    page->size = vec2(200, 700);
    window->update();
    // The old 600 is past the new maximum of 700 - 400 = 300.
    EXPECT_FLOAT_EQ(window->scroll[1], 300.0f);
}

TEST_F(ScrollableWindowTest, smoothScrollEasesAndSnapsOnceUnderOneRemains)
{
    build(vec2(200, 1000));
    bar().scrollTo(100.0f);
    std::vector<float> seen;
    for (int i = 0; i < 20 && bar().scrolling; ++i) {
        bar().update();
        seen.push_back(window->scroll[1]);
    }
    ASSERT_GE(seen.size(), 4u);
    // Each update covers 40% of what is left: 40, then 24 of 60, then 14.4 of 36.
    EXPECT_FLOAT_EQ(seen[0], 40.0f);
    EXPECT_FLOAT_EQ(seen[1], 64.0f);
    EXPECT_FLOAT_EQ(seen[2], 78.4f);
    EXPECT_EQ(seen.back(), 100.0f);
    EXPECT_LT(seen[seen.size() - 2], 100.0f);
    // The frame that snapped was the first with less than 1 to go.
    EXPECT_LT(100.0f - seen[seen.size() - 3], 1.0f / 0.6f);
    // After the ninth update 1.008 remains and after the tenth 0.605; the eleventh snaps, so this
    // entry is the ninth.
    EXPECT_GE(100.0f - seen[seen.size() - 3], 1.0f);
}

TEST_F(ScrollableWindowTest, wheelOverTheViewScrollsVerticallyOnlyWithoutModifiers)
{
    build(vec2(200, 1000));
    struct Case {
        unsigned mods;
        bool scrolls;
    };
    for (Case c : {Case{0, true}, Case{fw::mods::Shift, false}, Case{fw::mods::Ctrl, false},
                   Case{fw::mods::Cmd, false}, Case{fw::mods::Alt, false}}) {
        // This also has to end the smooth scroll that the first case leaves running, or the later
        // cases would still see it.
        bar().setOffset(0.0f);
        auto e = wheel(100, 100, -1.0f, c.mods);
        window->mouseWheel(e);
        EXPECT_EQ(bar().scrolling, c.scrolls) << c.mods;
        if (c.scrolls) {
            EXPECT_EQ(bar().target, 100.0f);
        }
        EXPECT_FALSE(window->horizontalBar.scrolling);
        EXPECT_FALSE(e.isHandled());
    }
}

TEST_F(ScrollableWindowTest, trackClickCentresTheHandleAtOnce)
{
    build(vec2(200, 1000));
    auto press = test::leftPressAt(300, 300);
    window->mouseDown(press);
    // The track starts at 20 + 16 = 36. Taking off half a handle puts its middle under the mouse:
    // 264 - 73.6 = 190.4.
    const float expected = 300.0f - 36.0f - 147.2f * 0.5f;
    EXPECT_FLOAT_EQ(bar().handlePos, expected);
    EXPECT_FLOAT_EQ(window->scroll[1], expected * 600.0f / 220.8f);
    EXPECT_FALSE(bar().dragging);
    EXPECT_FALSE(bar().scrolling);

    // A divider under the mouse keeps the bar out of it.
    cursorType = 1;
    auto blocked = test::leftPressAt(300, 60);
    window->mouseDown(blocked);
    EXPECT_FLOAT_EQ(bar().handlePos, expected);
}

TEST_F(ScrollableWindowTest, dragMovesTheHandleWithinItsRange)
{
    build(vec2(200, 1000));
    // This is 24 below the start of the track, so the press lands on the handle and drags instead
    // of jumping.
    auto press = test::leftPressAt(300, 60);
    window->mouseDown(press);
    ASSERT_TRUE(bar().dragging);
    auto drag = test::leftPressAt(300, 1000);
    window->mouseDrag(drag);
    EXPECT_FLOAT_EQ(bar().handlePos, 220.8f);
    EXPECT_FLOAT_EQ(window->scroll[1], 600.0f);
    auto up = test::releaseAt(300, 1000);
    window->mouseUp(up);
    EXPECT_FALSE(bar().dragging);
}

TEST_F(ScrollableWindowTest, heldStepButtonKeepsStepping)
{
    build(vec2(200, 1000));
    auto press = test::leftPressAt(300, 412);
    window->mouseDown(press);
    for (int i = 0; i < 40; ++i)
        bar().update();
    EXPECT_GT(window->scroll[1], 100.0f);
    auto up = test::releaseAt(300, 412);
    window->mouseUp(up);
    // The release ends the repeating, but the step under way is still eased to its end, a multiple
    // of 100.
    for (int i = 0; i < 40; ++i)
        bar().update();
    const float stopped = window->scroll[1];
    EXPECT_EQ(std::fmod(stopped, 100.0f), 0.0f);
    bar().update();
    EXPECT_EQ(window->scroll[1], stopped);
}

TEST_F(ScrollableWindowTest, shortViewShowsNoHandleAndTinyPaneCollapses)
{
    build(vec2(200, 1000), 40.0f);
    // Two buttons leave 40 - 32 = 8 for the track, too short for a handle, so the bar counts as
    // not needed even though the page overflows.
    EXPECT_FALSE(bar().needed);
    setTarget(ivec2(320, 64));
    const int before = Draw::getQueuedQuads();
    bar().draw();
    EXPECT_EQ(Draw::getQueuedQuads(), before);

    build(vec2(200, 1000), 1.0f);
    EXPECT_TRUE(window->collapsed);
    auto wheelEvent = wheel(100, 20, -1.0f);
    window->mouseWheel(wheelEvent);
    EXPECT_FALSE(bar().scrolling);
}

TEST_F(ScrollableWindowTest, pagesComeBackWhereTheyWereLeft)
{
    build(vec2(200, 1000));
    bar().setOffset(250.0f);
    // update() carries the offset over to page->scroll before another page takes over the bar.
    window->update();
    auto second = std::make_shared<Content>(window->contentRect, window->viewRect);
    second->size = vec2(200, 2000);
    window->addContent(second);
    EXPECT_EQ(window->scroll[1], 0.0f);
    window->setActiveContent(0);
    EXPECT_EQ(window->scroll[1], 250.0f);
}

} // namespace
} // namespace ks
