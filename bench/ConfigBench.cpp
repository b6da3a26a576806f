// One frame of the open device configurator: the model's synchronisation of every field with the
// edited parameters, then the updates of the parameters page and the outputs page (buffer bars,
// segment rows), over 3 outputs of 16 segments. With the Advanced summary, the synchronisation
// also writes out the whole edited set as text. The frame budget is 16.7 ms.
#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RqFactorySettings.h"
#include "comm/remote/RqMainVariables.h"
#include "core/Developer.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "gui/ConfigParamControl.h"
#include "gui/dialogs/ConfigOutputContent.h"
#include "gui/dialogs/ConfigParamContent.h"

#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ks;

// Parameters as a device reports them, without a device.
class HeldSettings : public RqFactorySettings {
public:
    HeldSettings() : RqFactorySettings(std::make_shared<RqMainVariables>())
    {
        messages = std::make_shared<ConfigMessageQueue>();
    }
    void loadConfigInDevice() override {}
    void loadParam(std::string) override {}
    void loadConfig(std::function<void()>) override {}
    void applyChanges(std::function<void()>) override {}
    void loadUptimeCounter() override {}
    void writeProductDate(int, int, int) override {}
};

// Three outputs of 16 segments of 10 LEDs over a 160-LED buffer.
std::vector<std::pair<std::string, std::string>> fullParams()
{
    std::vector<std::pair<std::string, std::string>> params = {
        {"ustr", "Bench"},          {"buf-sz", "160"},         {"ab-pos", "0x00000050"},
        {"brcfg", "0x00007FFF"},    {"w2sleep", "0x001B7740"}, {"pid", "0x52393939"},
    };
    for (int n = 0; n < 3; ++n) {
        params.emplace_back(RqFactorySettings::lsParamName(n, "tp"), "0x00020001");
        params.emplace_back(RqFactorySettings::lsParamName(n, "cfg"), "0x000202FF");
        params.emplace_back(RqFactorySettings::lsParamName(n, "sz"), "160");
        for (int s = 0; s < 16; ++s) {
            params.emplace_back(RqFactorySettings::lsSubParamName(n, s, "vmf"), std::to_string(s * 10));
            params.emplace_back(RqFactorySettings::lsSubParamName(n, s, "vmt"), std::to_string(s * 10 + 9));
            params.emplace_back(RqFactorySettings::lsSubParamName(n, s, "vmn"), "10");
        }
    }
    return params;
}

void BM_ConfigFrame(benchmark::State& state)
{
    test::GlContext* context = test::GlContext::get();
    if (!context) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    context->makeCurrent();
    Draw::init();
    UiTextures::load();
    ViewStack::setContentScale(1.0f);
    const bool advanced = state.range(0) != 0;
    Developer::configShowParams = advanced;

    auto settings = std::make_shared<HeldSettings>();
    settings->loadFromLines(fullParams());
    auto model = std::make_shared<ConfigParamControl>(settings);
    model->loadFromSettings();
    model->showAdvanced = advanced;
    model->lastShowAdvanced = advanced;

    Rectf paramWindow(0, 70, 270, 490);
    Rectf paramRect = paramWindow;
    Rectf outputWindow(270, 70, 800, 490);
    Rectf outputRect = outputWindow;
    auto paramPage = std::make_shared<ConfigParamContent>(paramRect, paramWindow, model);
    auto outputPage = std::make_shared<ConfigOutputContent>(outputRect, outputWindow, model);
    outputPage->setComponents();
    paramPage->setComponents();
    paramPage->activate();
    outputPage->activate();
    model->syncToSettings();

    for (auto _ : state) {
        model->syncToSettings();
        paramPage->update();
        outputPage->update();
        benchmark::DoNotOptimize(model->summaryText.data());
    }
    state.counters["segments"] = 48;
    Developer::configShowParams = false;
}
BENCHMARK(BM_ConfigFrame)->ArgName("advanced")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
