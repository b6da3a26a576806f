// A binary show of 102,400 bytes (101 blocks) uploaded to a simulated RQ2 device whose line runs
// at 115200 baud: the share of the line rate the block transfer achieves, and the time each block
// costs beyond its bytes on the line (the wait for the device's answer and the polling steps).
#include "comm/rq2/Rq2Rig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>

namespace {

constexpr uint32_t baud = 115200;
constexpr size_t showBytes = 102400;

void BM_Rq2BinaryUpload100KB(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    double lineShare = 0;
    double overheadMs = 0;
    double blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ks::test::Rq2Rig rig;
        rig.initialize();
        rig.sim.peer().setLineRate(baud);
        std::mutex mutex;
        Clock::time_point headerSeen, lastBlockSeen;
        int blockCount = 0;
        rig.sim.onCommandSeen([&](const std::string& command) {
            std::lock_guard lock(mutex);
            if (command.rfind("fW e", 0) == 0)
                headerSeen = Clock::now();
            if (command.rfind("fW #", 0) == 0) {
                lastBlockSeen = Clock::now();
                ++blockCount;
            }
        });
        const std::string show = ks::sim::makeRq2Show(0x12345678, showBytes);
        state.ResumeTiming();

        rig.device->uploadSequence(0, "Bench", show);
        rig.waitIdle();

        state.PauseTiming();
        if (rig.sim.bankData(1) != show)
            state.SkipWithError("the device does not hold the show");
        std::lock_guard lock(mutex);
        const double seconds = std::chrono::duration<double>(lastBlockSeen - headerSeen).count();
        // Block framing: "fW ", marker, two length bytes, two check bytes and the line feed.
        const double wireBytes = static_cast<double>(showBytes + static_cast<size_t>(blockCount) * 9);
        const double lineSeconds = wireBytes * 10.0 / baud;
        lineShare = lineSeconds / seconds;
        overheadMs = (seconds - lineSeconds) * 1000.0 / blockCount;
        blocks = blockCount;
        state.ResumeTiming();
    }
    state.counters["blocks"] = blocks;
    state.counters["lineShare"] = lineShare;
    state.counters["overheadMsPerBlock"] = overheadMs;
}
BENCHMARK(BM_Rq2BinaryUpload100KB)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
