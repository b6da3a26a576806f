// The timeline's chain of managers on a headless context: one mouse drag through the whole chain
// while selected elements are being moved (the snapping reads every element edge) over 10,000
// and 50,000 elements, and one drag step of a vertical resize that copies 100 selected elements
// over 20 tracks.
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "timeline/Composition.h"
#include "timeline/TimeRuler.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementVerticalResizing.h"

#include "fw/Events.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

constexpr int32_t kLength = 100;

// A composition with its track list and ruler, plus helpers that turn times and track numbers into
// mouse events. The constructor writes the global view state too, so the Chain built last decides
// the zoom and the show range.
struct Chain {
    Rectf content{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf view{0.0f, 0.0f, 1600.0f, 4000.0f};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::shared_ptr<TimeRuler> ruler;
    std::shared_ptr<Composition> area;

    // `tracks` one-track groups of `perTrack` elements, every `every`-th of the first
    // `selectedTracks` tracks selected.
    Chain(int tracks, int perTrack, int selectedTracks, int every)
    {
        // At 0.01 pixels per millisecond an element of 100 ms is one pixel wide, and a drag over
        // 1,000 ms covers 10 pixels.
        timelineZoom = 0.01f;
        showStartTime = 0;
        showEndTime = perTrack * kLength * 2;
        currentTime = 0;
        visibleStartTime = 0;
        // Far past the end of the largest show here (5,000 elements per track end before
        // 1,000,000), so the visible range leaves no element out.
        visibleEndTime = 100000000;
        list->setup(&content, &view);
        ruler = std::make_shared<TimeRuler>(content, view, list);
        area = std::make_shared<Composition>(&content, &view, list, ruler);
        area->activate();
        content.x1 = view.x1;
        std::vector<TrackGroupRef> groups;
        for (int t = 0; t < tracks; ++t) {
            auto track = std::make_shared<Track>(&content, &view, -1.0f);
            std::vector<AbstractElementRef> elements;
            for (int i = 0; i < perTrack; ++i) {
                auto e = std::make_shared<RqSolidElement>();
                // Element i starts at i * 200 and lasts 100, so a gap as long as an element
                // follows it: element 3 covers 600 to 700.
                e->setTimes(i * kLength * 2, i * kLength * 2 + kLength);
                elements.push_back(e);
            }
            track->addElements(elements);
            // Clears the whole track first, so that exactly the elements picked by the next loop
            // are selected.
            track->deselectAll();
            if (t < selectedTracks)
                for (size_t i = 0; i < track->elements.size(); i += static_cast<size_t>(every))
                    track->elements[i]->selected = true;
            groups.push_back(std::make_shared<TrackGroup>(&content, &view, track));
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& current) { current = groups; });
        // The groups are laid out once they are all in the list. middle and bottom read the track
        // rectangles, so mouse positions may be asked for only after this.
        list->layoutGroups();
        area->updateSize();
    }

    // Gives the first manager of the composition that is a T, or null if there is none, so callers
    // test the result before using it.
    template <typename T>
    std::shared_ptr<T> find()
    {
        for (const auto& m : area->getManagers())
            if (auto found = std::dynamic_pointer_cast<T>(m))
                return found;
        return nullptr;
    }

    float xOf(int time) const { return content.x1 + utils::timeToPixels(time); }
    float middle(size_t t) { return list->getTracks().at(t)->getRect().getCenter().y; }
    float bottom(size_t t) { return list->getTracks().at(t)->getRect().y2; }

    static fw::MouseEvent event(float x, float y, fw::MouseEvent::Button button, unsigned mods)
    {
        // The casts drop the fraction: time 50 lies at 0.5 pixels and is sent as x = 0. Two times
        // less than 100 ms apart can therefore land on the same pixel.
        return fw::MouseEvent(ivec2(static_cast<int>(x), static_cast<int>(y)), button, mods);
    }
    void move(float x, float y)
    {
        auto e = event(x, y, fw::MouseEvent::None, 0);
        area->mouseMove(e);
    }
    void press(float x, float y)
    {
        auto e = event(x, y, fw::MouseEvent::Left, fw::mods::LeftDown);
        area->mouseDown(e);
    }
    void drag(float x, float y)
    {
        // The held button is told by the LeftDown modifier alone. The button field names the one
        // that changed, as in press and release, and during a drag none does.
        auto e = event(x, y, fw::MouseEvent::None, fw::mods::LeftDown);
        area->mouseDrag(e);
    }
    void release(float x, float y)
    {
        auto e = event(x, y, fw::MouseEvent::Left, 0);
        area->mouseUp(e);
    }
};

// On false the benchmark is already marked as skipped, and the caller has to return before it
// builds a Chain.
bool prepareContext(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return false;
    }
    context->makeCurrent();
    Draw::init();
    DrawRealtime::init();
    return true;
}

void BM_ChainDragWhileMoving(benchmark::State& state)
{
    if (!prepareContext(state))
        return;
    const int elements = static_cast<int>(state.range(0));
    // Ten tracks, all with selected elements. 10,000 elements give 10 selected per track and 100
    // in total, 50,000 give 50 and 500.
    Chain chain(10, elements / 10, 10, 100);
    const float y = chain.middle(0);
    // Time 50 is the middle of the first element of the first track, which is selected, so the
    // press that follows takes hold of the selection.
    chain.move(chain.xOf(50), y);
    chain.press(chain.xOf(50), y);
    chain.drag(chain.xOf(1050), y);
    chain.drag(chain.xOf(2050), y);
    auto moving = chain.find<ElementMouseMoving>();
    // Without this check a move that failed to start would go unnoticed, and the loop would time
    // drags that move nothing.
    if (!moving || !moving->isEnabled()) {
        state.SkipWithError("the move did not start");
        return;
    }
    int step = 0;
    // The target runs from 2,050 to 16,480 in 40 steps of 370 ms, then starts over. A step is 3.7
    // pixels, so even after rounding down each drag reaches a new position.
    for (auto _ : state)
        chain.drag(chain.xOf(2050 + (step++ % 40) * 370), y);
    chain.release(chain.xOf(2050), y);
}
BENCHMARK(BM_ChainDragWhileMoving)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_VerticalResizeDragStep(benchmark::State& state)
{
    if (!prepareContext(state))
        return;
    // 20 tracks with 5 selected elements each, 20 free tracks below them.
    Chain chain(40, 500, 20, 100);
    // Index 19 is the last track with a selection. Two pixels above its lower edge is where the
    // resize is gripped, and the press has to hit the same spot.
    chain.move(chain.xOf(50), chain.bottom(19) - 2.0f);
    chain.press(chain.xOf(50), chain.bottom(19) - 2.0f);
    auto resizing = chain.find<ElementVerticalResizing>();
    if (!resizing || !resizing->isEnabled()) {
        state.SkipWithError("the resize did not start");
        return;
    }
    int step = 0;
    for (auto _ : state) {
        // Alternating between two tracks far below: every step rebuilds the copies.
        chain.drag(chain.xOf(50), chain.middle(step++ % 2 == 0 ? 38 : 39));
    }
    // Ends the drag over the last of the 40 tracks, while the chain still exists.
    chain.release(chain.xOf(50), chain.middle(39));
}
BENCHMARK(BM_VerticalResizeDragStep)->Unit(benchmark::kMillisecond);

} // namespace
