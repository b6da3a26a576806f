// The club light trail of a 600 x 600 box on a headless context (SDL offscreen driver, llvmpipe):
// one 60-step rebuild (what a resize, a reset or a still picture costs) and one steady step of a
// spinning club (every frame of a running preview), each with its composite, against a 16.7 ms
// frame. The programs and framebuffers are made before the timing; glFinish ends every frame so
// the driver's work is counted.
#include "draw/Draw.h"
#include "preview/TrailRenderer.h"
#include "props/DeviceConfig.h"
#include "props/DeviceSegment.h"
#include "utils/Fbo.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/PictureElement.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace ks;

constexpr double frameMs = 1000.0 / 60.0;

void runTrail(benchmark::State& state, bool blending)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    // A 96-column picture of a 144-LED club.
    Surface picture(96, 144, false);
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 96; ++x)
            picture.setPixel({x, y}, ColorA8u(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y), 200, 255));
    auto element = std::make_shared<test::PictureElement>(gl::Texture::create(picture), 1000.0, 10.0, 96.0);
    const std::vector<ElementWindow> windows = {{element, -100.0f, 100.0f, 85.0f}};
    DeviceConfig config;
    DeviceSegment segment;
    const RectShape shape(Rectf(0, 0, 600, 600));
    auto target = gl::Fbo::create(600, 600);
    utils::ScopedFboDraw bound(target);

    float phase = 0.0f;
    TrailRenderer trail(&phase);
    // Not timed: programs, mask and framebuffers are made here.
    trail.draw(shape, windows, config, segment, blending);
    glFinish();

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trail.beginFrame();
        phase += 85.0f / 60.0f / 60.0f;
        trail.draw(shape, windows, config, segment, blending);
        glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frameMs"] = benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["framesOf16.7ms"] = benchmark::Counter(seconds * 1e3 / frameMs, benchmark::Counter::kAvgIterations);
}

// Not blending: every draw replays the whole turn.
void BM_TrailRebuild600(benchmark::State& state)
{
    runTrail(state, false);
}
BENCHMARK(BM_TrailRebuild600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrailStep600(benchmark::State& state)
{
    runTrail(state, true);
}
BENCHMARK(BM_TrailStep600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
