// The custom preview on a headless context (SDL offscreen driver, llvmpipe). BM_CustomMonitorFrame:
// one frame of preview mode 3 while the show plays (the time moves 16 ms a frame) with 50 poi
// groups of 1,000 picture elements each in the automatic grid: update, the redraw test and the
// drawing, with glFinish ending every frame. The goal is 4 ms of CPU a frame.
// BM_CustomHover: one pointer move over a layout of 200 items with one group selected.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "preview/CustomMonitor.h"
#include "preview/DynamicVisualization.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "utils/Fbo.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/PictureElement.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

struct Show {
    Rectf area{0, 0, 3000, 600};
    Rectf clip{0, 0, 900, 600};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();

    Show(int groups, int elements, const gl::TextureRef& texture)
    {
        list->setup(&area, &clip);
        DeviceConfig poi(136);
        poi.setSegments({poi.mergeSegments()});
        std::vector<TrackGroupRef> made;
        for (int g = 0; g < groups; ++g) {
            auto track = std::make_shared<Track>(&area, &clip, -1.0f);
            for (int i = 0; i < elements; ++i) {
                auto element = std::make_shared<test::PictureElement>(texture, 1000.0, 10.0, 96.0);
                element->setTimes(i * 600, i * 600 + 500);
                track->addElement(element, false);
            }
            track->deselectAll();
            auto group = std::make_shared<TrackGroup>(&area, &clip, track);
            group->setDeviceConfig(poi);
            made.push_back(group);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& g) { g = made; });
    }
};

void BM_CustomMonitorFrame(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    registerVisualizations();
    Surface picture(96, 136, false);
    picture.fill(ColorA8u(200, 60, 20, 255));
    Show show(50, 1000, gl::Texture::create(picture));

    auto settings = PreviewSettings::get();
    settings->previewMode = 3;
    settings->previewPlay = true;
    isPlaying = true;
    currentTime = 0;

    Rectf panel(0, 0, 800, 500);
    auto monitor = CustomMonitor::create(panel, panel, vec2(0.0f), show.list, settings);
    auto target = gl::Fbo::create(800, 500);
    utils::ScopedFboDraw bound(target);
    ViewStack::push(vec2(800, 500), vec2(0.0f));
    // Not timed: programs are made here.
    monitor->update();
    monitor->newRender();
    monitor->draw();
    Draw::flush();
    glFinish();

    for (auto _ : state) {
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
    isPlaying = false;
    currentTime = 0;
    settings->previewMode = 0;
    VisualizationMakers::get() = {};
}
BENCHMARK(BM_CustomMonitorFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CustomHover(benchmark::State& state)
{
    Show show(200, 0, nullptr);
    auto settings = PreviewSettings::get();
    settings->previewMode = 3;
    Rectf panel(0, 0, 800, 500);
    auto monitor = CustomMonitor::create(panel, panel, vec2(0.0f), show.list, settings);
    monitor->update();
    show.list->selectGroupAt(57);
    monitor->ui->updateActiveRect();
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 800;
        fw::MouseEvent e(glm::ivec2(x, 250), fw::MouseEvent::None, 0);
        monitor->mouseMove(e);
        benchmark::DoNotOptimize(monitor->ui->insideHover);
    }
    settings->previewMode = 0;
}
BENCHMARK(BM_CustomHover)->Unit(benchmark::kMicrosecond);

} // namespace
