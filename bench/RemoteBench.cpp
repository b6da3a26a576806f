// What talking to a remote controller costs: parsing a short "minfo" reply and a 161-line "cp"
// parameter dump, the duplicate check of an add against 1,000 queued records, and one command's
// round trip through the serial loop and a simulated remote (the loop's 10 ms read pass allows
// about 100 a second), a radio prop's full factory-parameter load: the 161-line "cp" dump read
// twice, compared, normalised and stored, and the time a stop takes to reach the remote while a
// desk's fader floods it with settings.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/RqMainVariables.h"
#include "sim/RemoteSim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

const std::string minfoReply =
    "minfo\r\nINF>HW:KSC-2.1;DT:20210803_20210803;NS:4;M:G;SB:f;ST:idle;VC:3.91;RF:2427\r\nCMD>OK\r\n";

std::shared_ptr<ks::RemoteDevice> classicRemoteAt(ks::sim::RemoteSim& sim)
{
    return std::make_shared<ks::RemoteDevice>(ks::AbstractSerial::makePort(sim.path()), nullptr,
                                              ks::RemoteType::Classic);
}

std::string cpDump()
{
    std::string text = "cp 0x1a2b\r\n";
    for (int i = 0; i < 160; ++i)
        text += "PAR>K:param" + std::to_string(i) + ";V:" + std::to_string(i * 37 % 1000) + ";T:i\r\n";
    return text + "CMD>OK\r\n";
}

void BM_ParseMinfoReply(benchmark::State& state)
{
    for (auto _ : state) {
        ks::RemoteCmdList reply("minfo", minfoReply, false);
        benchmark::DoNotOptimize(reply.ok);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseMinfoReply);

void BM_ParseParameterDump(benchmark::State& state)
{
    const std::string text = cpDump();
    for (auto _ : state) {
        ks::RemoteCmdList reply("cp 0x1a2b", text, false);
        if (reply.lines.size() != 160)
            state.SkipWithError("dump not parsed");
        benchmark::DoNotOptimize(reply.lines.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseParameterDump);

// An add that walks all 1,000 queued records and is dropped as the twin of the last one.
void BM_DuplicateCheckAtThousandRecords(benchmark::State& state)
{
    const int mode = int(state.range(0));
    ks::RemoteCmdQueue queue(nullptr, nullptr, nullptr);
    for (int i = 0; i < 1000; ++i)
        queue.addUniqueRaw(ks::RemoteCmd("dcmd" + std::to_string(i) + " 0x1a,fsi"));
    const ks::RemoteCmd twin = ks::RemoteCmd("dcmd999 0x1a,fsi").setDedupMode(mode);
    for (auto _ : state)
        queue.addUniqueRaw(twin);
    if (queue.size() != 1000)
        state.SkipWithError("the twin was queued");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuplicateCheckAtThousandRecords)->Arg(1)->Arg(2);

void BM_RoundTripThroughTheSimulator(benchmark::State& state)
{
    ks::sim::RemoteSim sim;
    auto remote = classicRemoteAt(sim);
    std::mutex mutex;
    std::condition_variable answered;
    int replies = 0;
    int failures = 0;
    for (auto _ : state) {
        int expected = 0;
        {
            std::lock_guard lock(mutex);
            expected = replies + 1;
        }
        remote->cmdQueue->addRecord(ks::RemoteCmd("gping 0").setReplyCallbackAlways([&](ks::RemoteCmdList reply) {
            std::lock_guard lock(mutex);
            ++replies;
            failures += reply.ok ? 0 : 1;
            answered.notify_all();
        }));
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return replies >= expected; });
    }
    remote->stop();
    if (failures > 0)
        state.SkipWithError("a command was not answered OK");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoundTripThroughTheSimulator)->Unit(benchmark::kMillisecond)->UseRealTime();

// One load from "trt" to the stored list, every reply parsed from its text as the serial loop
// would hand it over.
void BM_FactoryLoadOfFullDump(benchmark::State& state)
{
    auto firmware = std::make_shared<ks::RqFirmware>(ks::RemoteType::Classic);
    auto queue = std::make_shared<ks::RemoteCmdQueue>(nullptr, nullptr, firmware);
    auto settings = std::make_shared<ks::RemoteFactorySettings>(queue, std::make_shared<ks::RqMainVariables>(),
                                                                [] { return std::string("32"); });
    std::string dump;
    for (int i = 0; i < 161; ++i)
        dump += "DCR>param" + std::to_string(i) + ":" + std::to_string(i * 37 % 1000) + "\r\n";
    auto answer = [&](const std::string& command) {
        std::string body;
        if (command.ends_with(",cp"))
            body = dump;
        else if (command.ends_with(",trt"))
            body = "DCR>7260\r\n";
        else if (command.ends_with(",trp"))
            body = "DCR>0x19030400\r\n";
        return command + "\r\n" + body + "CMD>OK\r\n";
    };
    for (auto _ : state) {
        bool done = false;
        settings->loadConfig([&] { done = true; });
        while (auto record = queue->popFront())
            record->dispatch(ks::RemoteCmdList(record->command, answer(record->command), false));
        if (!done || settings->getLoadedParams().size() != 161)
            state.SkipWithError("load did not finish");
        // The status lines would pile up over millions of loads.
        while (settings->messages->size() > 0)
            settings->messages->popFront();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FactoryLoadOfFullDump);

// From a stop to its bytes at the remote, while a fader sends 2,000 position settings a second
// (the remote takes a few dozen): each stop waits for the command under way at most.
void BM_StopUnderAFloodOfSettings(benchmark::State& state)
{
    using namespace std::chrono;
    ks::sim::RemoteSim sim;
    auto remote = classicRemoteAt(sim);
    std::mutex mutex;
    std::condition_variable arrived;
    int stops = 0;
    int settings = 0;
    sim.watchCommands([&](const std::string& command) {
        std::lock_guard lock(mutex);
        if (command.rfind("sstop", 0) == 0)
            ++stops;
        else if (command.rfind("lprog", 0) == 0)
            ++settings;
        arrived.notify_all();
    });
    std::atomic<bool> flooding{true};
    std::thread fader([&] {
        for (int value = 0; flooding; ++value) {
            remote->sendRemotePlayerProgram("S" + std::to_string(value % 100));
            std::this_thread::sleep_for(microseconds(500));
        }
    });
    for (auto _ : state) {
        // The settings flow for a while before each stop, as on stage.
        std::this_thread::sleep_for(milliseconds(200));
        std::unique_lock lock(mutex);
        const int expected = stops + 1;
        lock.unlock();
        const auto start = steady_clock::now();
        remote->stopShow();
        lock.lock();
        if (!arrived.wait_for(lock, seconds(30), [&] { return stops >= expected; })) {
            state.SkipWithError("the stop did not reach the remote within 30 s");
            break;
        }
        state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
    }
    flooding = false;
    fader.join();
    remote->stop();
    std::lock_guard lock(mutex);
    state.counters["settingsSent"] = settings;
}
BENCHMARK(BM_StopUnderAFloodOfSettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
