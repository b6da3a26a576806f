// Laying out a 100 KB change log in the update dialog, on the main thread when the checker's
// text changes: it has to fit into one 16.7 ms frame.
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "gui/dialogs/UpdateCheckerDialog.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ks;

const std::string& changelog()
{
    static const std::string text = [] {
        std::string t;
        for (int i = 0; t.size() < 100 * 1024; ++i) {
            t += "- Version 4." + std::to_string(i) + ": faster upload to the props, fixed colours of the "
                 "preview and a clearer status line when a device is not found.";
            t += i % 5 == 4 ? "\n\n" : "\n";
        }
        return t;
    }();
    return text;
}

void BM_ChangelogLayout100KB(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    ViewStack::setContentScale(1.0f);
    size_t lines = 0;
    for (auto _ : state) {
        auto wrapped = UpdateCheckerChangelogContent::wrapLines(changelog(), 408.0f);
        lines = wrapped.size();
        benchmark::DoNotOptimize(wrapped);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ChangelogLayout100KB)->Unit(benchmark::kMillisecond);

} // namespace
