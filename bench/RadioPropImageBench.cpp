// Preparing a 1 MB radio-prop image for the remote: the Base64 lines of the line transfer, and
// every framed, summed packet of the quick transfer at 128 and 512 bytes. Both run once per update
// on the serial thread, next to a transfer that takes minutes.
#include "comm/remote/HsrFwContainer.h"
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
    ks::RemoteUpdater updater(nullptr, nullptr, nullptr);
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

} // namespace
