/*
 * Checks textures, framebuffers and the scoped GL state by drawing small pictures and reading the
 * pixels back. The common theme is row order: a Surface has its top row first while GL counts rows
 * from the bottom, and both kinds of texture must still look the same when drawn and read. Colours
 * are compared exactly, so the drawing uses flat areas and nearest filtering.
 */
#include "fw/Fbo.h"
#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/Texture.h"

#include "support/GlContext.h"

namespace {

using namespace ks;
using fw::ColorA8u;

class TextureTest : public test::GlTest {
protected:
    // Two rows: red over blue.
    static Surface redOverBlue()
    {
        Surface s(2, 2, true);
        s.setPixel({0, 0}, {255, 0, 0, 255});
        s.setPixel({1, 0}, {255, 0, 0, 255});
        s.setPixel({0, 1}, {0, 0, 255, 255});
        s.setPixel({1, 1}, {0, 0, 255, 255});
        return s;
    }

    // Stretches the texture over 8 x 8 pixels and returns the result. For a 2 x 2 picture each
    // texel covers 4 x 4 pixels, so y = 1 lies in its top row and y = 6 in its bottom row. The
    // pixels are read while the framebuffer is still bound; the scopes then put the caller's state
    // back.
    static Surface drawn(const gl::TextureRef& tex)
    {
        auto fbo = gl::Fbo::create(8, 8);
        gl::ScopedFramebuffer bind(fbo);
        gl::ScopedViewport vp(fbo->getSize());
        gl::ScopedMatrices m;
        gl::setMatricesWindow(fbo->getSize());
        gl::clear(ColorA(0, 0, 0, 1));
        gl::draw(tex, Rectf(0, 0, 8, 8));
        return fbo->readPixels8u();
    }
};

TEST_F(TextureTest, ordinaryAndTopDownTexturesDrawUpright)
{
    for (bool topDown : {false, true}) {
        auto tex = gl::Texture::create(redOverBlue(),
                                       gl::Texture::Format().topDown(topDown).minFilt(GL_NEAREST).magFilt(GL_NEAREST));
        EXPECT_EQ(tex->isTopDown(), topDown);
        const Surface out = drawn(tex);
        EXPECT_EQ(out.getPixel({3, 1}), (ColorA8u{255, 0, 0, 255})) << "topDown " << topDown;
        EXPECT_EQ(out.getPixel({3, 6}), (ColorA8u{0, 0, 255, 255})) << "topDown " << topDown;
        // Reading back gives the picture as it was made, top row first.
        EXPECT_EQ(tex->readSurface(), redOverBlue()) << "topDown " << topDown;
    }
}

TEST_F(TextureTest, areaTexCoordsFollowTheTopDownFlag)
{
    // In a 100 x 50 texture, x 10 to 30 gives 0.1 to 0.3, and y 5 to 25 gives 0.1 to 0.5 from the
    // top. Without the top-down flag, v runs from the bottom, so the same rows become 1 - 0.1 =
    // 0.9 and 1 - 0.5 = 0.5, and y1 is greater than y2.
    struct Case {
        bool topDown;
        Area area;
        Rectf expected;
    } cases[] = {
        {false, Area(10, 5, 30, 25), Rectf(0.1f, 0.9f, 0.3f, 0.5f)},
        {true, Area(10, 5, 30, 25), Rectf(0.1f, 0.1f, 0.3f, 0.5f)},
        {false, Area(0, 0, 100, 50), Rectf(0, 1, 1, 0)},
        {true, Area(0, 0, 100, 50), Rectf(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        auto tex = gl::Texture::create(100, 50, gl::Texture::Format().topDown(c.topDown));
        const Rectf uv = tex->getAreaTexCoords(c.area);
        EXPECT_FLOAT_EQ(uv.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(uv.y1, c.expected.y1);
        EXPECT_FLOAT_EQ(uv.x2, c.expected.x2);
        EXPECT_FLOAT_EQ(uv.y2, c.expected.y2);
    }
}

TEST_F(TextureTest, updateReplacesThePictureAndMayResize)
{
    auto tex = gl::Texture::create(redOverBlue());
    // The first update changes the size from 2 x 2 to 3 x 1; the second, with blue, keeps it. Both
    // paths must replace the pixels.
    Surface green(3, 1, false);
    green.fill({0, 255, 0, 255});
    tex->update(green);
    EXPECT_EQ(tex->getSize(), ivec2(3, 1));
    EXPECT_EQ(tex->readSurface().getPixel({2, 0}), (ColorA8u{0, 255, 0, 255}));
    Surface blue(3, 1, false);
    blue.fill({0, 0, 255, 255});
    tex->update(blue);
    EXPECT_EQ(tex->readSurface().getPixel({0, 0}), (ColorA8u{0, 0, 255, 255}));
}

TEST_F(TextureTest, fboReadsBackAnAreaFromTheTop)
{
    auto fbo = gl::Fbo::create(10, 6);
    EXPECT_EQ(fbo->getColorTexture()->getSize(), ivec2(10, 6));
    {
        gl::ScopedFramebuffer bind(fbo);
        gl::ScopedViewport vp(fbo->getSize());
        gl::clear(ColorA(0, 0, 0, 1));
        // GL rows count from the bottom: the top two rows of the picture are GL rows 4 and 5.
        gl::ScopedScissor sc(0, 4, 10, 2);
        // A clear obeys the scissor, so only the top two rows turn yellow and the rest stays
        // black.
        gl::clear(ColorA(1, 1, 0, 1));
    }
    // Columns 2 to 4 and rows 0 to 2, counted from the top: two yellow rows, then a black one.
    // Rows counted from the bottom would all be black.
    const Surface top = fbo->readPixels8u(Area(2, 0, 5, 3));
    ASSERT_EQ(top.getSize(), ivec2(3, 3));
    EXPECT_EQ(top.getPixel({0, 0}), (ColorA8u{255, 255, 0, 255}));
    EXPECT_EQ(top.getPixel({0, 1}), (ColorA8u{255, 255, 0, 255}));
    EXPECT_EQ(top.getPixel({0, 2}), (ColorA8u{0, 0, 0, 255}));
}

TEST_F(TextureTest, scopedStateIsRestored)
{
    GLint vp[4];
    // The starting state is the opposite of what the scopes set, so a scope that failed to restore
    // its value would show.
    glViewport(1, 2, 3, 4);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    auto fbo = gl::Fbo::create(4, 4);
    {
        gl::ScopedFramebuffer f(fbo);
        gl::ScopedViewport v(0, 0, 4, 4);
        gl::ScopedBlendKeepAlpha b;
        gl::ScopedDepth d(false);
        gl::ScopedScissor s(0, 0, 1, 1);
        EXPECT_EQ(gl::getInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(fbo->getId()));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        // A destination factor of one keeps the alpha already in the framebuffer instead of
        // scaling it down.
        EXPECT_EQ(gl::getInteger(GL_BLEND_DST_ALPHA), GL_ONE);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 3);
    EXPECT_EQ(gl::getInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Back to GL's default, since this test itself turned depth testing on.
    glDisable(GL_DEPTH_TEST);
    EXPECT_GE(gl::getMaxTextureSize(), 1024);
    EXPECT_GE(gl::getMaxTextureImageUnits(), 16);
}

} // namespace
