/*
 * Checks that a window draws its page into a buffer once and then shows that image until something
 * on the page changes. update() and pollRender() find changes, and draw() renders the page again
 * if needed. The tests count buffer bindings, redraw callbacks and quads to tell a fresh render
 * from a reused image. During a live resize the buffer is bypassed, and the end of the resize
 * decides whether a new one is needed. The last test compares the cached image with direct drawing
 * at two content scales.
 */
#include "UiFixture.h"

#include "core/Callbacks.h"
#include "ui/Button.h"
#include "ui/SimpleRect.h"
#include "ui/SimpleText.h"
#include "ui/Window.h"

#include <memory>

namespace ks {
namespace {

class WindowTest : public test::UiFixture {
protected:
    void TearDown() override
    {
        // The list is process-wide, and a test's handler refers to a local counter. Left in place,
        // it would write to a variable that is gone when a later window redraws.
        onWindowRedrawn.clear();
        // Pops one view for each one useScreen pushed, before the base fixture takes down the
        // drawing state.
        while (extraViews-- > 0)
            ViewStack::pop();
        UiFixture::TearDown();
    }

    // A page with a button, a text and two rectangles, one reaching past the window's right edge.
    std::shared_ptr<Content> makePage(Window& window)
    {
        auto page = std::make_shared<Content>(window.contentRect, window.viewRect);
        page->background = ColorA(0.1f, 0.2f, 0.3f, 1.0f);
        // Kept in the fixture so that a test can change its colour later and so make the page need
        // a redraw.
        button = std::make_shared<Button>(page->contentRect, page->viewRect, [] {}, vec2(4, 4),
                                          Button::Format().setText("Play").setSize(vec2(50, 18)));
        page->components.push_back(button);
        page->components.push_back(std::make_shared<SimpleText>(page->contentRect, page->viewRect, vec2(4, 30),
                                                                 std::string("Tracks 12"), SimpleText::Format()));
        SimpleRect::Format red;
        red.size = vec2(30, 9);
        red.color = ColorA(0.9f, 0.1f, 0.1f, 1.0f);
        page->components.push_back(std::make_shared<SimpleRect>(page->contentRect, page->viewRect, vec2(60, 3), red));
        SimpleRect::Format wide = red;
        // In a page 100 wide this starts at 100 - 200 + 150 = 50 and runs on to 250, so half of
        // the visible width is covered and the rest has to be cut off.
        wide.size = vec2(200, 6);
        wide.align = 1;
        page->components.push_back(
            std::make_shared<SimpleRect>(page->contentRect, page->viewRect, vec2(-150, 50), wide));
        return page;
    }

    // A screen of 128 x 96 points at content scale `scale`.
    void useScreen(float scale)
    {
        ViewStack::setContentScale(scale);
        // Text has to be rasterised again for the new scale instead of reusing glyphs made for the
        // old one.
        Draw::clearFontCache();
        setTarget(ivec2(static_cast<int>(128 * scale), static_cast<int>(96 * scale)));
        if (scale != 1.0f) {
            ViewStack::push(vec2(128, 96), vec2(0.0f));
            ++extraViews;
        }
    }

    std::shared_ptr<Button> button;
    int extraViews = 0;
};

TEST_F(WindowTest, unchangedPagesCostOneTexturedQuadAndNoRender)
{
    int redraws = 0;
    onWindowRedrawn.add([&] { ++redraws; });
    Rectf rect(8, 8, 108, 72);
    SimpleWindow window(rect);
    window.addContent(makePage(window));
    EXPECT_EQ(window.activeContent, window.contents.get(0));

    window.update();
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 1);
    EXPECT_EQ(redraws, 1);
    const gl::TextureRef cached = window.fboTexture;
    ASSERT_TRUE(cached);

    for (int frame = 0; frame < 3; ++frame) {
        window.update();
        // The statistics add up over calls, so they are reset to count this draw alone.
        Draw::resetStats();
        window.draw();
        EXPECT_EQ(Draw::getStats().quads, 1);
    }
    EXPECT_EQ(window.getFboBindCount(), 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(window.fboTexture, cached);

    // One changed widget is enough to render the page into the buffer again, exactly once.
    button->setTextColor(ColorA(1, 0, 0, 1));
    window.update();
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 2);
    EXPECT_EQ(redraws, 2);

    // An index past the end keeps the page and forgets the active one.
    window.setActiveContent(5);
    EXPECT_EQ(window.activeContent, nullptr);
    EXPECT_TRUE(window.contents.get(0)->active);
}

TEST_F(WindowTest, aChangeFoundBeforeTheDrawIsKeptForIt)
{
    Rectf rect(8, 8, 108, 72);
    SimpleWindow window(rect);
    window.addContent(makePage(window));
    window.update();
    EXPECT_TRUE(window.pollRender());
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 1);

    window.update();
    EXPECT_FALSE(window.pollRender());
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 1);

    // The question clears the widgets' flags; the answer waits for the draw.
    button->setTextColor(ColorA(1, 0, 0, 1));
    window.update();
    EXPECT_TRUE(window.pollRender());
    // Asked twice on purpose: the first question used up the button's own flag, so the window has
    // to remember the answer itself.
    EXPECT_TRUE(window.pollRender());
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 2);
    EXPECT_FALSE(window.pollRender());
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 2);

    // A window drawn without the question renders its changes as before.
    button->setTextColor(ColorA(0, 1, 0, 1));
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 3);

    // A live resize draws the pages straight in every frame.
    window.beginLiveResize();
    // Nothing has changed since the last draw, yet the answer is yes.
    EXPECT_TRUE(window.pollRender());
}

