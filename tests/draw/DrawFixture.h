#pragma once
// Both renderers initialised and an offscreen target pushed on the view stack; render() flushes
// and reads the target back, top row first.
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/ViewStack.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <memory>

namespace ks::test {

class DrawFixture : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure())
            return;
        Draw::init();
        DrawRealtime::init();
        setTarget(ivec2(64, 64));
    }

    void TearDown() override
    {
        endTarget();
        Draw::resetStats();
        DrawRealtime::resetStats();
        if (ViewStack::getContentScale() != 1.0f) {
            ViewStack::setContentScale(1.0f);
            Draw::clearFontCache();
        }
    }

    // A fresh target of `size`, cleared to opaque black, pushed with `origin`.
    void setTarget(ivec2 size, vec2 origin = vec2(0.0f))
    {
        endTarget();
        fbo = gl::Fbo::create(size.x, size.y);
        framebuffer = std::make_unique<gl::ScopedFramebuffer>(fbo);
        viewport = std::make_unique<gl::ScopedViewport>(size);
        Draw::clear(Color(0, 0, 0));
        ViewStack::push(vec2(size), origin);
        pushed = true;
    }

    Surface render()
    {
        Draw::flush();
        DrawRealtime::flush();
        return fbo->readPixels8u();
    }

    static const Draw::Vertex& lastVertex() { return Draw::getQueuedVertices().back(); }

    gl::FboRef fbo;

private:
    void endTarget()
    {
        if (pushed)
            ViewStack::pop();
        pushed = false;
        viewport.reset();
        framebuffer.reset();
    }

    std::unique_ptr<gl::ScopedFramebuffer> framebuffer;
    std::unique_ptr<gl::ScopedViewport> viewport;
    bool pushed = false;
};

// A one-colour texture.
inline gl::TextureRef solidTexture(ColorA8u c, ivec2 size = ivec2(1, 1))
{
    Surface s(size.x, size.y, true);
    s.fill(c);
    return gl::Texture::create(s);
}

} // namespace ks::test
