// One playing frame of the timeline's time parts with 1,000 markers: the playback clock's update
// and the ruler's update and overlay, queued and flushed on a headless context (SDL offscreen
// driver). A frame has 16.7 ms.
#include "core/AppClock.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "model/TrackList.h"
#include "timeline/TimeControl.h"
#include "timeline/TimeRuler.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ks;

void BM_PlayingFrameWithThousandMarkers(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    double now = 0.0;
    setAppClock([&now] { return now; });

    // 1,000 markers, all in view: 100 s shown over 1,600 pixels.
    timelineZoom = 0.016f;
    timeMarkers.clear();
    for (int i = 0; i < 1000; ++i)
        TimeRuler::addMarker(i * 100);
    showEndTime = 100000;
    isRepeat = true;
    Rectf content(0.0f, 0.0f, 1616.0f, 800.0f);
    Rectf clip(0.0f, 0.0f, 1616.0f, 800.0f);
    TimeRuler ruler(content, clip, std::make_shared<TrackList>());
    ruler.activate();
    TimeControl control;
    postAction(action::Play);
    control.update();

    for (auto _ : state) {
        now += 1.0 / 60.0;
        ViewStack::push(vec2(1616, 800), vec2(0, 0));
        control.update();
        ruler.update();
        ruler.drawOverlay();
        Draw::flush();
        ViewStack::pop();
    }
    setAppClock({});
    Draw::release();
}
BENCHMARK(BM_PlayingFrameWithThousandMarkers)->Unit(benchmark::kMillisecond);

} // namespace