TEST_F(WindowTest, theBufferIsMadeAgainOnlyWhenItsPixelSizeChanges)
{
    ViewStack::setContentScale(2.0f);
    Rectf rect(0, 0, 100, 50);
    SimpleWindow window(rect);
    ASSERT_EQ(window.fbo->getSize(), ivec2(200, 100));
    // Holding this reference keeps the first buffer alive, so a new one cannot get the same
    // address and pass for it.
    const gl::FboRef first = window.fbo;

    rect = Rectf(0.5f, 0, 100.5f, 50); // pixels 1..201: still 200 wide
    window.resize();
    EXPECT_EQ(window.fbo, first);

    // At scale 2 the edges fall on 0.5 and 200.5 and are rounded outwards, which makes the buffer
    // one pixel wider.
    rect = Rectf(0.25f, 0, 100.25f, 50); // pixels 0..201
    window.resize();
    EXPECT_NE(window.fbo, first);
    EXPECT_EQ(window.fbo->getSize(), ivec2(201, 100));

    // An empty rectangle keeps the buffer there is.
    const gl::FboRef second = window.fbo;
    rect = Rectf(10, 10, 10, 40);
    window.resize();
    EXPECT_EQ(window.fbo, second);
}

TEST_F(WindowTest, liveResizeDrawsStraightAndItsEndMakesOneBuffer)
{
    Rectf rect(0, 0, 100, 50);
    SimpleWindow window(rect);
    window.addContent(makePage(window));
    window.update();
    window.draw();
    ASSERT_EQ(window.getFboBindCount(), 1);
    const gl::FboRef first = window.fbo;

    window.endLiveResize(); // without a beginning: nothing
    EXPECT_EQ(window.fbo, first);

    window.beginLiveResize();
    // The window refers to this variable; resize() picks up the new values, but the buffer stays
    // as it was until the live resize ends.
    rect = Rectf(0, 0, 120, 60);
    window.resize();
    EXPECT_EQ(window.fbo, first);
    window.update();
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 1) << "pages are drawn to the screen during a live resize";

    window.endLiveResize();
    const gl::FboRef second = window.fbo;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getSize(), ivec2(120, 60));
    // The resize is already over, so a second end must not make another buffer.
    window.endLiveResize();
    EXPECT_EQ(window.fbo, second);
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 2);

    // The same pixel size keeps the buffer, and the end still re-renders once.
    window.beginLiveResize();
    window.endLiveResize();
    EXPECT_EQ(window.fbo, second);
    window.draw();
    window.draw();
    EXPECT_EQ(window.getFboBindCount(), 3);
}

// WithParamInterface only adds the scale; TestWithParam would bring in a second test base class
// besides the one of WindowTest.
class WindowScaleTest : public WindowTest, public ::testing::WithParamInterface<float> {};

TEST_P(WindowScaleTest, theCachedImageEqualsADirectDrawPixelForPixel)
{
    const float scale = GetParam();
    useScreen(scale);
    Rectf rect(8, 8, 108, 72);
    SimpleWindow window(rect);
    window.addContent(makePage(window));
    window.update();
    window.draw();
    const Surface cached = render();
    ASSERT_EQ(window.getFboBindCount(), 1);

    // Without clearing, the cached image would still be on the target and could hide whatever the
    // direct draw leaves out.
    Draw::clear(Color(0, 0, 0));
    // Used here as the way to have the page drawn straight to the target; the unchanged bind count
    // below confirms it.
    window.beginLiveResize();
    window.draw();
    const Surface direct = render();
    EXPECT_EQ(window.getFboBindCount(), 1);

    const Rectf pixels = Draw::pixelBounds(rect);
    int differing = 0;
    int painted = 0;
    for (int y = static_cast<int>(pixels.y1); y < static_cast<int>(pixels.y2); ++y)
        for (int x = static_cast<int>(pixels.x1); x < static_cast<int>(pixels.x2); ++x) {
            const ColorA8u a = cached.getPixel({x, y});
            differing += !(a == direct.getPixel({x, y}));
            // Counts clearly red pixels, because two blank images would be equal as well. The
            // rectangles' red of 0.9 and green of 0.1 come to about 230 and 26.
            painted += a.r > 200 && a.g < 60;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 0);
    // The wide rectangle is cut at the window's edge in both (the scissor box has one pixel more).
    const int row = static_cast<int>((rect.y1 + 50 + 3) * scale);
    // The row runs through the middle of the wide rectangle, which is 6 high at offset 50. Two
    // pixels past the edge clears the extra scissor pixel.
    const int beyond = static_cast<int>(pixels.x2) + 2;
    EXPECT_EQ(cached.getPixel({beyond, row}), ColorA8u({0, 0, 0, 255}));
    EXPECT_EQ(direct.getPixel({beyond, row}), ColorA8u({0, 0, 0, 255}));
    // The last pixel inside is red, so the black beyond comes from the cut and not from a
    // rectangle that ends early.
    EXPECT_GT(direct.getPixel({static_cast<int>(pixels.x2) - 1, row}).r, 200);
}

INSTANTIATE_TEST_SUITE_P(ContentScales, WindowScaleTest, ::testing::Values(1.0f, 2.0f));

} // namespace
} // namespace ks
