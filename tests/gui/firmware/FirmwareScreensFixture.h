#pragma once
// The firmware screens over a real device list and update manager, with simulated devices on
// pseudo-terminals, an application window of 1280 x 800 and a target of the same size to draw in.
#include "ui/DialogFixture.h"

#include "comm/DeviceList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/ZpoiForUpdate.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/FakeClock.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>

namespace ks::test {

class FirmwareScreensFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        setAppClock(appClock.fn());
        setTarget(ivec2(1280, 800));
        DeviceList::Options options;
        options.startPolling = false;
        options.probeReplyWaitMs = probeReplyWaitMs;
        devices = std::make_shared<DeviceList>(std::move(options));
        // The library holds the pixel props' image: an update is offered only with it.
        const auto library = devices->firmwareConfig->libraryDir;
        std::filesystem::create_directories(library);
        std::ofstream(library / "zav-poi4-9.99.hex", std::ios::binary)
            << ":10000000214601360121470136007EFE09D21901A0\r\n:00000001FF\r\n";
        manager = std::make_shared<UpdateFwManager>(devices);
    }
    void TearDown() override
    {
        Dialog::clearAll();
        manager.reset();
        devices.reset();
        setAppClock({});
        DialogFixture::TearDown();
    }

    sim::ZpoiSim& addZpoi(const std::string& info = "ZPOI4_72_v0.30_x")
    {
        auto& sim = zpois.emplace_back(info, 4096);
        sim.plugIn();
        return sim;
    }
    // Until the list holds `count` pixel props that know what they are, and the update list has
    // their entries.
    void discover(size_t count)
    {
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            manager->updateList.refresh();
            auto props = devices->getZpoiDevices();
            return props.size() == count &&
                   std::all_of(props.begin(), props.end(), [](const auto& p) { return p->initialized.load(); }) &&
                   manager->updateList.getZpois().size() >= count;
        }));
        manager->updateList.refresh();
    }

    // A remote of the new type with radio props "2a", "2b", ... in its group.
    sim::RemoteSim& addNewRemote(const std::vector<std::string>& props)
    {
        auto& sim = remotes.emplace_back();
        sim::RemoteSim::State state;
        state.hardware = "KSC-1";
        state.date = "20210802120000";
        sim.setState(state);
        for (const auto& id : props) {
            sim::RemoteSim::Prop prop;
            prop.address = "0x" + id;
            prop.listLine = "GRP>R:s;DA:" + id + ";LA:1;FL:IG---+";
            prop.name = "Prop " + id;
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
        return sim;
    }
    // Until the one remote knows its `props` radio props and the update list has their entries.
    void discoverRemote(size_t props)
    {
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            manager->updateList.refresh();
            const auto remote = devices->getFirstNewTypeRemote();
            if (!remote || !remote->isInitialized())
                return false;
            const auto slaves = remote->slaveList->getSlaves(false);
            return slaves.size() == props && std::all_of(slaves.begin(), slaves.end(), [](const auto& s) {
                       return !s->mainVariables->getProductId().empty() && s->isInGroup();
                   }) && manager->updateList.getSlaves().size() == props;
        }, std::chrono::seconds(60)));
        manager->updateList.refresh();
    }

    FakeClock appClock;
    PortSandbox ports;
    std::list<sim::ZpoiSim> zpois;
    std::list<sim::RemoteSim> remotes;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<UpdateFwManager> manager;
};

} // namespace ks::test
