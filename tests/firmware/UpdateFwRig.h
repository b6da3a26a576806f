#pragma once
// The firmware update manager over a real device list of simulated remotes and pixel props in a
// port sandbox. Frames are stepped by the test: a frame is the manager's update, and the frames
// that wait for a device's procedure also run a discovery pass before it, as the device list's
// polling thread would (it hands a restarted prop's boot port over). The list's and the
// application's clocks are moved by hand; the file dialog answers through the dialog runner.
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/ZpoiForUpdate.h"
#include "fw/Dialogs.h"
#include "fw/Serial.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/FakeClock.h"
#include "support/FirmwareLines.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace ks::test {

// The runs of a page as text, one per line, for readable failures.
inline std::string runsOf(const FormatedText& text)
{
    std::string out;
    for (const auto& run : text.runs)
        out += run.text + "|";
    return out;
}

// A fault of the link in the middle of a transfer, as a user meets it in a batch or in the wizard.
enum class LinkFault { Drop, Stall, Unplug };

struct LinkFaultRun {
    const char* name;
    LinkFault fault;
    bool batch;
};

inline void PrintTo(const LinkFaultRun& run, std::ostream* out)
{
    *out << run.name;
}

inline std::string linkFaultRunName(const ::testing::TestParamInfo<LinkFaultRun>& info)
{
    return info.param.name;
}

// Every fault of the link, in a batch and in the wizard.
inline std::vector<LinkFaultRun> everyLinkFaultRun()
{
    return {{"dropInABatch", LinkFault::Drop, true},      {"dropInTheWizard", LinkFault::Drop, false},
            {"stallInABatch", LinkFault::Stall, true},    {"stallInTheWizard", LinkFault::Stall, false},
            {"unplugInABatch", LinkFault::Unplug, true}, {"unplugInTheWizard", LinkFault::Unplug, false}};
}

struct RigProp {
    std::string id;
    std::string productId = "K101";
    std::string hardware = "RQ1-1.0.0";
};

class UpdateFwRig : public ::testing::Test {
protected:
    UpdateFwRig()
    {
        setAppClock(appClock.fn());
        DeviceList::Options options;
        options.startPolling = false;
        options.clock = clock.fn();
        devices = std::make_shared<DeviceList>(std::move(options));
        devices->firmwareConfig->zpoiFirmware = {0.37f, 0.37f};
        UpdateFwManager::Options managerOptions;
        managerOptions.otaStartPause = std::chrono::milliseconds(0);
        manager = std::make_shared<UpdateFwManager>(devices, std::move(managerOptions));
    }
    ~UpdateFwRig() override
    {
        manager.reset();
        devices.reset();
        fw::dialogs::setRunner({});
        setAppClock({});
    }

    UpdateList& list() { return manager->updateList; }
    int status() const { return manager->status.load(); }
    int selection() const { return manager->selection.load(); }
    // As the application's frame: the devices' own step, then the manager's.
    void frame()
    {
        devices->updateDevices();
        manager->update();
    }

    // A remote of `kind` with its props in its group, as the update list's tests make them. With
    // `fixedLink` it keeps its port when it is unplugged and plugged in again.
    sim::RemoteSim& addRemote(RemoteType kind, const std::vector<RigProp>& props = {}, bool fixedLink = false)
    {
        auto& sim = *remotes.emplace_back(std::make_unique<sim::RemoteSim>());
        if (fixedLink)
            sim.useFixedLink();
        sim::RemoteSim::State state;
        state.hardware = kind == RemoteType::Classic ? "KSM-1" : kind == RemoteType::New ? "KSC-1" : "radu-1";
        state.date = "20210802120000";
        sim.setState(state);
        sim.setMasterLine("GRP>R:m;DA:10");
        for (const auto& spec : props) {
            sim::RemoteSim::Prop prop;
            prop.address = "0x" + spec.id;
            prop.listLine = "GRP>R:s;DA:" + spec.id + ";LA:1;FL:IG---+";
            prop.name = "Prop " + spec.id;
            prop.productId = spec.productId;
            prop.infoLine = "INF>HW:" + spec.hardware + ";DT:20210205";
            sim.addProp(prop);
        }
        if (kind == RemoteType::Classic) {
            sim.plugIn();
        } else if (kind == RemoteType::Pro) {
            sim.plugInPro();
        } else {
            sim::RemoteSim::Reply banner;
            banner.echo = "";
            banner.lines = {"HW:KSC-1"};
            banner.final = "";
            sim.script("v", banner);
            sim.plugInNewType();
        }
        return sim;
    }
    // Firmware 0.30 is below the library's 0.37; a whole image brings the prop back with 0.37.
    // Restarted, it gets its port name back, as a USB device does: the port tells it is the prop
    // that was updated.
    sim::ZpoiSim& addZpoi(const std::string& info = "ZPOI4_72_v0.30_x")
    {
        auto& sim = *zpois.emplace_back(std::make_unique<sim::ZpoiSim>(info, 4096));
        sim.setInfoAfterUpdate("ZPOI4_72_v0.37_x");
        sim.useFixedLink();
        sim.plugIn();
        return sim;
    }
    std::shared_ptr<ZpoiDevice> zpoiOn(const sim::ZpoiSim& sim) { return devices->getZpoiByPort(sim.path()); }
    std::shared_ptr<RemoteDevice> remoteOn(const sim::RemoteSim& sim) { return devices->getRemoteByPort(sim.path()); }

