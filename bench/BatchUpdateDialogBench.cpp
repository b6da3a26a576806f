// One frame of the open batch update dialog in the radio step with 100 rows: 4 remotes of the new
// type with 25 radio props each on simulated ports. A frame is the manager's step, the dialog's
// update, the windows' redraw check and the draw; the budget is 16.7 ms.
#include "comm/DeviceList.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "sim/RemoteSim.h"

#include "support/GlContext.h"
#include "support/PortSandbox.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace ks;

// The two constants multiply to the 100 props that the setup waits for.
constexpr int remoteCount = 4;
constexpr int propsPerRemote = 25;

// Builds the simulated remotes, waits untimed until every prop is listed, and then times only the
// frames of the open dialog.
void BM_BatchUpdateDialogFrame(benchmark::State& state)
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

    test::TempDataDir data;
    test::PortSandbox ports;
    // Declared before the device list, manager and dialog, so these local references are dropped
    // before the simulated remotes are destroyed.
    std::array<sim::RemoteSim, remoteCount> remotes;
    for (int r = 0; r < remoteCount; ++r) {
        auto& sim = remotes[static_cast<size_t>(r)];
        sim::RemoteSim::State remoteState;
        remoteState.hardware = "KSC-1";
        remoteState.date = "20210802120000";
        sim.setState(remoteState);
        for (int p = 0; p < propsPerRemote; ++p) {
            char id[8];
            // Gives each remote its own block of hexadecimal ids: the first has 100 to 118, the
            // fourth 400 to 418. They stay distinct while propsPerRemote is at most 0x100. The
            // address and the list line must carry the same id.
            std::snprintf(id, sizeof id, "%x", 0x100 * (r + 1) + p);
            sim::RemoteSim::Prop prop;
            prop.address = std::string("0x") + id;
            prop.listLine = std::string("GRP>R:s;DA:") + id + ";LA:1;FL:IG---+";
            prop.name = std::string("Prop ") + id;
            prop.productId = "K101";
            prop.infoLine = "INF>HW:RQ1-1.0.0;DT:20210205";
            sim.addProp(prop);
        }
        sim::RemoteSim::Reply banner;
        banner.echo = "";
        banner.lines = {"HW:KSC-1"};
        banner.final = "";
        sim.script("v", banner);
        sim.peer().listAs(0x1669, 0x1026);
    }
    DeviceList::Options options;
    options.startPolling = false;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    auto manager = std::make_shared<UpdateFwManager>(devices);
    manager->updateList.setMode(UpdateList::modeRadio);
    // The checks are driven from here, since startPolling is off. Timing must not begin with fewer
    // rows, as the frame would then cost less than the one meant to be measured; after 300 s the
    // benchmark is skipped with an error.
    const bool listed = test::waitFor(
        [&] {
            devices->checkDevices();
            manager->updateList.refresh();
            return manager->updateList.getDisplayedDevices().size() == remoteCount * propsPerRemote;
        },
        std::chrono::seconds(300));
    if (!listed) {
        state.SkipWithError("the props were not listed");
        return;
    }
    auto dialog = std::make_shared<BatchUpdateFwDialog>(manager, BatchUpdateFwDialog::makeFormat());
    dialog->reopen();

    // The order is that of a real frame: state first, then the redraw check, then drawing. The
    // result of pollRender is not used, so draw runs in every iteration.
    for (auto _ : state) {
        manager->update();
        dialog->update();
        for (auto& window : dialog->windows)
            window->pollRender();
        dialog->draw();
        Draw::flush();
    }
    state.counters["rows"] = double(dialog->listContent->components.size());
    // The inverted rate is the time per frame divided by 16.7 ms. For 1000 frames in 1.67 s, 1000
    // * 0.0167 / 1.67 = 10, inverted 0.1: a tenth of the budget. Above 1 the frame is too slow.
    state.counters["frame_budget_share"] =
        benchmark::Counter(double(state.iterations()) * 0.0167, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    dialog->close();
}
// Real time makes the budget share count wall time, including any waiting, and not just this
// thread's processor time.
BENCHMARK(BM_BatchUpdateDialogFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
