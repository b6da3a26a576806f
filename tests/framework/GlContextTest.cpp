/*
 * Clears a 4 x 4 texture through a framebuffer object and reads one pixel back, which shows that
 * the test context can draw offscreen.
 */
#include "support/GlContext.h"

#include <epoxy/gl.h>

#include <array>

namespace {

class GlContextTest : public ks::test::GlTest {};

TEST_F(GlContextTest, clearsAnOffscreenFramebufferAndReadsItBack)
{
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 4);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<unsigned char, 4> px{};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(px[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128, hence the tolerance.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    // epoxy gives the version as ten times the major number plus the minor, so 33 means OpenGL
    // 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);
}

} // namespace
