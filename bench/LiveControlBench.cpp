// A ten-second colour drag in the live control panel at 60 frames per second, against a
// simulated remote on a line of 115200 baud. Every frame the drag moves the hue (as the colour
// wheel writes it into the segment) and the panel sends one program text. Reported: the texts
// sent and arrived, the longest the remote's queue grew, and the time from a change to its text
// reaching the remote (mean, 95th percentile, longest). One real-time run.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "utils/Color.h"

#include "fw/Fbo.h"
#include "fw/GlState.h"

#include "support/GlContext.h"
#include "support/ListedRemote.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ks;
using Clock = std::chrono::steady_clock;

void BM_LiveColourDragAt115200Baud(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    auto fbo = gl::Fbo::create(1000, 610);
    gl::ScopedFramebuffer bind(fbo);
    gl::ScopedViewport viewport(fbo->getSize());
    ViewStack::push(vec2(1000, 610), vec2(0.0f));

    test::ListedRemote remote;
    if (!remote.connect()) {
        state.SkipWithError("the simulated remote was not found");
        ViewStack::pop();
        return;
    }
    remote.sim.peer().setLineRate(115200);
    Rectf area(0, 0, 1000, 610);
    Rectf view(0, 0, 1000, 610);
    auto variables = std::make_shared<LiveControlVariables>();
    auto panel = std::make_shared<LiveControlContent>(area, view, remote.list, variables);
    panel->activate();

    constexpr int frames = 600;
    const auto frameTime = std::chrono::microseconds(16667);
    std::map<std::string, Clock::time_point> madeAt;
    std::vector<std::string> made;
    size_t longestQueue = 0;
    for (auto _ : state) {
        auto next = Clock::now();
        for (int f = 0; f < frames; ++f) {
            variables->getCurrentSegment()->color = utils::hsv2rgb(static_cast<float>(f) / frames, 1.0f, 1.0f);
            const auto changed = Clock::now();
            panel->update();
            const std::string line = "lprog 0," + variables->buildProgramCommand();
            if (madeAt.emplace(line, changed).second)
                made.push_back(line);
            longestQueue = std::max(longestQueue, remote.remote->cmdQueue->size());
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
        // The backlog drains before the run ends.
        test::waitFor([&] { return remote.sim.countCommands(made.back()) > 0; }, std::chrono::minutes(5));
    }

    const auto lines = remote.sim.commands();
    const auto times = remote.sim.commandTimes();
    std::vector<double> latencies;
    for (size_t i = 0; i < lines.size(); ++i)
        if (auto it = madeAt.find(lines[i]); it != madeAt.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(times[i] - it->second).count());
    std::sort(latencies.begin(), latencies.end());
    double sum = 0;
    for (double l : latencies)
        sum += l;
    state.counters["texts_sent"] = static_cast<double>(made.size());
    state.counters["texts_arrived"] = static_cast<double>(latencies.size());
    state.counters["longest_queue"] = static_cast<double>(longestQueue);
    if (!latencies.empty()) {
        state.counters["latency_mean_ms"] = sum / static_cast<double>(latencies.size());
        state.counters["latency_p95_ms"] = latencies[latencies.size() * 95 / 100];
        state.counters["latency_max_ms"] = latencies.back();
    }
    if (latencies.size() != made.size())
        state.SkipWithError("not every text reached the remote");
    panel.reset();
    ViewStack::pop();
}
BENCHMARK(BM_LiveColourDragAt115200Baud)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
