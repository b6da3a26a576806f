// What OSC costs: encoding and decoding 4 KB messages and bundles; a flood of 10,000 datagrams
// a second from a loopback sender for 10 s against the application's receiver, its I/O context
// polled once per 60 Hz frame as the frame loop polls it, reporting the time each frame spends
// in the poll (against the 16.7 ms a frame has), how many of the datagrams to a known address
// were handed on (the receiving thread keeps only the newest of a setting a frame has not taken
// yet), and what the status list holds while no dialog shows it (a tenth of the datagrams go to
// addresses never seen before); and, while a desk sends 2,000 settings a second, the time from a
// stop datagram to the stop's bytes at a simulated remote right behind a 2-s and a 30-s burst, with
// frames at 60, 10 (the idle rate) and 2 a second; and a 30-s flood of stops: the memory it
// takes, and a play sent after it.
#include "comm/AbstractSerial.h"
#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "osc/IoPoll.h"
#include "osc/OscBundle.h"
#include "osc/OscReceiver.h"
#include "sim/RemoteSim.h"
#include "support/OscTools.h"

#include <benchmark/benchmark.h>

#include <asio/ip/udp.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono;

ks::osc::Message bigMessage()
{
    ks::osc::Message message("/kestrelon/blob");
    message.append(int32_t(7));
    message.append(std::string(64, 'x'));
    message.append(ks::osc::ByteBuffer(4000, 0x5a));
    return message;
}

ks::osc::Bundle bigBundle()
{
    ks::osc::Bundle bundle;
    for (int i = 0; i < 40; ++i) {
        ks::osc::Message message("/kestrelon/dynmode");
        message.append(int32_t(i));
        message.append(int32_t(5));
        message.append(std::string(60, 'y'));
        bundle.append(message);
    }
    return bundle;
}

void BM_EncodeMessage4K(benchmark::State& state)
{
    ks::osc::Message message = bigMessage();
    for (auto _ : state) {
        // A change makes it stale, so each round encodes.
        message.setAddress("/kestrelon/blob");
        benchmark::DoNotOptimize(message.getPacketBuffer()->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message.getPacketSize()));
}
BENCHMARK(BM_EncodeMessage4K);

void BM_DecodeMessage4K(benchmark::State& state)
{
    const auto packet = bigMessage().getPacketBuffer();
    for (auto _ : state) {
        std::vector<ks::osc::Message> messages;
        if (!ks::osc::ReceiverBase::decodeData(packet->data() + 4, packet->size() - 4, messages))
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet->size()));
}
BENCHMARK(BM_DecodeMessage4K);

