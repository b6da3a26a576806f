/*
 * Checks the stack of render targets that Draw works on: how an origin and a size become a
 * projection, when changing the target flushes pending quads, and how the content scale steers
 * pixel alignment and the font cache. Batches already queued belong to the target that was
 * current, which is why the flush tests count draw calls around push and pop.
 */
#include "DrawFixture.h"

namespace {

using namespace ks;

class ViewStackTest : public test::DrawFixture {};

TEST_F(ViewStackTest, originBecomesTheTargetsTopLeft)
{
    // The target shows x from 100 to 900 and y from 50 to 650, so the rectangle at (899, 649)
    // lands on the last pixel, (799, 599).
    setTarget(ivec2(800, 600), vec2(100, 50));
    Draw::rect(Rectf(100, 50, 101, 51), ColorA(1, 0, 0, 1));
    Draw::rect(Rectf(899, 649, 900, 650), ColorA(0, 1, 0, 1));
    const Surface px = render();
    EXPECT_EQ(px.getPixel({0, 0}), (ColorA8u{255, 0, 0, 255}));
    EXPECT_EQ(px.getPixel({1, 1}), (ColorA8u{0, 0, 0, 255}));
    EXPECT_EQ(px.getPixel({799, 599}), (ColorA8u{0, 255, 0, 255}));
}

TEST_F(ViewStackTest, pushFlushesOnlyForAnotherTargetAndPopAlways)
{
    const std::size_t depth = ViewStack::getDepth();
    struct Case {
        vec2 size, origin;
        bool flushes;
    } cases[] = {
        {vec2(64, 64), vec2(0, 0), false},
        {vec2(64, 32), vec2(0, 0), true},
        {vec2(64, 64), vec2(1, 0), true},
    };
    for (const Case& c : cases) {
        // Starts each case with nothing pending and the counters at zero, so that the one
        // rectangle below accounts for any draw call.
        Draw::flush();
        Draw::resetStats();
        Draw::rect(Rectf(0, 0, 1, 1), ColorA(1, 1, 1, 1));
        ViewStack::push(c.size, c.origin);
        EXPECT_EQ(Draw::getStats().drawCalls, c.flushes ? 1 : 0) << c.size.y << " " << c.origin.x;
        EXPECT_EQ(ViewStack::getSize(), c.size);
        // Gives pop() something to flush. When push did not flush, this joins the first rectangle
        // and both go out in one call, hence the count relative to `before`.
        Draw::rect(Rectf(0, 0, 1, 1), ColorA(1, 1, 1, 1));
        const int before = Draw::getStats().drawCalls;
        ViewStack::pop();
        EXPECT_EQ(Draw::getStats().drawCalls, before + 1);
        EXPECT_EQ(ViewStack::getDepth(), depth);
    }
    // Popping a target equal to the one below flushes as well, and so does pushing it when an
    // effect quad alone is pending.
    DrawRealtime::resetStats();
    // Only DrawRealtime has a quad pending here, Draw's queue being empty after the last pop, so
    // push has to look at both.
    DrawRealtime::draw(test::solidTexture({255, 255, 255, 255}), Rectf(0, 0, 4, 4), false, true, 1, 1, 0, 1, 0, 0, 0,
                       0, 0);
    ViewStack::push(vec2(10, 10), vec2(0, 0));
    EXPECT_EQ(DrawRealtime::getStats().drawCalls, 1);
    ViewStack::pop();
}

TEST_F(ViewStackTest, projectionIsYDownOrthographic)
{
    ViewStack::push(vec2(200, 100), vec2(0, 0));
    const mat4 m = ViewStack::getMatrix();
    // Indices are column first. x maps as x * 2 / 200 - 1 and y as 1 - y * 2 / 100, so y = 0 is
    // the top at +1 and y = 100 the bottom at -1.
    EXPECT_FLOAT_EQ(m[0][0], 2.0f / 200);
    EXPECT_FLOAT_EQ(m[1][1], -2.0f / 100);
    EXPECT_FLOAT_EQ(m[2][2], -1.0f);
    EXPECT_FLOAT_EQ(m[3][0], -1.0f);
    EXPECT_FLOAT_EQ(m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(m[3][3], 1.0f);
    ViewStack::pop();
}

TEST_F(ViewStackTest, pixelAlignmentAtContentScaleTwoAndOne)
{
    ViewStack::setContentScale(2.0f);
    EXPECT_FLOAT_EQ(ViewStack::getInvContentScale(), 0.5f);
    // Points are floored in device pixels: 10.3 is 20.6, goes to 20 and comes back as 10.0; 7.74
    // is 15.48, goes to 15 and comes back as 7.5.
    EXPECT_EQ(Draw::pixelAlign(vec2(10.3f, 7.74f)), vec2(10.0f, 7.5f));
    // Single values are rounded instead, with halves going away from zero: 1.25 is 2.5 and becomes
    // 3, or 1.5 points, and -0.25 is -0.5 and becomes -1, or -0.5 points.
    struct Scalar {
        float in, out;
    } scalars[] = {{10.3f, 10.5f}, {-0.25f, -0.5f}, {0.2f, 0.0f}, {1.25f, 1.5f}};
    for (const Scalar& s : scalars)
        EXPECT_FLOAT_EQ(Draw::pixelAlign(s.in), s.out) << s.in;
    // The result matches rounding the corner and the size separately. The left edge 0.6 becomes 1
    // and the width 20.6 becomes 21, so the right edge is 22 device pixels, or 11.0. pixelBounds
    // instead floors the near edges and rounds the far ones up, and stays in device pixels.
    EXPECT_EQ(Draw::pixelAlign(Rectf(0.3f, 0.3f, 10.6f, 5.2f)), Rectf(0.5f, 0.5f, 11.0f, 5.5f));
    EXPECT_EQ(Draw::pixelBounds(Rectf(0.3f, 0.3f, 10.6f, 5.2f)), Rectf(0, 0, 22, 11));

    ViewStack::setContentScale(1.0f);
    // A true floor, not a cut towards zero: -0.2 goes to -1.
    EXPECT_EQ(Draw::pixelAlign(vec2(10.7f, -0.2f)), vec2(10.0f, -1.0f));
    EXPECT_FLOAT_EQ(Draw::pixelAlign(10.5f), 11.0f);
    EXPECT_EQ(Draw::pixelAlign(Rectf(0.4f, 0.6f, 10.6f, 5.2f)), Rectf(0, 1, 10, 6));
    EXPECT_EQ(Draw::pixelBounds(Rectf(0.4f, 0.6f, 10.6f, 5.2f)), Rectf(0, 0, 11, 6));
}

TEST_F(ViewStackTest, contentScaleChangeClearsTheFontCacheEvenWhenEqual)
{
    Draw::getFont(0, 13);
    ASSERT_GE(Draw::getFontCacheSize(), 1u);
    float windowScale = 1.0f;
    ViewStack::setWindowContentScaleSource([&] { return windowScale; });
    ViewStack::onContentScaleChanged();
    EXPECT_EQ(Draw::getFontCacheSize(), 0u);
    windowScale = 2.0f;
    Draw::getFont(0, 13);
    ViewStack::onContentScaleChanged();
    EXPECT_EQ(ViewStack::getContentScale(), 2.0f);
    EXPECT_EQ(Draw::getFontCacheSize(), 0u);
    // The source captures the local windowScale by reference, so it has to be removed before the
    // test returns.
    ViewStack::setWindowContentScaleSource(nullptr);
}

} // namespace
