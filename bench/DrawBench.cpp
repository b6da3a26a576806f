// CPU cost of one interface frame through the batched renderer: 10,000 mixed quads and 2,000
// glyphs queued and flushed. Runs on a headless context (SDL offscreen driver). One frame is
// drawn before the timing (shaders, glyphs and buffers are made then); besides the whole frame,
// the time in the graphics driver and the batching's own time are reported per frame.
#include "draw/Draw.h"
#include "draw/ViewStack.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using namespace ks;

void drawFrame(const std::vector<gl::TextureRef>& icons)
{
    const std::string line = "Track 12: pattern 0042 (rainbow) 3.50s"; // 33 glyphs, 6 blanks
    ViewStack::push(vec2(1280, 800), vec2(0, 0));
    for (int i = 0; i < 10000; ++i) {
        const float x = static_cast<float>(i % 100) * 12.0f;
        const float y = static_cast<float>(i / 100) * 8.0f;
        switch (i % 4) {
        case 0: Draw::rect(Rectf(x, y, x + 10, y + 6), ColorA(0.2f, 0.3f, 0.4f, 1)); break;
        case 1: Draw::rectGradient(Rectf(x, y, x + 10, y + 6), ColorA(1, 0, 0, 1), ColorA(0, 0, 1, 1)); break;
        case 2: Draw::line(vec2(x, y), vec2(x + 10, y + 6), ColorA(1, 1, 1, 1), false, 1.0f); break;
        default: Draw::textureTinted(icons[(i / 4) % icons.size()], Rectf(x, y, x + 8, y + 8), ColorA(1, 1, 1, 1));
        }
    }
    // About 2,000 glyphs: 61 lines of 33.
    int glyphs = 0;
    for (int row = 0; glyphs < 2000; ++row) {
        Draw::text(line, vec2(10.0f, 14.0f + static_cast<float>(row % 55) * 14.0f), ColorA(1, 1, 1, 1), 0, 13);
        glyphs += 33;
    }
    Draw::flush();
    ViewStack::pop();
}

void BM_InterfaceFrame(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    std::vector<gl::TextureRef> icons;
    for (int i = 0; i < 8; ++i) {
        Surface s(16, 16, true);
        s.fill({static_cast<std::uint8_t>(i * 30), 200, 100, 255});
        icons.push_back(gl::Texture::create(s));
    }
    Draw::getFont(0, 13);
    auto fbo = gl::Fbo::create(1280, 800);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());

    // Not timed: the first frame compiles the shaders and fills the glyph atlas.
    drawFrame(icons);
    Draw::resetStats();

    double frameSeconds = 0.0;
    double driverSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        drawFrame(icons);
        frameSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        driverSeconds += Draw::getStats().driverSeconds;
        benchmark::DoNotOptimize(Draw::getStats().drawCalls);
        Draw::resetStats();
    }
    state.counters["driverMs"] = benchmark::Counter(driverSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["ownMs"] = benchmark::Counter((frameSeconds - driverSeconds) * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond);

} // namespace