void BM_EncodeBundle4K(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        ks::osc::Bundle bundle = bigBundle();
        bytes = bundle.getPacketSize();
        benchmark::DoNotOptimize(bundle.getPacketBuffer()->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_EncodeBundle4K);

void BM_DecodeBundle4K(benchmark::State& state)
{
    const auto packet = bigBundle().getPacketBuffer();
    for (auto _ : state) {
        std::vector<ks::osc::Message> messages;
        if (!ks::osc::ReceiverBase::decodeData(packet->data() + 4, packet->size() - 4, messages) ||
            messages.size() != 40)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(packet->size()));
}
BENCHMARK(BM_DecodeBundle4K);

// A receiver listening on a free loopback port; none, and the benchmark skipped, when it cannot.
std::shared_ptr<ks::OscReceiver> listeningReceiver(asio::io_context& io, benchmark::State& state)
{
    auto osc = std::make_shared<ks::OscReceiver>(io);
    osc->port = ks::test::freeUdpPort();
    osc->setOscOn();
    if (!osc->receiver) {
        state.SkipWithError("cannot listen");
        return nullptr;
    }
    return osc;
}

void BM_FloodOfDatagrams(benchmark::State& state)
{
    constexpr int perSecond = 10000;
    constexpr int seconds = 10;
    constexpr auto frame = microseconds(16667);
    for (auto _ : state) {
        asio::io_context io;
        int known = 0;
        ks::onOscDynamic.add([&known](std::string) { ++known; });
        const auto osc = listeningReceiver(io, state);
        if (!osc)
            return;
        std::atomic<bool> done = false;
        std::atomic<int> sent = 0;
        std::thread sender([&] {
            asio::io_context senderIo;
            asio::ip::udp::socket socket(senderIo, asio::ip::udp::v4());
            const asio::ip::udp::endpoint to(asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(osc->port));
            ks::osc::Message known("/kestrelon/dynmode");
            known.append(int32_t(3));
            known.append(int32_t(5));
            const auto knownPacket = known.getPacketBuffer();
            const auto start = steady_clock::now();
            // 100 every 10 ms.
            for (int tick = 0; tick < perSecond * seconds / 100; ++tick) {
                for (int i = 0; i < 100; ++i) {
                    const int n = tick * 100 + i;
                    if (n % 10 == 0) {
                        const auto unknown = ks::osc::Message("/flood/" + std::to_string(n)).getPacketBuffer();
                        socket.send_to(asio::buffer(unknown->data() + 4, unknown->size() - 4), to);
                    } else {
                        socket.send_to(asio::buffer(knownPacket->data() + 4, knownPacket->size() - 4), to);
                    }
                    ++sent;
                }
                std::this_thread::sleep_until(start + milliseconds(10 * (tick + 1)));
            }
            done = true;
        });
        double worstMs = 0;
        double totalMs = 0;
        int frames = 0;
        auto next = steady_clock::now();
        while (true) {
            const auto begin = steady_clock::now();
            const size_t ran = ks::pollIo(io);
            const double ms = duration<double, std::milli>(steady_clock::now() - begin).count();
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
            ++frames;
            // The kernel may drop what its socket buffer cannot hold; the loop ends after a quiet frame.
            if (done && ran == 0)
                break;
            next += frame;
            std::this_thread::sleep_until(next);
        }
        sender.join();
        size_t queueBytes = 0;
        const auto lines = osc->messageQueue->getLines();
        for (const auto& line : lines)
            queueBytes += line.text.capacity() + sizeof line;
        state.counters["datagramsSent"] = double(sent.load());
        state.counters["knownSent"] = perSecond * seconds * 0.9;
        state.counters["knownHandled"] = double(known);
        state.counters["frames"] = frames;
        state.counters["meanPollMs"] = totalMs / std::max(frames, 1);
        state.counters["worstPollMs"] = worstMs;
        state.counters["frameBudgetMs"] = 16.667;
        state.counters["queueLines"] = double(lines.size());
        state.counters["queueBytes"] = double(queueBytes);
    }
}
BENCHMARK(BM_FloodOfDatagrams)->Iterations(1)->Unit(benchmark::kSecond);

// A datagram to the receiver's port from a socket of its own.
class Desk {
public:
    explicit Desk(uint16_t port) : socket(io, asio::ip::udp::v4()), to(asio::ip::make_address("127.0.0.1"), port) {}
    void send(const ks::osc::Message& message)
    {
        const auto packet = ks::osc::Message(message).getPacketBuffer();
        socket.send_to(asio::buffer(packet->data() + 4, packet->size() - 4), to);
    }

private:
    asio::io_context io;
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint to;
};

// The frame loop on a thread of its own at `period`: the poll of the I/O context, the stop action
// as the playback clock takes it (every one pending), and the receiver's end-of-frame update.
class Frames {
public:
    Frames(asio::io_context& io, ks::OscReceiver& osc, ks::RemoteDevice& remote, milliseconds period)
        : thread([&io, &osc, &remote, period, this] {
              auto next = steady_clock::now();
              while (running) {
                  ks::pollIo(io);
                  bool stop = false;
                  while (ks::takeAction(ks::action::StopToShowStart))
                      stop = true;
                  if (stop) {
                      remote.stopShow();
                      ++stopsActedOn;
                  }
                  osc.update();
                  next += period;
                  std::this_thread::sleep_until(next);
              }
              // What the frames left is the receiver's to close, on this thread.
              const auto begin = steady_clock::now();
              osc.shutdown();
              shutdownMs = duration<double, std::milli>(steady_clock::now() - begin).count();
          })
    {
    }
    ~Frames() { join(); }
    void join()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> stopsActedOn{0};
    double shutdownMs = 0;

private:
    std::atomic<bool> running{true};
    std::thread thread;
};

// The resident memory of this process now, in bytes.
double residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) * 1024.0;
    return 0.0;
}

