// One frame of the batch update window's list: the refresh over every connected device and the
// row snapshot of every entry, with 3 new-type remotes of 30 radio props each and 10 pixel props
// on simulated ports. The frame budget is 16.7 ms; the counter gives the share of it one frame's
// list work takes.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "firmware/UpdateList.h"
#include "fw/Serial.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/TempDataDir.h"

#include "core/ViewState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ks::sim::RemoteSim;
using ks::sim::ZpoiSim;

// Builds a simulated set of remotes and pixel props, waits until the device list has found them
// all, then times one refresh plus a read of each entry's info. The rig owns the simulators, the
// device list and the update list; the update list works on the device list and on two atomics of
// the rig. Discovery runs before the timed loop, so its waiting does not count.
constexpr int remoteCount = 3;
constexpr int propsPerRemote = 30;
constexpr int pixelProps = 10;

struct Rig {
    Rig()
    {
        // The data directory and the emptied port list have to be in place before the simulators
        // and the device list are made.
        ks::appDataDir = data.appData();
        ks::fw::serial::testing::hideSystemPorts(true);
        ks::fw::serial::testing::clearPorts();
        for (int r = 0; r < remoteCount; ++r) {
            auto& sim = *remotes.emplace_back(std::make_unique<RemoteSim>());
            RemoteSim::State state;
            state.hardware = "KSC-1";
            state.date = "20210802120000";
            sim.setState(state);
            for (int p = 0; p < propsPerRemote; ++p) {
                char id[8];
                // Ids differ across remotes: remote 0 counts from 100 to 11d, remote 2 from 300 to
                // 31d, in hex. Three digits fit the buffer.
                std::snprintf(id, sizeof id, "%x", 0x100 * (r + 1) + p);
                RemoteSim::Prop prop;
                prop.address = std::string("0x") + id;
                prop.listLine = std::string("GRP>R:s;DA:") + id + ";LA:1;FL:IG---+";
                prop.name = std::string("Prop ") + id;
                prop.productId = "K101";
                prop.infoLine = "INF>HW:RQ1-1.0.0;DT:20210205";
                sim.addProp(prop);
            }
            RemoteSim::Reply banner;
            banner.echo = "";
            banner.lines = {"HW:KSC-1"};
            banner.final = "";
            sim.script("v", banner);
            sim.peer().listAs(0x1669, 0x1026);
        }
        for (int z = 0; z < pixelProps; ++z)
            zpois.emplace_back(std::make_unique<ZpoiSim>("ZPOI4_72_v0.30_x", 4096))->plugIn();
        ks::DeviceList::Options options;
        // Without polling, device checks are driven by the passes in discover(), and the timed
        // loop calls none itself.
        options.startPolling = false;
        devices = std::make_shared<ks::DeviceList>(std::move(options));
        list = std::make_unique<ks::UpdateList>(devices, &selection, &status);
    }
    ~Rig()
    {
        // The update list goes before the device list it uses, and the ports are cleared after
        // both. The simulators are members, so they are still alive here.
        list.reset();
        devices.reset();
        ks::fw::serial::testing::clearPorts();
        ks::fw::serial::testing::hideSystemPorts(false);
    }
    // Passes until every prop is in its remote's group and has told its product.
    bool discover()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (std::chrono::steady_clock::now() < until) {
            devices->checkDevices();
            list->refresh();
            // Both counts must match exactly, 90 radio props and 10 pixel props. After 300 seconds
            // without a match the result is false and the benchmark is skipped.
            if (list->getSlaves().size() == remoteCount * propsPerRemote && list->getZpois().size() == pixelProps)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }

    ks::test::TempDataDir data;
    std::vector<std::unique_ptr<RemoteSim>> remotes;
    std::vector<std::unique_ptr<ZpoiSim>> zpois;
    // Declared before the list, which gets their addresses, so they outlive it.
    std::atomic<int> selection{-1};
    std::atomic<int> status{0};
    std::shared_ptr<ks::DeviceList> devices;
    std::unique_ptr<ks::UpdateList> list;
};

void BM_UpdateListFrame(benchmark::State& state)
{
    Rig rig;
    if (!rig.discover()) {
        state.SkipWithError("the devices did not all show up");
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        rig.list->refresh();
        for (const auto& entry : rig.list->getDevices())
            benchmark::DoNotOptimize(entry->getInfo());
        rows = rig.list->getDevices().size();
    }
    state.counters["entries"] = double(rows);
    // Inverted rate: elapsed seconds divided by iterations times 0.0167. A frame of 167 us gives
    // 0.01, one percent of the budget.
    state.counters["frame_budget_share"] =
        benchmark::Counter(double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateListFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
