// Preparing a 1 MB radio-prop image for the remote: the Base64 lines of the line transfer, and
// every framed, summed packet of the quick transfer at 128 and 512 bytes. Both run once per update
// on the serial thread, next to a transfer that takes minutes. Then a whole line transfer of a
// 64 KB image, reply by reply, beside the 70 ms a prop is given between two lines.
#include "comm/remote/HsrFwContainer.h"
#include "comm/remote/PropUpdateRig.h"
#include "comm/remote/RemoteUpdater.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string image()
{
    std::string bytes(1 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

void BM_RadioPropImageLines(benchmark::State& state)
{
    const std::string data = image();
    ks::RemoteUpdater updater(nullptr, nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        updater.loadSlaveFirmware(data);
        benchmark::DoNotOptimize(updater.slaveLines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_RadioPropImageLines)->Unit(benchmark::kMillisecond);

void BM_RadioPropImagePackets(benchmark::State& state)
{
    const std::string data = image();
    ks::HsrFwContainer hsr;
    hsr.set(data);
    hsr.setPacketSizeByCpuId(state.range(0) == 512 ? 0x030FC241 : 0, ks::RemoteType::New);
    for (auto _ : state) {
        size_t bytes = hsr.getFirstPacketCommand("0x1a2b").size();
        while (hsr.getPosition() + 1 < data.size())
            bytes += hsr.getCommandSendPacket("0x1a2b").size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_RadioPropImagePackets)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_RadioPropChecksum(benchmark::State& state)
{
    const std::string data = image();
    for (auto _ : state)
        benchmark::DoNotOptimize(ks::HsrFwContainer::checksum(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_RadioPropChecksum)->Unit(benchmark::kMillisecond);

// The updater's own work per line (the reply handled, the next line built and queued) with the
// prop answering at once and the pauses counted, not slept: items per second against the
// 14.3 lines per second that the 70 ms pause allows.
void BM_RadioPropLegacyRun64k(benchmark::State& state)
{
    const std::string data = ks::test::propImage(64 * 1024);
    size_t lines = 0;
    int64_t pausedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ks::test::PropUpdateRig rig;
        ks::test::FakeProp prop;
        rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
        rig.run(prop);
        rig.pauses.clear();
        state.ResumeTiming();
        rig.updater->selectSlaveFirmwareFile(data, "bench.bin");
        rig.run(prop);
        state.PauseTiming();
        if (prop.image != data || rig.reports.errors != std::vector<bool>{false})
            state.SkipWithError("the prop does not hold the image");
        lines = rig.updater->slaveLines.size();
        pausedMs = 0;
        for (const int64_t ms : rig.pauses)
            pausedMs += ms;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    state.counters["lines"] = static_cast<double>(lines);
    // What the run's pauses add to a real transfer, in seconds.
    state.counters["pausedSeconds"] = static_cast<double>(pausedMs) / 1000.0;
}
BENCHMARK(BM_RadioPropLegacyRun64k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