// A simulated remote and what it got: stops, plays and the rest counted as they arrive.
struct WatchedRemote {
    WatchedRemote()
    {
        sim.watchCommands([this](const std::string& command) {
            std::lock_guard lock(mutex);
            if (command.rfind("sstop", 0) == 0)
                ++stops;
            else if (command.rfind("splay", 0) == 0 || command.rfind("sstart", 0) == 0)
                ++plays;
            else
                ++others;
            arrived.notify_all();
        });
        remote = std::make_shared<ks::RemoteDevice>(ks::AbstractSerial::makePort(sim.path()), nullptr,
                                                    ks::RemoteType::Classic);
        // Its firmware read, so that it is sent what the application sends a remote of today.
        remote->initialize();
        const auto start = steady_clock::now();
        while (!(remote->isInitialized() && remote->isIdle()) && steady_clock::now() - start < seconds(30))
            std::this_thread::sleep_for(milliseconds(10));
        {
            std::lock_guard lock(mutex);
            others = 0;
        }
        ks::onOscDynamic.clear();
        ks::onOscBrightness.clear();
        ks::onOscColor.clear();
        ks::onOscRunShow.clear();
        ks::onOscDynamic.add([r = remote](std::string text) { r->sendRemotePlayerProgram(text); });
        ks::onOscBrightness.add([r = remote](int level) { r->sendBrightness(level); });
        ks::onOscColor.add([r = remote](std::string text) { r->sendRemotePlayerColor(text); });
        // The playback clock's start with the devices, at once.
        ks::onOscRunShow.add([r = remote](int, int, int) { r->playShow(); });
    }
    ~WatchedRemote()
    {
        remote->stop();
        ks::onOscDynamic.clear();
        ks::onOscBrightness.clear();
        ks::onOscColor.clear();
        ks::onOscRunShow.clear();
        sim.watchCommands({});
    }
    // Waits until `count` reaches `expected`; false after `limit`.
    bool waitFor(const int& count, int expected, seconds limit)
    {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, limit, [&] { return count >= expected; });
    }
    int read(const int& count)
    {
        std::lock_guard lock(mutex);
        return count;
    }

    ks::sim::RemoteSim sim;
    std::shared_ptr<ks::RemoteDevice> remote;
    std::mutex mutex;
    std::condition_variable arrived;
    int stops = 0;
    int plays = 0;
    int others = 0;
};

