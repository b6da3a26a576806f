/*
 * Makes the two framebuffers and blacks out the newest one; turning `current` over is left to the
 * caller.
 */
#include "preview/FboPingPong.h"

#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "utils/Fbo.h"

#include <cmath>

namespace ks {

void FboPingPong::create(vec2 size)
{
    // Whole pixels, no larger than the card takes.
    const float limit = static_cast<float>(std::max(1, maxTextureSize));
    const float width = std::floor(std::min(size.x, limit));
    const float height = std::floor(std::min(size.y, limit));
    // Written as negated comparisons so that NaN, for which any comparison is false, is also
    // caught. A side of 0.8 floors to 0 and ends here too.
    if (!(width > 0.0f) || !(height > 0.0f)) {
        first.reset();
        second.reset();
        invalid = true;
        return;
    }
    gl::Fbo::Format format;
    format.colorTexture.wrap(GL_CLAMP_TO_EDGE);
    first = gl::Fbo::create(static_cast<int>(width), static_cast<int>(height), format);
    second = gl::Fbo::create(static_cast<int>(width), static_cast<int>(height), format);
    invalid = false;
}

float FboPingPong::getWidth() const
{
    return exist() ? static_cast<float>(first->getWidth()) : 0.0f;
}

float FboPingPong::getHeight() const
{
    return exist() ? static_cast<float>(first->getHeight()) : 0.0f;
}

void FboPingPong::clearCurrent()
{
    const gl::FboRef& target = getCurrent();
    if (!target)
        return;
    // The view must match the framebuffer's size, and the flush has to come before the scope ends,
    // or the clear would land in another target.
    ViewStack::push(vec2(target->getSize()), vec2(0.0f));
    {
        utils::ScopedFboDraw draw(target);
        Draw::clear(Color(0, 0, 0));
        Draw::flush();
        ViewStack::pop();
    }
}

} // namespace ks
