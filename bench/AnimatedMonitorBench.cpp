// One frame of the animated monitor for a poi group of 1,000 picture elements on a headless
// context (SDL offscreen driver, llvmpipe): the per-frame turn count, the redraw test (which
// looks for the visible elements) and the drawing, with glFinish ending every frame. Argument 0
// plays the show (the time moves 16 ms a frame); argument 1 loops a selection of 200 elements
// while the show is stopped (the loop counter moves 16 ms a frame).
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"
#include "utils/Fbo.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/PictureElement.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ks;

void BM_AnimatedMonitor1000(benchmark::State& state)
{
    const bool looping = state.range(0) != 0;
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    Surface picture(96, 136, false);
    picture.fill(ColorA8u(200, 60, 20, 255));
    const gl::TextureRef texture = gl::Texture::create(picture);

    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &clip);
    auto track = std::make_shared<Track>(&area, &clip, -1.0f);
    for (int i = 0; i < 1000; ++i) {
        auto element = std::make_shared<test::PictureElement>(texture, 1000.0, 10.0, 96.0);
        element->setTimes(i * 600, i * 600 + 500);
        track->addElement(element, false);
    }
    track->deselectAll();
    auto group = std::make_shared<TrackGroup>(&area, &clip, track);
    DeviceConfig poi(136);
    poi.setSegments({poi.mergeSegments()});
    group->setDeviceConfig(poi);
    list->modifyGroups([&](std::vector<TrackGroupRef>& g) { g = {group}; });
    list->selectGroupAt(0);

    auto settings = PreviewSettings::get();
    settings->previewMode = 0;
    settings->previewPlay = true;
    auto timer = SelectionTimer::get();
    timer->start = 60000;
    timer->end = 180000;
    timer->counter = 0;
    timer->running = looping;
    isPlaying = !looping;
    currentTime = 0;

    Rectf panel(0, 0, 500, 500);
    auto monitor = AnimatedMonitor::create(panel, panel, vec2(0.0f), list, [](bool) {});
    auto target = gl::Fbo::create(500, 500);
    utils::ScopedFboDraw bound(target);
    ViewStack::push(vec2(500, 500), vec2(0.0f));
    // Not timed: programs are made here.
    monitor->update();
    monitor->newRender();
    monitor->draw();
    Draw::flush();
    glFinish();

    for (auto _ : state) {
        if (looping)
            timer->counter = (timer->counter + 16) % 120000;
        else
            currentTime = (currentTime + 16) % 600000;
        monitor->update();
        if (monitor->newRender()) {
            gl::clear(ColorA(0, 0, 0, 1), false);
            monitor->draw();
            Draw::flush();
        }
        glFinish();
    }
    ViewStack::pop();
    timer->running = false;
    isPlaying = false;
    currentTime = 0;
}
BENCHMARK(BM_AnimatedMonitor1000)->ArgName("looping")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
