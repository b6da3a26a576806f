/*
 * Creates framebuffers with sides held within the texture limit, and redirects drawing into one
 * for the life of a scope object.
 */
#include "utils/Fbo.h"

#include <algorithm>

namespace ks {

int maxTextureSize = 8192;

} // namespace ks

namespace ks::utils {

glm::ivec2 clampToMaxTextureSize(const glm::ivec2& size)
{
    // std::clamp needs an upper bound no lower than its lower one, so the limit is held at 1 or
    // more.
    int limit = std::max(1, maxTextureSize);
    return {std::clamp(size.x, 1, limit), std::clamp(size.y, 1, limit)};
}

fw::gl::FboRef createFbo(const glm::ivec2& size)
{
    glm::ivec2 clamped = clampToMaxTextureSize(size);
    fw::gl::Fbo::Format format;
    format.colorTexture.wrapS = GL_REPEAT;
    format.colorTexture.wrapT = GL_CLAMP_TO_EDGE;
    return fw::gl::Fbo::create(clamped.x, clamped.y, format);
}

ScopedFboDraw::ScopedFboDraw(const fw::gl::FboRef& fbo)
{
    glm::ivec2 size = fbo ? fbo->getSize() : glm::ivec2(1, 1);
    framebuffer_.emplace(fbo);
    viewport_.emplace(size);
    // Read before the disable, so that the destructor switches the test on again only where it was
    // on.
    scissorWasOn_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glDisable(GL_SCISSOR_TEST);
    matrices_.emplace();
    fw::gl::setMatricesWindow(size, true);
}

ScopedFboDraw::~ScopedFboDraw()
{
    matrices_.reset();
    viewport_.reset();
    framebuffer_.reset();
    if (scissorWasOn_)
        glEnable(GL_SCISSOR_TEST);
}

} // namespace ks::utils
