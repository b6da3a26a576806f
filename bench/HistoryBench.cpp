// The undo ring on shows of 1,000 to 50,000 solid elements (10 groups of 4 tracks): one stored
// step, one restore, and the memory 200 steps hold at 10,000 elements with a shared picture.
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "timeline/history/History.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

using namespace ks;

constexpr int kGroups = 10;
constexpr int kTracksPerGroup = 4;
// Length of each element in the same time unit as setTimes. Elements on a track lie end to end:
// number 3 runs from 300 to 400.
constexpr int32_t kLength = 100;

// A track list filled with solid elements, together with the history that records it. The list,
// tracks and groups are all given the addresses of area and clip, so these two are declared first:
// members are destroyed in reverse order, and they outlast both the list and the history.
struct Show {
    Rectf area{0, 0, 100000, 40000};
    Rectf clip{0, 0, 1600, 900};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    History history;

    explicit Show(int elements)
    {
        list->setup(&area, &clip);
        // Integer division over the 40 tracks: 1,000 elements give 25 per track and 50,000 give
        // 1,250. A count that is not a multiple of 40 would lose its remainder, and the item rates
        // below would then be too high.
        const int perTrack = elements / (kGroups * kTracksPerGroup);
        std::vector<TrackGroupRef> groups;
        for (int g = 0; g < kGroups; ++g) {
            TrackGroupRef group;
            for (int t = 0; t < kTracksPerGroup; ++t) {
                auto track = std::make_shared<Track>(&area, &clip, -1.0f);
                // Hides the member of the same name until the end of this loop body; the TrackList
                // is meant again further down.
                std::vector<AbstractElementRef> list;
                for (int i = 0; i < perTrack; ++i) {
                    auto e = std::make_shared<RqSolidElement>();
                    e->setTimes(i * kLength, (i + 1) * kLength);
                    list.push_back(e);
                }
                track->addElements(list);
                track->deselectAll();
                // A group is constructed around its first track, so it can only be made once that
                // track is filled; the other three are added to it.
                if (!group)
                    group = std::make_shared<TrackGroup>(&area, &clip, track);
                else
                    group->addTrack(track);
            }
            groups.push_back(group);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& current) { current = groups; });
        Image picture;
        picture.id = 1;
        picture.surface = std::make_shared<Surface>(1000, 200, false);
        list->imageBuffer.setRecords({picture});
        list->checkForChanges();
        history.setup(list, nullptr);
    }

    // Nothing in the show changes between calls, so repeated steps all record the same content.
    void storeStep()
    {
        history.storeRequested = true;
        history.store();
    }
};

void BM_HistoryStore(benchmark::State& state)
{
    // Built before the timed loop, so the cost of filling the tracks stays out of the result.
    Show show(static_cast<int>(state.range(0)));
    for (auto _ : state)
        show.storeStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HistoryStore)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_HistoryRestore(benchmark::State& state)
{
    Show show(static_cast<int>(state.range(0)));
    // Stored ahead of the loop so that the undo has a step to work on; the redo then brings each
    // iteration back to where it began.
    show.storeStep();
    // Each iteration is two restores: an undo and the redo back.
    for (auto _ : state) {
        show.history.undoRequested = true;
        show.history.undo();
        show.history.redoRequested = true;
        show.history.redo();
    }
    // Counts both restores: 10,000 elements make 20,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
}
BENCHMARK(BM_HistoryRestore)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_HistoryMemoryOf200Steps(benchmark::State& state)
{
    for (auto _ : state) {
        Show show(10000);
        // Bytes in use on the heap, read after the show is built so that the difference covers
        // only what storing the steps adds.
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < History::maxSteps; ++i)
            show.storeStep();
        const size_t after = mallinfo2().uordblks;
        state.counters["MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        // Growth spread evenly over the steps: 2 MB over 200 steps would read 10.24 kB each.
        state.counters["kB/step"] = static_cast<double>(after - before) / 1024.0 / History::maxSteps;
    }
}
// The counters are the result here; the reported time also includes building the show.
BENCHMARK(BM_HistoryMemoryOf200Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
