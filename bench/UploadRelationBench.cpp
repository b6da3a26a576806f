// Building a radio-prop upload for a 10-minute group of 1,000 elements: the QSF script is built
// and compiled on the main thread inside the relation's constructor, so it is paid in one frame.
// Counter: the share of a 16.7 ms frame one construction takes.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"
#include "upload/UploadRelation.h"

#include <benchmark/benchmark.h>

namespace {

class RadioProp : public ks::DeviceHandle {
public:
    std::string getName() override { return "bench"; }
    ks::DeviceSegment getDeviceSegment() override
    {
        return ks::DeviceSegment(100, ks::HardwareParams(1000, 1000, 1, 0));
    }
    bool isSlaveHandle() override { return true; }
};

void BM_RadioPropRelation(benchmark::State& state)
{
    ks::resetProjectGlobals();
    ks::showStartTime = 0;
    ks::showEndTime = 600000;
    ks::Rectf area, clip;
    auto track = std::make_shared<ks::Track>(&area, &clip, -1.0f);
    for (int i = 0; i < 1000; ++i) {
        auto e = std::make_shared<ks::RqSolidElement>(ks::Color(float(i % 7) / 7.0f, 0.5f, 1.0f));
        e->setTimes(i * 600, i * 600 + 550);
        track->addElement(e, false);
    }
    auto group = std::make_shared<ks::TrackGroup>(&area, &clip, track);
    group->setDeviceConfig(ks::DeviceConfig(1));
    group->setName("Bench");
    ks::DeviceList::Options options;
    options.startPolling = false;
    auto devices = std::make_shared<ks::DeviceList>(std::move(options));
    std::vector<ks::DeviceHandleRef> handles{std::make_shared<RadioProp>()};

    for (auto _ : state) {
        group->getDataCacheList().clear();
        ks::UploadRelation relation(devices, handles, group, 0, 1);
        benchmark::DoNotOptimize(relation);
    }
    state.counters["frames_16_7ms"] =
        benchmark::Counter(double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RadioPropRelation)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
