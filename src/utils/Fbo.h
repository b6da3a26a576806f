#pragma once
// Offscreen framebuffers of the show elements, modifiers and preview passes, and the texture size
// the graphics card accepts. Main thread, with the application's GL context current.
#include "fw/Fbo.h"
#include "fw/GlState.h"

#include <glm/vec2.hpp>

#include <optional>

namespace ks {

// Largest texture side used; 8192 until start-up reads the card's limit.
extern int maxTextureSize;

} // namespace ks

namespace ks::utils {

// Each side brought into 1 .. maxTextureSize.
glm::ivec2 clampToMaxTextureSize(const glm::ivec2& size);

// A framebuffer of the clamped size with one colour texture that repeats horizontally (a prop's
// picture wraps around) and clamps vertically.
fw::gl::FboRef createFbo(const glm::ivec2& size);

// Draws into `fbo` for its scope: binds it, sets the viewport to its size, switches the scissor
// test off and sets y-down window matrices of its size. Restores all of it on exit; may nest.
class ScopedFboDraw {
public:
    explicit ScopedFboDraw(const fw::gl::FboRef& fbo);
    ~ScopedFboDraw();
    ScopedFboDraw(const ScopedFboDraw&) = delete;
    ScopedFboDraw& operator=(const ScopedFboDraw&) = delete;

private:
    std::optional<fw::gl::ScopedFramebuffer> framebuffer_;
    std::optional<fw::gl::ScopedViewport> viewport_;
    bool scissorWasOn_ = false;
    std::optional<fw::gl::ScopedMatrices> matrices_;
};

} // namespace ks::utils
