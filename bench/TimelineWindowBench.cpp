// Frames of the timeline window over a large show (50 groups of 4 tracks with 1,000 elements
// each) on a headless context: an idle frame, drawn from the areas' cached pictures, and a frame
// in which the composition is rendered again.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "timeline/TimelineWindow.h"

#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

constexpr int kGroups = 50;
constexpr int kTracksPerGroup = 4;
constexpr int kElementsPerTrack = 1000;
constexpr int32_t kLength = 100;

// A timeline window with its filled track list. The constructor already draws frames, so the
// context must be current and Draw initialised before one is made.
struct Timeline {
    Rectf parent{0.0f, 0.0f, 1600.0f, 400.0f};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::unique_ptr<TimelineWindow> window;

    Timeline()
    {
        timelineZoom = 0.01f;
        showStartTime = 0;
        // The elements lie back to back, so 1,000 of 100 ms fill a show of 100,000 ms, which is
        // 1,000 pixels at this zoom.
        showEndTime = kElementsPerTrack * kLength;
        // The window comes before the tracks because each track and group is given pointers to two
        // of its rectangles.
        window = std::make_unique<TimelineWindow>(parent, list, nullptr, nullptr);
        Rectf& content = window->contentRect;
        Rectf& view = window->compositionRect;
        std::vector<TrackGroupRef> groups;
        for (int g = 0; g < kGroups; ++g) {
            TrackGroupRef group;
            for (int t = 0; t < kTracksPerGroup; ++t) {
                auto track = std::make_shared<Track>(&content, &view, -1.0f);
                std::vector<AbstractElementRef> elements;
                for (int i = 0; i < kElementsPerTrack; ++i) {
                    auto e = std::make_shared<RqSolidElement>();
                    e->setTimes(i * kLength, (i + 1) * kLength);
                    elements.push_back(e);
                }
                track->addElements(elements);
                track->deselectAll();
                // A group is made from its first track, and the other three are added to it. In
                // all this gives 50 * 4 * 1,000 = 200,000 elements.
                if (!group)
                    group = std::make_shared<TrackGroup>(&content, &view, track);
                else
                    group->addTrack(track);
            }
            groups.push_back(group);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& current) { current = groups; });
        // Comes after the groups are in the list, so that the window is sized with its full
        // content before the settling frames.
        window->resize();
        // Heights and handles settle.
        for (int i = 0; i < 10; ++i)
            frame();
    }

    void frame()
    {
        // The same 1600 by 400 as the parent rectangle. The pop below must match this push, or the
        // view stack would grow with every frame.
        ViewStack::push(vec2(1600, 400), vec2(0, 0));
        window->update();
        window->draw();
        ViewStack::pop();
    }
};

// The body of both benchmarks. They differ only in redraw, so the gap between their times is the
// cost of rendering the composition again.
void run(benchmark::State& state, bool redraw)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    {
        // The inner block ends the timeline's life before Draw::release, so that the window is
        // destroyed while the drawing code is still set up.
        Timeline timeline;
        for (auto _ : state) {
            // Marked before every frame, as a single mark ahead of the loop would not ask for a
            // new rendering each time.
            if (redraw)
                timeline.list->setDirty();
            timeline.frame();
        }
        // Stands after the loop, so this wait for the GPU is not part of the measured time. It
        // lets the queued work end before the window goes.
        glFinish();
    }
    Draw::release();
}

void BM_IdleTimelineFrame(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_IdleTimelineFrame)->Unit(benchmark::kMillisecond);

void BM_TimelineFrameRenderingTheComposition(benchmark::State& state)
{
    run(state, true);
}
BENCHMARK(BM_TimelineFrameRenderingTheComposition)->Unit(benchmark::kMillisecond);

} // namespace
