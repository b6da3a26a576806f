// One frame of the show's own work on a large show: 50 groups of 4 tracks with 1,000 elements
// each, the per-frame update followed by the undo history's change check.
#include "elements/ImgElement.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace ks;

constexpr int kGroups = 50;
constexpr int kTracksPerGroup = 4;
constexpr int kElementsPerTrack = 1000;
constexpr int32_t kLength = 100;

std::shared_ptr<AbstractElement> makeSolid()
{
    return std::make_shared<RqSolidElement>();
}

std::shared_ptr<AbstractElement> makeImage()
{
    return std::make_shared<ImgElement>();
}

struct Show {
    Rectf area{0, 0, 100000, 40000};
    Rectf clip{0, 0, 1600, 900};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();

    explicit Show(const std::function<std::shared_ptr<AbstractElement>()>& make = makeSolid)
    {
        list->setup(&area, &clip);
        std::vector<TrackGroupRef> groups;
        for (int g = 0; g < kGroups; ++g) {
            TrackGroupRef group;
            for (int t = 0; t < kTracksPerGroup; ++t) {
                auto track = std::make_shared<Track>(&area, &clip, -1.0f);
                std::vector<AbstractElementRef> elements;
                for (int i = 0; i < kElementsPerTrack; ++i) {
                    auto e = make();
                    e->setTimes(i * kLength, (i + 1) * kLength);
                    elements.push_back(e);
                }
                track->addElements(elements);
                track->deselectAll();
                if (!group)
                    group = std::make_shared<TrackGroup>(&area, &clip, track);
                else
                    group->addTrack(track);
            }
            groups.push_back(group);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& current) { current = groups; });
        list->update();
        list->checkForChanges();
    }

    void frame()
    {
        list->update();
        benchmark::DoNotOptimize(list->checkForChanges());
    }
};

// Nothing changes between frames.
void frameOfALargeShow(benchmark::State& state)
{
    Show show;
    for (auto _ : state)
        show.frame();
}
BENCHMARK(frameOfALargeShow)->Unit(benchmark::kMillisecond);

// One element's end moves every frame, as during a drag.
void editEveryFrame(benchmark::State& state, Show& show)
{
    const auto track = show.list->getTracks()[7];
    auto edited = track->elements[500];
    int32_t end = edited->endTime;
    for (auto _ : state) {
        end = end == 50100 ? 50050 : 50100;
        edited->setEndTime(end, track->segment);
        show.frame();
    }
}

void frameWithAnEditedElement(benchmark::State& state)
{
    Show show;
    editEveryFrame(state, show);
}
BENCHMARK(frameWithAnEditedElement)->Unit(benchmark::kMillisecond);

// The same frame over 200,000 image elements, which keep a copy of their owner's record.
void frameWithAnEditedImageElement(benchmark::State& state)
{
    Show show(makeImage);
    editEveryFrame(state, show);
}
BENCHMARK(frameWithAnEditedImageElement)->Unit(benchmark::kMillisecond);

} // namespace
