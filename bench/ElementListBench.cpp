// The key times every arrow key jumps between: the play range, the start and end of 50,000
// elements and 1,000 shown markers, sorted and each once.
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/ElementList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace ks;

void BM_CollectKeyTimes(benchmark::State& state)
{
    std::vector<AbstractElementRef> list;
    for (int32_t i = 0; i < 50000; ++i) {
        auto e = std::make_shared<RqSolidElement>();
        // Elements of several tracks interleave, so the times do not come in order.
        const int32_t start = (i % 8) * 37 + (i / 8) * 400;
        e->setTimes(start, start + 300);
        list.push_back(e);
    }
    showStartTime = 0;
    showEndTime = 2600000;
    showMarkers = true;
    timeMarkers.clear();
    for (int32_t i = 0; i < 1000; ++i)
        timeMarkers.push_back(Marker{i * 2500 + 11, i * 2500 + 11});
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::collectKeyTimes(list));
}
BENCHMARK(BM_CollectKeyTimes)->Unit(benchmark::kMicrosecond);

} // namespace
