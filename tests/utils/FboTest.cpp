/*
 * Checks framebuffer creation and scoped drawing against a real GL context. Requested sizes pass
 * through a clamp governed by the shared maxTextureSize, which the fixture reads from the driver.
 * The drawing test nests two scopes and compares the GL state before, inside and after them, then
 * reads pixels back to see where each clear landed.
 */
#include "utils/Fbo.h"

#include "support/GlContext.h"

#include <gtest/gtest.h>

using namespace ks;

namespace {

class Fbo : public ks::test::GlTest {
protected:
    void SetUp() override
    {
        // The base class goes first, as a GL query needs a current context. Reading the limit anew
        // for each test also undoes the 100 that the size test leaves behind.
        GlTest::SetUp();
        maxTextureSize = fw::gl::getMaxTextureSize();
    }
};

GLint boundDrawFramebuffer()
{
    return fw::gl::getInteger(GL_DRAW_FRAMEBUFFER_BINDING);
}

glm::ivec4 viewport()
{
    // The query writes four integers from v.x on: x, y, width and height.
    glm::ivec4 v;
    glGetIntegerv(GL_VIEWPORT, &v.x);
    return v;
}

} // namespace

TEST_F(Fbo, sizesAreClampedToWhatTheCardTakes)
{
    ASSERT_GE(maxTextureSize, 1024);
    auto fbo = utils::createFbo({0, 20000});
    // llvmpipe's limit is below 20000, so this is 1 x maxTextureSize.
    EXPECT_EQ(fbo->getSize(), glm::ivec2(1, std::min(20000, maxTextureSize)));

    // Each axis is clamped on its own to 1..100, so the aspect ratio is not kept.
    maxTextureSize = 100;
    EXPECT_EQ(utils::clampToMaxTextureSize({-5, 101}), glm::ivec2(1, 100));
    EXPECT_EQ(utils::clampToMaxTextureSize({40, 60}), glm::ivec2(40, 60));
}

TEST_F(Fbo, textureRepeatsAcrossAndClampsDown)
{
    auto fbo = utils::createFbo({8, 4});
    // Neither expected mode is 0, so a query that writes nothing fails the test.
    GLint wrapS = 0, wrapT = 0;
    glBindTexture(GL_TEXTURE_2D, fbo->getColorTexture()->getId());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
}

TEST_F(Fbo, scopedDrawTargetsTheFramebufferAndRestoresEverything)
{
    auto outer = utils::createFbo({16, 8});
    auto inner = utils::createFbo({4, 2});
    GLint before = boundDrawFramebuffer();
    // Values that match neither framebuffer, so a scope that reset the state to defaults instead
    // of restoring it would be noticed.
    glViewport(1, 2, 30, 40);
    glEnable(GL_SCISSOR_TEST);
    fw::gl::setMatricesWindow(64, 64);
    glm::mat4 projectionBefore = fw::gl::getProjectionMatrix();
    {
        utils::ScopedFboDraw drawOuter(outer);
        EXPECT_EQ(boundDrawFramebuffer(), static_cast<GLint>(outer->getId()));
        EXPECT_EQ(viewport(), glm::ivec4(0, 0, 16, 8));
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        glm::mat4 projectionOuter = fw::gl::getProjectionMatrix();
        {
            utils::ScopedFboDraw drawInner(inner);
            EXPECT_EQ(boundDrawFramebuffer(), static_cast<GLint>(inner->getId()));
            EXPECT_EQ(viewport(), glm::ivec4(0, 0, 4, 2));
            fw::gl::clear(fw::ColorA(0, 1, 0, 1), false);
        }
        EXPECT_EQ(boundDrawFramebuffer(), static_cast<GLint>(outer->getId()));
        EXPECT_EQ(viewport(), glm::ivec4(0, 0, 16, 8));
        EXPECT_EQ(fw::gl::getProjectionMatrix(), projectionOuter);
        // Clearing after the inner scope has ended shows that drawing really returned to the outer
        // framebuffer.
        fw::gl::clear(fw::ColorA(1, 0, 0, 1), false);
    }
    EXPECT_EQ(boundDrawFramebuffer(), before);
    EXPECT_EQ(viewport(), glm::ivec4(1, 2, 30, 40));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(fw::gl::getProjectionMatrix(), projectionBefore);
    glDisable(GL_SCISSOR_TEST);

    // The far corners are read because a leftover scissor box would cut the clear short.
    EXPECT_EQ(inner->readPixels8u().getPixel({3, 1}), (fw::ColorA8u{0, 255, 0, 255}));
    EXPECT_EQ(outer->readPixels8u().getPixel({15, 7}), (fw::ColorA8u{255, 0, 0, 255}));
}
