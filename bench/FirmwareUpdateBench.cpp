// The firmware uploads of the remote and of the pixel prop: 10,000 lines of about 45 bytes, each
// confirmed by the simulated boot loader, which answers at once or at 115200 baud. Counters: host
// time per line and CPU time per line of the whole process (the simulator's share included). The
// waits for the answers block on the port: CPU per line stays far below the time per line.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

constexpr size_t lineCount = 10000;

std::string firmwareText()
{
    std::string text;
    for (size_t i = 0; i < lineCount; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, ":10%04zX00214601360121470136007EFE09D21901%02zX\r\n", (i * 16) & 0xffff,
                      i % 256);
        text += line;
    }
    return text;
}

// The process clock adds up the time of all threads, so the value can grow faster than wall time.
// Only the difference between two calls is used.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Returns false once the limit has passed with the flag still unset. Looking every 5 ms costs
// little CPU but can add about 5 ms to a measured upload, or 0.5 us a line over 10,000 lines.
bool waitFor(const std::atomic<bool>& flag, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!flag) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Takes seconds for one whole upload: 1 s of wall time becomes 100 us a line. The counters are
// assigned, not added up, so with several iterations the last one would count.
void report(benchmark::State& state, double wall, double cpu)
{
    state.counters["host_us_per_line"] = wall * 1e6 / double(lineCount);
    state.counters["cpu_us_per_line"] = cpu * 1e6 / double(lineCount);
}

void BM_RemoteFirmwareUpload(benchmark::State& state)
{
    const std::string text = firmwareText();
    ks::sim::RemoteSim sim;
    sim.setState({});
    sim.setMasterLine("GRP>R:m;DA:10");
    sim.startInBootLoader();
    sim.peer().setLineRate(static_cast<uint32_t>(state.range(0)));
    auto serial = ks::AbstractSerial::makePort(sim.path());
    auto remote = std::make_shared<ks::RemoteDevice>(serial, nullptr, ks::RemoteType::Classic);
    remote->initialize();
    // Reaching boot mode takes time after initialize, and waiting here keeps that out of the
    // measurement.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!remote->updater->isInBootMode() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::atomic<bool> failed{false};
        const auto start = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        remote->updater->setUpdateFw(text, "bench", [&](ks::FormatedText, bool isError) {
            // The result is stored before done, so a waiter that sees done also sees the right
            // value of failed.
            failed = isError;
            done = true;
        });
        // At 115200 baud and 10 bits a byte, 10,000 lines of 45 bytes need about 39 s, far below
        // this limit.
        if (!waitFor(done, std::chrono::seconds(600)) || failed) {
            state.SkipWithError("the upload failed");
            break;
        }
        // Reported before the wait below, so the counters end with the callback, while the
        // benchmark's own time also includes the updater's winding down.
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               cpuSeconds() - cpu);
        // The next run finds the boot loader again.
        while (remote->updater->isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        remote->updater->inBootMode = true;
        sim.startInBootLoader();
    }
    remote->stop();
}
// One upload is long enough to measure by itself. Real time is used because the benchmark thread
// mostly sleeps, and its CPU time would say little about the upload.
BENCHMARK(BM_RemoteFirmwareUpload)->Arg(0)->Arg(115200)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ZpoiFirmwareUpload(benchmark::State& state)
{
    const std::string text = firmwareText();
    for (auto _ : state) {
        state.PauseTiming();
        ks::sim::ZpoiSim sim("ZPOI4_72_v0.37_x", 4096);
        sim.setBootLoader("BOOT01\r\n", std::chrono::milliseconds(10));
        auto serial = ks::AbstractSerial::makePort(sim.path());
        auto zpoi = std::make_shared<ks::ZpoiDevice>(serial, "ZPOI4_72_v0.37_x", nullptr);
        std::atomic<bool> done{false};
        std::atomic<bool> failed{false};
        // Unlike with the remote, this call does not complete the upload: the text and callback
        // are handed over first, the simulator then opens a separate boot loader port, and
        // updateFw sends over that port.
        zpoi->setUpdateFw(text, "bench", [&](ks::FormatedText, bool isError) {
            failed = isError;
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sim.bootPeer() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!sim.bootPeer()) {
            state.SkipWithError("no boot loader");
            break;
        }
        // The line rate belongs to the boot loader's own port, so it can be set only once bootPeer
        // exists.
        sim.bootPeer()->setLineRate(static_cast<uint32_t>(state.range(0)));
        auto boot = ks::AbstractSerial::makePort(sim.bootPeer()->path());
        // Timing starts here, leaving out the simulator's creation and the wait for the boot port.
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        zpoi->updateFw(boot);
        if (!waitFor(done, std::chrono::seconds(600)) || failed) {
            state.SkipWithError("the upload failed");
            break;
        }
        report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               cpuSeconds() - cpu);
        zpoi->stop();
    }
}
BENCHMARK(BM_ZpoiFirmwareUpload)->Arg(0)->Arg(115200)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
