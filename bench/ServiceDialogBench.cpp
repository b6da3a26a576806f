// One frame of the open service dialog with 3 remote controllers of 50 radio props each, on
// simulated ports: the check of the listed entries, the 153 lines polling their devices, and the
// page of the marked device. Well under 1 ms is the goal.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "firmware/UpdateFwManager.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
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

void BM_ServiceDialogFrame(benchmark::State& state)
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
    // A global, set before the list and the dialog exist so that the run does not depend on what
    // it held earlier.
    connectedDevicesOnly = false;

    test::TempDataDir data;
    test::PortSandbox ports;
    // Declared ahead of the device list and the dialog. Locals are destroyed in reverse order, so
    // the simulated remotes outlast these local handles to their users.
    std::array<sim::RemoteSim, 3> remotes;
    for (int r = 0; r < 3; ++r) {
        remotes[static_cast<size_t>(r)].setState({});
        for (int p = 0; p < 50; ++p) {
            char id[8];
            // Ids run from 10 to 41 in hexadecimal (p = 49 gives 0x41), so two digits are enough.
            // They are unique within one remote but repeat on the other two, where the names still
            // differ, as in "Prop 2.49". The address and the list line are built from the same id
            // and so agree.
            std::snprintf(id, sizeof id, "%02x", 0x10 + p);
            sim::RemoteSim::Prop prop;
            prop.address = std::string("0x") + id;
            prop.listLine = std::string("GRP>R:s;DA:") + id + ";FL:IG---+";
            prop.name = "Prop " + std::to_string(r) + "." + std::to_string(p);
            prop.productId = "K101";
            prop.infoLine = "INF>HW:RQ1;DT:20210803120000;PD:K101;UN:" + prop.name;
            prop.bankLines = {"1:abcd1234 400 0 [Show]"};
            remotes[static_cast<size_t>(r)].addProp(prop);
        }
        remotes[static_cast<size_t>(r)].plugIn();
    }
    DeviceList::Options options;
    // With startPolling off, the wait below calls checkDevices itself on each try, until the list
    // is complete or 120 seconds are over.
    options.startPolling = false;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    const bool listed = test::waitFor(
        [&] {
            devices->checkDevices();
            // 3 remotes and 3 * 50 props make 153 entries. Waiting for the exact number keeps a
            // half-filled list from being measured.
            return devices->getServiceEntryCount() == 153;
        },
        std::chrono::seconds(120));
    if (!listed) {
        state.SkipWithError("the props were not listed");
        return;
    }
    // Index 1 exists because the wait has just confirmed 153 entries. The mark is set before the
    // dialog opens, so that its first update already finds a marked device.
    devices->getServiceHandles()[1]->mark();
    auto dialog = std::make_shared<ServiceDialog>(devices, std::make_shared<UpdateFwManager>(devices), ServiceDialog::makeFormat());
    dialog->reopen();
    // One update ahead of the timed loop keeps the work of the first frame after opening out of
    // the measurement.
    dialog->update();

    for (auto _ : state) {
        dialog->update();
        benchmark::DoNotOptimize(dialog->listContent->lineCount);
    }
    state.counters["lines"] = dialog->listContent->lineCount;
    dialog->close();
}
BENCHMARK(BM_ServiceDialogFrame)->Unit(benchmark::kMicrosecond);

} // namespace
