// Track edits at growing sizes: a tenth of a track of 2,500, 10,000 and 40,000 elements moved,
// retimed or added to; and the neighbour refresh of a track where every other element is a
// crossfade. Each size four times the last: linear work costs four times as much.
#include "elements/CrossfadeElement.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

constexpr int32_t kLength = 100;
constexpr int kStep = 10;

std::shared_ptr<AbstractElement> solidAt(int32_t start)
{
    auto e = std::make_shared<RqSolidElement>();
    e->setTimes(start, start + kLength);
    return e;
}

// Back-to-back elements, every tenth one selected.
struct EditedTrack {
    std::vector<AbstractElementRef> prototype;

    explicit EditedTrack(int size)
    {
        // The heap keeps what a released copy freed: otherwise it is handed back to the system
        // and the edit pays the page faults of taking it again.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        for (int i = 0; i < size; ++i)
            prototype.push_back(solidAt(i * kLength));
    }

    // A new copy to edit, made where the last one lay: released first, so that the copies do
    // not interleave with each other's freed blocks and every edit meets the same heap.
    Track& fresh()
    {
        track.reset();
        track = std::make_unique<Track>();
        track->cloneElementsFrom(prototype);
        for (size_t i = 0; i < track->elements.size(); ++i)
            track->elements[i]->selected = i % kStep == 0;
        return *track;
    }

    std::unique_ptr<Track> track;
};

void moveATenth(benchmark::State& state)
{
    EditedTrack source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Track& track = source.fresh();
        state.ResumeTiming();
        track.moveSelectedElementsBy(kLength * 3 / 2);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(moveATenth)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void retimeATenth(benchmark::State& state)
{
    EditedTrack source(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Track& track = source.fresh();
        state.ResumeTiming();
        track.setSelectedElementsDuration(kLength * 2);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(retimeATenth)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void addATenth(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    EditedTrack source(size);
    for (auto _ : state) {
        state.PauseTiming();
        Track& track = source.fresh();
        std::vector<AbstractElementRef> added;
        for (int i = 0; i < size; i += kStep)
            added.push_back(solidAt(i * kLength + kLength / 2));
        state.ResumeTiming();
        track.addElements(added);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(addATenth)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Solid, crossfade, solid, crossfade... back to back.
void refreshHalfCrossfades(benchmark::State& state)
{
    Track track;
    std::vector<AbstractElementRef> list;
    for (int i = 0; i < state.range(0); ++i) {
        AbstractElementRef e = i % 2 == 0 ? solidAt(0) : std::make_shared<CrossfadeElement>();
        e->setTimes(i * kLength, (i + 1) * kLength);
        list.push_back(e);
    }
    track.cloneElementsFrom(list);
    for (auto _ : state) {
        track.refreshNeighbors();
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(refreshHalfCrossfades)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

} // namespace