    // Discovery passes until every listed simulator has its initialised device and every remote
    // knows its props; a probe answered too late is asked again after its back-off. Then a frame.
    void discover()
    {
        int polls = 0;
        devices->checkDevices();
        ASSERT_TRUE(waitFor(
            [&] {
                if (++polls % 250 == 0) {
                    clock.advance(DeviceList::probeBackoff);
                    devices->checkDevices();
                }
                const auto listed = fw::serial::listPorts();
                auto present = [&](const std::string& path) {
                    return std::any_of(listed.begin(), listed.end(),
                                       [&](const fw::serial::PortInfo& port) { return port.port == path; });
                };
                for (const auto& sim : zpois) {
                    const auto zpoi = present(sim->path()) ? zpoiOn(*sim) : nullptr;
                    if (present(sim->path()) && (!zpoi || !zpoi->isInitialized()))
                        return false;
                }
                for (const auto& sim : remotes)
                    if (present(sim->path()) && !remoteOn(*sim))
                        return false;
                for (const auto& remote : devices->getRemoteDevices()) {
                    if (!remote->isInitialized() || remote->getHexId().empty())
                        return false;
                    for (const auto& slave : remote->slaveList->getSlaves(false))
                        if (slave->mainVariables->getProductId().empty() || slave->getName() == "N/A" ||
                            !slave->isInGroup())
                            return false;
                }
                return true;
            },
            std::chrono::seconds(60)));
        frame();
    }

    // Frames, each after a discovery pass, until `done` holds (false after the limit).
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        return waitFor(
            [&] {
                devices->checkDevices();
                frame();
                return done();
            },
            limit);
    }

    struct Report {
        bool error = false;
        std::string text;
    };
    // From now on every finish report the manager gets is kept, in order (the callback is handed
    // to a procedure when it starts). The manager takes it under the same lock: a test that sees
    // the report sees its status and the list's mark too, and one that sees the status waits in
    // reportsSoFar for the report.
    void recordReports() { keepReports(manager->callbackFinishUpdate); }
    // The same for another of the manager's finish callbacks, into the same list.
    void keepReports(UpdateFwManager::FinishCallback& callback)
    {
        callback = [this, inner = callback](FormatedText text, bool error) {
            std::lock_guard lock(reportMutex);
            reports.push_back({error, runsOf(text)});
            inner(std::move(text), error);
        };
    }
    std::vector<Report> reportsSoFar() const
    {
        std::lock_guard lock(reportMutex);
        return reports;
    }

    // A firmware file in a folder of the test's own; returns its path.
    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        const auto folder = ports.data().root() / "chosen";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
    // The file dialog answers `path` (empty: cancelled) and records the filters it was given.
    void answerDialog(const std::filesystem::path& path)
    {
        fw::dialogs::setRunner([this, path](const std::vector<std::string>& argv) {
            dialogArgs.push_back(argv);
            fw::dialogs::RunResult result;
            result.exitCode = path.empty() ? 1 : 0;
            result.output = path.empty() ? "" : path.string() + "\n";
            return result;
        });
    }

    // Pixel-prop firmware lines of the form the prop's boot loader takes.
    static std::string firmwareText(size_t lines)
    {
        std::string text;
        for (const auto& line : test::firmwareLines(lines))
            text += line + "\r\n";
        return text;
    }
    // A pixel-prop image of `lines` lines, the last its end record: the prop restarts with it.
    static std::string firmwareImage(size_t lines)
    {
        return firmwareText(lines - 1) + test::hexEndRecord + "\r\n";
    }
    // The firmware library's image under `name`, found before the shipped ones of its family.
    void putInLibrary(const std::string& name, const std::string& text)
    {
        std::ofstream(devices->firmwareConfig->libraryDir / name, std::ios::binary) << text;
    }

    PortSandbox ports;
    FakeClock clock{100.0};
    FakeClock appClock{10.0};
    std::vector<std::unique_ptr<sim::RemoteSim>> remotes;
    std::vector<std::unique_ptr<sim::ZpoiSim>> zpois;
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<UpdateFwManager> manager;
    std::vector<std::vector<std::string>> dialogArgs;
    mutable std::mutex reportMutex;
    std::vector<Report> reports;
};

} // namespace ks::test
