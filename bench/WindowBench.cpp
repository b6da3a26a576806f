// Frame cost of a pane through its off-screen cache: a page of 150 buttons and 150 texts, either
// unchanged (the cached image copied as one textured quad) or with one button changing its
// colour every frame (the whole page rendered again). Headless context (SDL offscreen driver);
// glFinish makes each frame include the GPU's work.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "ui/Button.h"
#include "ui/SimpleText.h"
#include "ui/Window.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ks;

// Draws a window with a full page of components into a 1280 x 800 framebuffer and times whole
// frames. Screen keeps that framebuffer and its viewport bound for as long as it lives, while Pane
// owns the window and runs update, draw and glFinish. Both need the current context that prepare()
// sets up, so it comes first. The window's bind count shows how often the page was really
// rendered.
struct Screen {
    gl::FboRef fbo = gl::Fbo::create(1280, 800);
    // The framebuffer is declared first because this binding and the viewport are both initialised
    // from it.
    gl::ScopedFramebuffer bind{fbo};
    gl::ScopedViewport viewport{fbo->getSize()};
};

struct Pane {
    Rectf rect{0, 0, 1280, 800};
    std::unique_ptr<SimpleWindow> window;
    // Kept beside the page's own component list so that a benchmark can reach a single button and
    // change it.
    std::vector<std::shared_ptr<Button>> buttons;

    Pane()
    {
        window = std::make_unique<SimpleWindow>(rect);
        auto page = std::make_shared<Content>(window->contentRect, window->viewRect);
        page->background = ColorA(0.12f, 0.12f, 0.12f, 1.0f);
        for (int i = 0; i < 150; ++i) {
            // Ten columns of 128 by fifteen rows of 52 fill 1280 x 780. Button 75 sits in column
            // 5, row 7, so its cell starts at (640, 364).
            const vec2 at(static_cast<float>(i % 10) * 128.0f, static_cast<float>(i / 10) * 52.0f);
            auto button = std::make_shared<Button>(page->contentRect, page->viewRect, [] {}, at + vec2(4, 4),
                                                   Button::Format().setText("Bank " + std::to_string(i)).setSize(vec2(110, 20)));
            buttons.push_back(button);
            page->components.push_back(button);
            page->components.push_back(std::make_shared<SimpleText>(page->contentRect, page->viewRect, at + vec2(4, 28),
                                                                    "Track " + std::to_string(i) + " 3.50s",
                                                                    SimpleText::Format()));
        }
        window->addContent(page);
    }

    void frame()
    {
        window->update();
        ViewStack::push(vec2(1280, 800), vec2(0.0f));
        window->draw();
        ViewStack::pop();
        glFinish();
    }
};

// On false the state is already marked as skipped, so the caller just returns.
bool prepare(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    return true;
}

void BM_WindowFrameUnchanged(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Screen screen;
    Pane pane;
    pane.frame();
    // Read after a first frame outside the timing, so the counter holds just the renders the loop
    // caused. It stays at 0 while the cached image serves.
    const int rendersBefore = pane.window->getFboBindCount();
    for (auto _ : state)
        pane.frame();
    state.counters["renders"] = pane.window->getFboBindCount() - rendersBefore;
}
BENCHMARK(BM_WindowFrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_WindowFrameOneButtonChanging(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Screen screen;
    Pane pane;
    pane.frame();
    bool red = false;
    for (auto _ : state) {
        // Flipping the flag gives a colour different from the last frame's, so each frame brings a
        // real change.
        red = !red;
        pane.buttons[75]->setTextColor(red ? ColorA(1, 0, 0, 1) : ColorA(1, 1, 1, 1));
        pane.frame();
    }
    // One is taken off for the frame before the loop. With 101 binds after 100 iterations the
    // counter reads 1 render per frame.
    state.counters["renders"] = benchmark::Counter(static_cast<double>(pane.window->getFboBindCount() - 1),
                                                   benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowFrameOneButtonChanging)->Unit(benchmark::kMillisecond);

} // namespace
