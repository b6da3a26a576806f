// What OSC streams and the status list cost: the end test of a TCP connection while a
// 1,000,000-byte SLIP packet (under the 1 MiB cap) arrives one byte at a time, as read-until asks
// it after every arrival, with the connection's memory of the bytes already searched and, on a
// shorter packet, the plain test that searches every unconsumed byte again on each arrival; and
// the status indicator's redraw (layout and drawing) with ten long lines that wrap.
#include "comm/ConfigMessageQueue.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/ConfigStatusIndicator.h"
#include "osc/OscReceiverTcp.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace ks;

// Feeds the unit one byte at a time; the test finds its end only with the last byte.
template <typename EndTest>
bool feedByteByByte(size_t size, EndTest test)
{
    asio::streambuf buffer(osc::ReceiverTcp::maxUnitSize);
    const char start = char(osc::SLIPPacketFraming::END);
    const char body = 'x';
    bool found = false;
    for (size_t i = 0; i < size; ++i) {
        const char byte = (i == 0 || i + 1 == size) ? start : body;
        asio::buffer_copy(buffer.prepare(1), asio::buffer(&byte, 1));
        buffer.commit(1);
        const auto data = buffer.data();
        found = test(osc::StreamIterator::begin(data), osc::StreamIterator::end(data)).second;
        if (found != (i + 1 == size))
            return false;
    }
    return found;
}

void BM_SlipUnitByteByByte(benchmark::State& state)
{
    const auto size = static_cast<size_t>(state.range(0));
    const bool remembering = state.range(1) != 0;
    auto framing = std::make_shared<osc::SLIPPacketFraming>();
    for (auto _ : state) {
        bool ok = false;
        if (remembering) {
            // The connection's end test, as read-until calls it.
            asio::io_context io;
            osc::ReceiverTcp::Connection connection(std::make_shared<asio::ip::tcp::socket>(io), {}, 0, framing);
            ok = feedByteByByte(size, [&](auto begin, auto end) { return connection.findEnd(begin, end); });
        } else {
            ok = feedByteByByte(size, [&](auto begin, auto end) { return framing->findPacketEnd(begin, end); });
        }
        if (!ok)
            state.SkipWithError("the unit's end was missed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_SlipUnitByteByByte)
    ->Args({1000000, 1})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_StatusIndicatorRedraw(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    ViewStack::push(vec2(700.0f, 300.0f), vec2(0.0f));
    Rectf parent(0, 0, 700, 250);
    Rectf clip(0, 0, 700, 250);
    auto queue = std::make_shared<ConfigMessageQueue>();
    for (int i = 0; i < 10; ++i) {
        std::string line = ">>> /kestrelon/start args(5) ";
        while (line.size() < 300)
            line += " INTEGER_32 : " + std::to_string(i * 1000 + int(line.size()));
        queue->push(line, false, i % 3);
    }
    ConfigStatusIndicator::Format format;
    format.align = 2;
    format.lineCount = 10;
    format.width = 620.0f;
    format.drawBackground = true;
    format.title = "Listening:";
    ConfigStatusIndicator indicator(parent, clip, vec2(0.0f, 30.0f), queue, format);
    for (auto _ : state) {
        indicator.draw();
        Draw::flush();
    }
    state.counters["displayLines"] = double(indicator.buildLines().size());
    ViewStack::pop();
}
BENCHMARK(BM_StatusIndicatorRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
