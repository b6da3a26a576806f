// One frame of the status bar: counts of the current view (every track's element count), the
// OSC and proportional texts, the components and the play-range guard, over shows of 10,000 and
// 100,000 elements in 100 groups. The frame budget is 16.7 ms.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "timeline/StatusBar.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

void BM_StatusBarUpdate(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    showStartTime = 0;
    showEndTime = 60000;

    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto trackList = std::make_shared<TrackList>();
    trackList->setup(&area, &clip);
    const int groups = 100;
    const int perTrack = static_cast<int>(state.range(0)) / groups;
    trackList->modifyGroups([&](std::vector<TrackGroupRef>& list) {
        for (int g = 0; g < groups; ++g) {
            auto track = std::make_shared<Track>(&area, &clip, -1.0f);
            for (int i = 0; i < perTrack; ++i) {
                auto e = std::make_shared<RqSolidElement>();
                e->setTimes(i * 100, i * 100 + 100);
                track->addElement(e, false);
            }
            list.push_back(std::make_shared<TrackGroup>(&area, &clip, track));
        }
    });

    Rectf barRect(0, 776, 1280, 800);
    StatusBar bar(barRect, barRect, trackList);
    bar.activate();
    for (auto _ : state) {
        bar.update();
        benchmark::DoNotOptimize(bar.countsString.data());
    }
    state.counters["elements"] = static_cast<double>(trackList->getElementCount());
}
BENCHMARK(BM_StatusBarUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
