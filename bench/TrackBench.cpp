// Editing a long track: 1,000 selected elements spread through a track of 10,000; the merged
// track of a two-strip prop whose strips change colour at different times.
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/MergedTrack.h"
#include "model/Track.h"
#include "model/TrackGroup.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ks;

constexpr int kTrackSize = 10000;
constexpr int kSelected = 1000;
constexpr int32_t kLength = 100;

std::shared_ptr<AbstractElement> solidAt(int32_t start)
{
    auto e = std::make_shared<RqSolidElement>();
    e->setTimes(start, start + kLength);
    return e;
}

// Elements back to back, every tenth one selected. Added in one batch in time order (each
// goes to the end, one neighbour refresh): the set-up stays linear in the track's size.
Track makeTrack()
{
    Track track;
    std::vector<std::shared_ptr<AbstractElement>> elements;
    elements.reserve(kTrackSize);
    for (int i = 0; i < kTrackSize; ++i)
        elements.push_back(solidAt(i * kLength));
    // A batch may extend the show's end; single adds here did not.
    const int32_t showEnd = showEndTime;
    track.addElements(elements);
    showEndTime = showEnd;
    track.deselectAll();
    for (int i = 0; i < kTrackSize; i += kTrackSize / kSelected)
        track.elements[static_cast<size_t>(i)]->selected = true;
    return track;
}

void insertIntoLongTrack(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Track track = makeTrack();
        std::vector<std::shared_ptr<AbstractElement>> added;
        for (int i = 0; i < kSelected; ++i)
            added.push_back(solidAt(i * 10 * kLength + kLength / 2));
        state.ResumeTiming();
        track.addElements(added);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(insertIntoLongTrack)->Unit(benchmark::kMillisecond);

void moveSelection(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Track track = makeTrack();
        state.ResumeTiming();
        track.moveSelectedElementsBy(kLength * 3 / 2);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(moveSelection)->Unit(benchmark::kMillisecond);

void retimeSelection(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Track track = makeTrack();
        state.ResumeTiming();
        track.setSelectedElementsDuration(kLength * 2);
        benchmark::DoNotOptimize(track.elements.data());
    }
}
BENCHMARK(retimeSelection)->Unit(benchmark::kMillisecond);

// 2,000 elements per strip, the second strip half an element behind: 4,000 slices.
void mergeTwoStrips(benchmark::State& state)
{
    constexpr int kPerStrip = 2000;
    Rectf area, clip;
    TrackGroup group(&area, &clip);
    DeviceConfig model;
    model.segments = {DeviceSegment(40, HardwareParams()), DeviceSegment(40, HardwareParams())};
    group.setDeviceConfig(model);
    for (int i = 0; i < kPerStrip; ++i) {
        group.getTracks()[0]->addElement(solidAt(i * kLength), false);
        group.getTracks()[1]->addElement(solidAt(i * kLength + kLength / 2), false);
    }
    showStartTime = 0;
    showEndTime = kPerStrip * kLength;
    for (auto _ : state) {
        TrackRef merged = buildMergedTrack(group, model.mergeSegments(), false);
        benchmark::DoNotOptimize(merged->elements.data());
    }
}
BENCHMARK(mergeTwoStrips)->Unit(benchmark::kMillisecond);

} // namespace
