// What the device polling costs with 8 ports listed: the listing every 100 ms, and a discovery
// pass over ports that all belong to devices already.
#include "core/ViewState.h"
#include "comm/DeviceList.h"
#include "fw/Serial.h"
#include "sim/PtyPeer.h"
#include "support/FakeSerialDevice.h"
#include "support/TempDataDir.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

struct EightPorts {
    EightPorts()
    {
        ks::appDataDir = data.appData();
        ks::fw::serial::testing::hideSystemPorts(true);
        for (auto& peer : peers)
            peer.listAs(0x04d8, 0x00df);
    }
    ~EightPorts()
    {
        ks::fw::serial::testing::clearPorts();
        ks::fw::serial::testing::hideSystemPorts(false);
    }

    ks::test::TempDataDir data;
    std::array<ks::sim::PtyPeer, 8> peers;
};

void BM_PortListing(benchmark::State& state)
{
    EightPorts ports;
    for (auto _ : state)
        benchmark::DoNotOptimize(ks::fw::serial::listPorts());
}
BENCHMARK(BM_PortListing);

// The machine's own ports as the system lists them, which the polling thread also pays for.
void BM_SystemPortListing(benchmark::State& state)
{
    ks::fw::serial::testing::hideSystemPorts(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(ks::fw::serial::listPorts());
}
BENCHMARK(BM_SystemPortListing)->Unit(benchmark::kMicrosecond);

void BM_DiscoveryPassWithEightDevices(benchmark::State& state)
{
    EightPorts ports;
    ks::test::FakeDeviceMakers fakes;
    ks::DeviceList::Options options;
    options.makers = fakes.makers();
    options.startPolling = false;
    ks::DeviceList list(std::move(options));
    list.checkDevices();
    if (list.getDevices().size() != 8)
        state.SkipWithError("the eight devices were not made");
    for (auto _ : state)
        list.checkDevices();
}
BENCHMARK(BM_DiscoveryPassWithEightDevices)->Unit(benchmark::kMicrosecond);

} // namespace
