// What OSC costs: encoding and decoding 4 KB messages and bundles, and a flood of 10,000
// datagrams a second from a loopback sender for 10 s against the application's receiver, its
// I/O context polled once per 60 Hz frame as the frame loop polls it. The flood reports the time
// each frame spends in the poll (against the 16.7 ms a frame has), how many of the datagrams to a
// known address were handled (the kernel drops what the socket cannot hold while a frame is
// late), and what the status list holds while no dialog shows it. A tenth of the datagrams go to
// addresses never seen before.
#include "comm/ConfigMessageQueue.h"
#include "core/Callbacks.h"
#include "osc/IoPoll.h"
#include "osc/OscBundle.h"
#include "osc/OscReceiver.h"
#include "support/OscTools.h"

#include <benchmark/benchmark.h>

#include <asio/ip/udp.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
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

void BM_FloodOfDatagrams(benchmark::State& state)
{
    constexpr int perSecond = 10000;
    constexpr int seconds = 10;
    constexpr auto frame = microseconds(16667);
    for (auto _ : state) {
        asio::io_context io;
        auto osc = std::make_shared<ks::OscReceiver>(io);
        int known = 0;
        ks::onOscDynamic.add([&known](std::string) { ++known; });
        osc->port = ks::test::freeUdpPort();
        osc->setOscOn();
        if (!osc->receiver) {
            state.SkipWithError("cannot listen");
            return;
        }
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

} // namespace
