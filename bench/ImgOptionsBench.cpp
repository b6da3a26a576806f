// Dragging "Brightness:" of the image panel over 500 selected images: per moved frame one panel
// update, which writes the new value into every image, then every image's texture is fetched as
// the timeline and preview would. "renders" counts, per frame, the images that had to draw their
// texture again: at most one render per image and frame. Headless context.
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "model/TrackList.h"
#include "panels/ImgOptions.h"
#include "preview/Preview.h"
#include "props/PreviewSettings.h"

#include "support/GlContext.h"
#include "support/ImageFixtures.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

void BM_ImgOptionsBrightnessDrag(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    UiTextures::load();
    test::ImagesFolder folder;

    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &clip);
    const int id = list->imageBuffer.loadImg(folder.write("drag.png", test::smoothPicture(64, 32)));
    auto track = std::make_shared<Track>(&area, &clip, -1.0f);
    std::vector<std::shared_ptr<ImgElement>> images;
    for (int i = 0; i < 500; ++i) {
        auto e = std::make_shared<ImgElement>(id, false, list->imageBuffer, 1.0, 0.0);
        e->setTimes(i * 100, i * 100 + 100);
        track->addElement(e, false);
        images.push_back(e);
    }
    auto group = std::make_shared<TrackGroup>(&area, &clip, track);
    list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
    list->setMainElement(images.front());
    for (const auto& e : images)
        e->selected = true;

    Rectf previewRect(0, 0, 300, 300);
    auto preview = std::make_shared<Preview>(previewRect, previewRect, list, nullptr, PreviewSettings::get());
    Rectf content(0, 0, 250, 450);
    Rectf window(0, 0, 250, 450);
    auto panel = std::make_shared<ImgOptions>(content, window, list, preview);
    panel->activate();
    panel->update();
    for (const auto& e : images)
        e->getTexture();

    int64_t renders = 0;
    float value = 100.0f;
    for (auto _ : state) {
        value = value >= 200.0f ? 20.0f : value + 1.0f;
        panel->brightness = value;
        panel->update();
        for (const auto& e : images) {
            if (e->dirty)
                ++renders;
            e->getTexture();
        }
        glFinish();
    }
    state.counters["renders"] = benchmark::Counter(static_cast<double>(renders) / state.iterations());
}
BENCHMARK(BM_ImgOptionsBrightnessDrag)->Unit(benchmark::kMillisecond);

} // namespace
