/*
 * Draws solid rectangles side by side in a 4 x 2 framebuffer and reads the pixels back to show
 * that each took the colour current when it was drawn. Scoped objects put back the framebuffer,
 * viewport and matrices.
 */
#include "fw/Fbo.h"
#include "fw/GlDraw.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

namespace {

using namespace ks;

class GlDrawColorTest : public test::GlTest {};

TEST_F(GlDrawColorTest, plainRectanglesTakeTheCurrentColour)
{
    auto fbo = gl::Fbo::create(4, 2);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());
    gl::ScopedMatrices m;
    gl::setMatricesWindow(4, 2);
    gl::clear(ColorA(0, 0, 0, 1));
    EXPECT_EQ(gl::getCurrentColor(), ColorA::white());
    gl::drawSolidRect(Rectf(0, 0, 1, 2));
    gl::color(Color(1, 0, 0));
    gl::drawSolidRect(Rectf(1, 0, 3, 2));
    {
        gl::ScopedColor blue(ColorA(0, 0, 1, 1));
        gl::drawSolidRect(Rectf(3, 0, 4, 2));
    }
    EXPECT_EQ(gl::getCurrentColor(), ColorA(1, 0, 0, 1));
    // No scoped object covers the red set above, so white, which this test expects at its start,
    // is put back by hand.
    gl::color(ColorA::white());

    const Surface px = fbo->readPixels8u();
    EXPECT_EQ(px.getPixel({0, 1}), (ColorA8u{255, 255, 255, 255}));
    EXPECT_EQ(px.getPixel({1, 0}), (ColorA8u{255, 0, 0, 255}));
    EXPECT_EQ(px.getPixel({2, 1}), (ColorA8u{255, 0, 0, 255}));
    EXPECT_EQ(px.getPixel({3, 0}), (ColorA8u{0, 0, 255, 255}));
}

} // namespace
