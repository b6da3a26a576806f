#pragma once
// A real headless OpenGL 3.3 core context (SDL offscreen video driver, Mesa llvmpipe) for tests
// that draw and read pixels back. One per test program; made current on the calling thread.
#include <gtest/gtest.h>

struct SDL_Window;

namespace ks::test {

class GlContext {
public:
    // The shared context, created on first use; null when no context can be made.
    static GlContext* get();
    void makeCurrent();
    int width() const { return 64; }
    int height() const { return 64; }

private:
    GlContext() = default;
    bool create();
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

// Base for tests that need GL: skips nothing; fails loudly when no context can be made.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
};

} // namespace ks::test