// From the stop datagram to "sstop" read by the simulated remote, right behind a desk's burst of
// 2,000 settings a second (positions, colours, brightness) lasting the seconds given, with frames
// at the period given in ms. The goal is 1 s.
void BM_StopDatagramToRemoteWithSlowFrames(benchmark::State& state)
{
    const auto framePeriod = milliseconds(state.range(0));
    const auto burst = seconds(state.range(1));
    WatchedRemote watched;
    asio::io_context io;
    const auto osc = listeningReceiver(io, state);
    if (!osc)
        return;
    const auto port = static_cast<uint16_t>(osc->port);
    Frames frames(io, *osc, *watched.remote, framePeriod);
    Desk out(port);
    const char* faders[] = {"/kestrelon/dynpos", "/kestrelon/brightness", "/kestrelon/dyncolorr"};
    double worst = 0;
    for (auto _ : state) {
        const int expected = watched.read(watched.stops) + 1;
        const auto burstStart = steady_clock::now();
        for (int n = 0; steady_clock::now() - burstStart < burst; ++n) {
            ks::osc::Message message(faders[n % 3]);
            message.append(int32_t(n % 100));
            out.send(message);
            // 2,000 a second, 20 every 10 ms.
            if (n % 20 == 19)
                std::this_thread::sleep_until(burstStart + milliseconds(10 * (n / 20 + 1)));
        }
        const auto start = steady_clock::now();
        out.send(ks::osc::Message("/kestrelon/stop"));
        if (!watched.waitFor(watched.stops, expected, seconds(30))) {
            state.SkipWithError("the stop did not reach the remote within 30 s");
            break;
        }
        const double took = duration<double>(steady_clock::now() - start).count();
        worst = std::max(worst, took);
        state.SetIterationTime(took);
    }
    frames.join();
    state.counters["framePeriodMs"] = double(state.range(0));
    state.counters["burstSeconds"] = double(state.range(1));
    state.counters["worstSeconds"] = worst;
    state.counters["goalSeconds"] = 1.0;
    state.counters["otherCommandsAtRemote"] = watched.read(watched.others);
}
BENCHMARK(BM_StopDatagramToRemoteWithSlowFrames)
    ->Args({16, 2})
    ->Args({100, 2})
    ->Args({500, 2})
    ->Args({16, 30})
    ->Args({500, 30})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A port flooded with "/kestrelon/stop" for 30 s from two desks as fast as loopback takes them,
// frames at 60 a second: how much the process grew, how many stops were acted on, how long the
// receiver took to close, and the time from a start sent right after the flood to its play at the
// simulated remote.
void BM_FloodOfStopsThenAPlay(benchmark::State& state)
{
    const auto flood = seconds(state.range(0));
    WatchedRemote watched;
    asio::io_context io;
    const auto osc = listeningReceiver(io, state);
    if (!osc)
        return;
    const auto port = static_cast<uint16_t>(osc->port);
    for (auto _ : state) {
        Frames frames(io, *osc, *watched.remote, milliseconds(16));
        const double before = residentBytes();
        double peak = before;
        std::atomic<long> sent{0};
        std::vector<std::thread> desks;
        for (int d = 0; d < 2; ++d)
            desks.emplace_back([&] {
                Desk out(port);
                const ks::osc::Message stop("/kestrelon/stop");
                const auto start = steady_clock::now();
                while (steady_clock::now() - start < flood) {
                    out.send(stop);
                    ++sent;
                }
            });
        const auto start = steady_clock::now();
        while (steady_clock::now() - start < flood) {
            std::this_thread::sleep_for(milliseconds(100));
            peak = std::max(peak, residentBytes());
        }
        for (auto& desk : desks)
            desk.join();
        const int plays = watched.read(watched.plays);
        const auto playSent = steady_clock::now();
        ks::osc::Message play("/kestrelon/start");
        play.append(int32_t(2));
        Desk(port).send(play);
        const bool arrived = watched.waitFor(watched.plays, plays + 1, seconds(30));
        const double playSeconds = duration<double>(steady_clock::now() - playSent).count();
        frames.join();
        if (!arrived) {
            state.SkipWithError("the play after the flood did not reach the remote within 30 s");
            break;
        }
        state.counters["stopsSent"] = double(sent.load());
        state.counters["stopsActedOn"] = frames.stopsActedOn.load();
        state.counters["growthMB"] = (peak - before) / 1e6;
        state.counters["playAfterFloodSeconds"] = playSeconds;
        state.counters["closeMs"] = frames.shutdownMs;
    }
}
BENCHMARK(BM_FloodOfStopsThenAPlay)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
