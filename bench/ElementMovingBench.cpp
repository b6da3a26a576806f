// Element moving: one frame (row easing, layout and the overlay drawing) with 1,000 carried
// elements, and the lift and drop of 1,000 selected elements in tracks of 10,000.
#include "core/AppClock.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/ViewStack.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "timeline/edit/ElementMouseMoving.h"

#include "fw/Events.h"
#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

constexpr int kTracks = 4;
constexpr int32_t kLength = 100;
constexpr int32_t kStep = 200; // gaps as long as the elements: a 50 ms shift overlaps nothing

// A small timeline plus the mover, driven by handmade mouse events: startMove presses and drags,
// drop releases. The list, tracks and groups take pointers to area and clip, so these are declared
// first and destroyed last, and a copied MovingShow would share tracks that still point into the
// original.
struct MovingShow {
    Rectf area{0, 0, 200000, 800};
    Rectf clip{0, 0, 1280, 800};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::shared_ptr<ElementMouseMoving> moving;

    // `perTrack` elements on each track, every `every`-th selected.
    MovingShow(int perTrack, int every)
    {
        timelineZoom = 0.1f;
        mouseTime = 0;
        // A clock that stands still gives code that reads it the same time in every round.
        setAppClock([] { return 100.0; });
        list->setup(&area, &clip);
        std::vector<TrackGroupRef> groups;
        for (int t = 0; t < kTracks; ++t) {
            auto track = std::make_shared<Track>(&area, &clip, -1.0f);
            std::vector<AbstractElementRef> elements;
            for (int i = 0; i < perTrack; ++i) {
                auto e = std::make_shared<RqSolidElement>();
                e->setTimes(i * kStep, i * kStep + kLength);
                elements.push_back(e);
            }
            track->cloneElementsFrom(elements);
            // Selection is set on the track's own elements, after cloneElementsFrom has filled it.
            // Index 0 always matches, so the element that startMove aims at is selected. With
            // 10,000 elements and every = 40, indices 0, 40 ... 9960 match: 250 a track, 1,000
            // over four tracks.
            for (size_t i = 0; i < track->elements.size(); ++i)
                track->elements[i]->selected = i % static_cast<size_t>(every) == 0;
            groups.push_back(std::make_shared<TrackGroup>(&area, &clip, track));
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& g) { g = groups; });
        // Layout comes before any press, because firstElementPoint takes its height from the first
        // track's rectangle.
        list->layoutGroups();
        moving = std::make_shared<ElementMouseMoving>(list);
    }

    ivec2 firstElementPoint() { return ivec2(5, static_cast<int>(list->getTracks()[0]->getRect().getCenter().y)); }

    void startMove(int shift)
    {
        const ivec2 p = firstElementPoint();
        fw::MouseEvent down(p, fw::MouseEvent::Left, fw::mods::LeftDown);
        moving->mouseDown(down);
        // Mouse events carry only pixels, so the time under the pointer is set by hand between
        // press and drag: a shift of 50 gives 100, a shift of -50 gives 0. The drag itself goes 50
        // pixels right in both cases.
        mouseTime = 50 + shift;
        fw::MouseEvent drag(p + ivec2(50, 0), fw::MouseEvent::None, fw::mods::LeftDown);
        moving->mouseDrag(drag);
    }
    void drop()
    {
        fw::MouseEvent up(firstElementPoint(), fw::MouseEvent::Left, 0);
        moving->mouseUp(up);
    }
};

void BM_MovingFrame(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    DrawRealtime::init();
    auto fbo = gl::Fbo::create(1280, 800);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport vp(fbo->getSize());
    ViewStack::push(vec2(1280, 800), vec2(0, 0));

    // 1,000 carried elements: 250 on each of the four tracks.
    MovingShow show(250, 1);
    // The lift happens before the loop, so only frames of a move already under way are timed.
    show.startMove(50);
    int step = 0;
    for (auto _ : state) {
        // The time runs from 50 to 240 in steps of 10 and then starts over, so consecutive frames
        // never have the same target.
        mouseTime = 50 + (step++ % 20) * 10;
        fw::MouseEvent move(ivec2(show.firstElementPoint().x + 60, show.firstElementPoint().y), fw::MouseEvent::None, 0);
        show.moving->mouseMove(move);
        show.moving->update();
        show.moving->drawOverlay();
        Draw::flush();
        DrawRealtime::flush();
    }
    show.drop();
    ViewStack::pop();
}
BENCHMARK(BM_MovingFrame)->Unit(benchmark::kMillisecond);

void BM_DropIntoLargeTracks(benchmark::State& state)
{
    // Four tracks of 10,000 elements, every 40th selected: 1,000 moved.
    MovingShow show(10000, 40);
    int shift = 50;
    int moves = 0;
    for (auto _ : state) {
        show.startMove(shift);
        // Counts the rounds in which the mover was enabled after the drag. The total should equal
        // the iterations; a lower number means that some rounds timed a drop with nothing lifted.
        moves += show.moving->isEnabled() ? 1 : 0;
        show.drop();
        // The dropped elements stay selected; the next round moves them back.
        shift = -shift;
    }
    state.counters["moves"] = moves;
    state.counters["elements"] = static_cast<double>(show.list->getElementCount());
}
BENCHMARK(BM_DropIntoLargeTracks)->Unit(benchmark::kMillisecond);

} // namespace
