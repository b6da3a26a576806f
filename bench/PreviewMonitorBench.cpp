// The vertical monitor of the preview with 100 groups, each playing a 96-column picture through
// its LED column, redrawn on every frame of playback on a headless context (SDL offscreen
// driver, llvmpipe), against a 16.7 ms frame. Each frame advances the playback time by 16 ms,
// asks the monitor whether to redraw (it always must while playing) and draws it; glFinish ends
// every frame so the driver's work is counted. Argument 1 plays (each column averages the picture
// columns of 20 ms, as the eye sees them); argument 0 moves the stopped cursor by the same steps
// (one picture column per LED), for comparison.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "preview/VerticalMonitor.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "utils/Fbo.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/PictureElement.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ks;

constexpr double frameMs = 1000.0 / 60.0;

void BM_VerticalMonitor100(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    Surface picture(96, 136, false);
    for (int y = 0; y < 136; ++y)
        for (int x = 0; x < 96; ++x)
            picture.setPixel({x, y}, ColorA8u(static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y), 200, 255));
    const gl::TextureRef texture = gl::Texture::create(picture);

    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &clip);
    std::vector<TrackGroupRef> groups;
    for (int i = 0; i < 100; ++i) {
        auto track = std::make_shared<Track>(&area, &clip, -1.0f);
        for (int start = 0; start < 600000; start += 5000) {
            auto element = std::make_shared<test::PictureElement>(texture, 1000.0, 10.0, 96.0);
            element->setTimes(start, start + 5000);
            track->addElement(element, false);
        }
        auto group = std::make_shared<TrackGroup>(&area, &clip, track);
        group->setName("Group " + std::to_string(i));
        group->setDeviceConfig(DeviceConfig(136));
        groups.push_back(group);
    }
    list->modifyGroups([&](std::vector<TrackGroupRef>& g) { g = groups; });

    auto settings = PreviewSettings::get();
    settings->previewMode = 2;
    Rectf panel(0, 0, 1600, 500);
    VerticalMonitor monitor(panel, panel, vec2(0.0f), list, settings);
    monitor.update();

    auto target = gl::Fbo::create(1600, 500);
    utils::ScopedFboDraw bound(target);
    ViewStack::push(vec2(1600, 500), vec2(0.0f));
    isPlaying = playing;
    currentTime = 0;
    // Not timed: programs, fonts and glyphs are made here.
    monitor.newRender();
    monitor.draw();
    Draw::flush();
    glFinish();

    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        currentTime = (currentTime + 16) % 600000;
        monitor.update();
        if (monitor.newRender()) {
            gl::clear(ColorA(0, 0, 0, 1), false);
            monitor.draw();
            Draw::flush();
        }
        glFinish();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    ViewStack::pop();
    isPlaying = false;
    currentTime = 0;
    state.counters["frameMs"] = benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["framesOf16.7ms"] = benchmark::Counter(seconds * 1e3 / frameMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VerticalMonitor100)->ArgName("playing")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
