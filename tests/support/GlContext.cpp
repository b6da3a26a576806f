/*
 * Builds a hidden SDL window with an OpenGL context on first demand; GlTest binds it before a test
 * body runs and fails the test if there is none.
 */
#include "support/GlContext.h"

#include <SDL.h>
#include <cstdlib>

namespace ks::test {

GlContext* GlContext::get()
{
    // Initialised once, even when threads race for it; a failure is kept as null and not tried
    // again.
    static GlContext* instance = [] {
        auto* c = new GlContext();
        if (!c->create()) {
            delete c;
            return static_cast<GlContext*>(nullptr);
        }
        return c;
    }();
    return instance;
}

bool GlContext::create()
{
    // A driver already named in the environment wins. SDL reads the variable when video starts, so
    // it is set first.
    if (!std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // These shape the window and context made below, so they must precede both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("ks-test", 0, 0, width(), height(), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_)
        return false;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_)
        return false;
    makeCurrent();
    return true;
}

void GlContext::makeCurrent()
{
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void GlTest::SetUp()
{
    GlContext* c = GlContext::get();
    ASSERT_NE(c, nullptr) << "no headless OpenGL context: " << SDL_GetError();
    c->makeCurrent();
}

} // namespace ks::test
