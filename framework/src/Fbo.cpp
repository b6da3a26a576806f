/*
 * Creates offscreen framebuffers with a colour texture and an optional depth renderbuffer, and
 * reads pixels back into a Surface. Creating or reading puts the caller's framebuffer bindings
 * back, while bindFramebuffer and unbindFramebuffer leave theirs in place. readPixels8u turns a
 * top-down area into GL's bottom-up rows and hands it to readFramebuffer, which reads whatever is
 * bound for reading and flips the result.
 */
#include "fw/Fbo.h"

#include <stdexcept>
#include <string>

namespace ks::fw::gl {

FboRef Fbo::create(int width, int height, const Format& format)
{
    FboRef fbo(new Fbo());
    fbo->color_ = Texture::create(width, height, format.colorTexture);
    GLint prevDraw = 0, prevRead = 0;
    // Draw and read are saved apart because binding GL_FRAMEBUFFER replaces both.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glGenFramebuffers(1, &fbo->id_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo->id_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fbo->color_->getId(), 0);
    if (format.depthBuffer) {
        GLint prevRb = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &prevRb);
        glGenRenderbuffers(1, &fbo->depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, fbo->depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, fbo->getWidth(), fbo->getHeight());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fbo->depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(prevRb));
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Restored before the status is judged, so that a throw also leaves the caller's bindings as
    // they were.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("incomplete framebuffer " + std::to_string(width) + "x" +
                                 std::to_string(height) + ", status " + std::to_string(status));
    return fbo;
}

Fbo::~Fbo()
{
    // Once the context epoch has moved on, these names could match newer objects, so they are left
    // alone.
    if (epoch_ != getContextEpoch())
        return;
    if (id_)
        glDeleteFramebuffers(1, &id_);
    if (depth_)
        glDeleteRenderbuffers(1, &depth_);
}

void Fbo::bindFramebuffer() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, id_);
}

void Fbo::unbindFramebuffer()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Surface Fbo::readPixels8u(const Area& area) const
{
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, id_);
    // With a height of 100, rows 10 to 30 from the top become 70 to 90 from the bottom.
    const Area glArea(area.x1, getHeight() - area.y2, area.x2, getHeight() - area.y1);
    Surface s = readFramebuffer(glArea);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    return s;
}

Surface readFramebuffer(const Area& glArea)
{
    Surface s(std::max(0, glArea.getWidth()), std::max(0, glArea.getHeight()), true);
    if (s.empty())
        return s;
    GLint prevAlign = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &prevAlign);
    // Keeps alignment padding out of the rows: a setting of 8 would stretch 3 RGBA pixels from 12
    // to 16 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(glArea.x1, glArea.y1, s.getWidth(), s.getHeight(), GL_RGBA, GL_UNSIGNED_BYTE, s.getData());
    glPixelStorei(GL_PACK_ALIGNMENT, prevAlign);
    s.flipVertical();
    return s;
}

} // namespace ks::fw::gl
