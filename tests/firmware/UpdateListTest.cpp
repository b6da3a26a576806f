// The batch update list over a real device list of simulated remotes and pixel props: which
// devices get entries and keep them, the display mode, the status line, the uid check the
// remotes' updaters call during a batch, the update targets and the ping of a row. Refreshed as
// frames would, with the list's and the application's clocks moved by hand.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "core/Constants.h"
#include "core/UpdateSwitches.h"
#include "firmware/RemoteForUpdate.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/UpdateList.h"
#include "firmware/ZpoiForUpdate.h"
#include "fw/Serial.h"
#include "sim/RemoteSim.h"
#include "sim/ZpoiSim.h"
#include "support/FakeClock.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using sim::RemoteSim;
using sim::ZpoiSim;

struct PropSpec {
    std::string id;
    std::string productId = "K101";
    std::string hardware = "RQ1-1.0.0";
};

class UpdateListTest : public ::testing::Test {
protected:
    UpdateListTest()
    {
        setAppClock(appClock.fn());
        DeviceList::Options options;
        options.startPolling = false;
        options.clock = clock.fn();
        devices = std::make_shared<DeviceList>(std::move(options));
        list = std::make_unique<UpdateList>(devices, &selection, &status);
    }
    ~UpdateListTest() override
    {
        list.reset();
        devices.reset();
        setAppClock({});
    }

    // A remote of `kind` with its props in its group; classic ones by their USB id, new-type ones
    // by their answer to "v", Zuvevu Zivs by theirs.
    RemoteSim& addRemote(RemoteType kind, const std::vector<PropSpec>& props, const std::string& date = "20210802120000")
    {
        auto& sim = *remotes.emplace_back(std::make_unique<RemoteSim>());
        RemoteSim::State state;
        state.hardware = kind == RemoteType::Classic ? "KSM-1" : kind == RemoteType::New ? "KSC-1" : "radu-1";
        state.date = date;
        sim.setState(state);
        for (const auto& spec : props) {
            RemoteSim::Prop prop;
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
            RemoteSim::Reply banner;
            banner.echo = "";
            banner.lines = {"HW:KSC-1"};
            banner.final = "";
            sim.script("v", banner);
            sim.peer().listAs(0x1669, 0x1026);
        }
        return sim;
    }
    ZpoiSim& addZpoi(const std::string& info = "ZPOI4_72_v0.30_x")
    {
        auto& sim = *zpois.emplace_back(std::make_unique<ZpoiSim>(info, 4096));
        sim.plugIn();
        return sim;
    }
    std::shared_ptr<RemoteDevice> remoteOn(const RemoteSim& sim)
    {
        return devices->getRemoteByPort(sim.path());
    }
    // Passes, as the polling thread makes them, until every remote knows its props and what they
    // are (a remote asks a prop what it is once it has seen it in its group). On a loaded machine
    // the answer to "v" may come after the probe stopped listening: the port then waits out its
    // back-off on the list's clock, which only the test moves, before a pass asks it again.
    void discover()
    {
        devices->checkDevices();
        int polls = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                if (++polls % 250 == 0) {
                    clock.advance(DeviceList::probeBackoff);
                    devices->checkDevices();
                }
                // Every simulator still listed has its device; a pixel prop's knows what it is.
                const auto listed = fw::serial::listPorts();
                auto present = [&](const std::string& path) {
                    return std::any_of(listed.begin(), listed.end(),
                                       [&](const fw::serial::PortInfo& port) { return port.port == path; });
                };
                for (const auto& sim : zpois) {
                    const auto zpoi = present(sim->path()) ? devices->getZpoiByPort(sim->path()) : nullptr;
                    if (present(sim->path()) && (!zpoi || !zpoi->isInitialized()))
                        return false;
                }
                for (const auto& sim : remotes)
                    if (present(sim->path()) && !devices->getRemoteByPort(sim->path()))
                        return false;
                for (const auto& remote : devices->getRemoteDevices()) {
                    if (!remote->isInitialized())
                        return false;
                    for (const auto& slave : remote->slaveList->getSlaves(false))
                        if (slave->mainVariables->getProductId().empty() || slave->getName() == "N/A" ||
                            !slave->isInGroup())
                            return false;
                }
                return true;
            },
            60s))
            << [&] {
                   std::string out;
                   for (const auto& remote : devices->getRemoteDevices()) {
                       out += remote->getName() + " init " + std::to_string(remote->isInitialized()) + ":";
                       for (const auto& slave : remote->slaveList->getSlaves(false))
                           out += " [" + slave->getName() + "/" + slave->mainVariables->getProductId() + "]";
                       out += "\n";
                   }
                   return out;
               }();
        list->refresh();
    }
    static void unplug(const std::string& path) { fw::serial::testing::removePort(path); }
    std::vector<std::string> displayedNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : list->getDisplayedDevices())
            names.push_back(entry->getName());
        return names;
    }

    PortSandbox ports;
    FakeClock clock{100.0};
    FakeClock appClock{10.0};
    std::atomic<int> selection{-1};
    std::atomic<int> status{0};
    std::vector<std::unique_ptr<RemoteSim>> remotes;
    std::vector<std::unique_ptr<ZpoiSim>> zpois;
    std::shared_ptr<DeviceList> devices;
    std::unique_ptr<UpdateList> list;
};

} // namespace

TEST_F(UpdateListTest, remotesOfTheNewTypesAndTheirGroupsGetEntriesThatStay)
{
    addRemote(RemoteType::Classic, {{"11"}});
    auto& first = addRemote(RemoteType::New, {{"2a"}, {"2b"}});
    auto& second = addRemote(RemoteType::New, {{"3a"}});
    discover();

    // A classic remote's entry is only shown, without a number, saying it is unsupported, and
    // without an update button; its props get no entry.
    const std::string classic = "Classic RQ remote (" + std::filesystem::path(remotes[0]->path()).filename().string() + ")";
    std::vector<std::string> names;
    for (const auto& entry : list->getDevices())
        names.push_back(entry->getName());
    EXPECT_EQ(names, (std::vector<std::string>{classic, "Remote control 1", "Prop 2a", "Prop 2b", "Remote control 2",
                                               "Prop 3a"}));
    EXPECT_EQ(list->getRemotes().size(), 2u);
    EXPECT_EQ(list->getSlaves().size(), 3u);
    EXPECT_EQ(list->findSlave(utils::HexUint(0x2bu))->getPort(), first.path());
    EXPECT_EQ(list->getDevicesForDisplay(), (std::vector<uint64_t>{0, 1, 4}));
    const auto unsupported = list->getDevices()[0]->getInfo();
    EXPECT_EQ(unsupported.statusText, RemoteForUpdate::unsupportedText);
    EXPECT_EQ(unsupported.latestVersionText, "-");
    EXPECT_EQ(list->getDevices()[0]->getFwStatusLocked(), 0);
    list->updateDevice(list->getDevices()[0]);
    EXPECT_FALSE(list->getDevices()[0]->isSelected());
    EXPECT_EQ(list->startingPoint.load(), UpdateList::StartingPoint::Manual);

    // The first unplugged: the second keeps its number, and a Zuvevu Ziv takes the one freed.
    unplug(first.path());
    addRemote(RemoteType::Pro, {});
    discover();
    EXPECT_EQ(displayedNames(), (std::vector<std::string>{classic, "Remote control 2", "Remote control Pro 1"}));
    EXPECT_FALSE(list->getRemotes()[0]->isConnected());
    EXPECT_EQ(list->getRemotes()[1]->getName(), "Remote control 2");
    EXPECT_EQ(list->getRemotes()[1]->getPort(), second.path());
    EXPECT_TRUE(list->getRemotes()[2]->isPro());
    EXPECT_EQ(list->getRemotes()[2]->getFwSelection(), fwkind::remotePro);
    const auto log = list->getRemotes()[0]->getLog();
    EXPECT_EQ(log.back().substr(8), "   Device disconnected");

    // The second plugged back, under another port name: its own number again, not the next.
    unplug(second.path());
    addRemote(RemoteType::New, {{"3a"}});
    discover();
    EXPECT_EQ(displayedNames(), (std::vector<std::string>{classic, "Remote control Pro 1", "Remote control 2"}));
}

TEST_F(UpdateListTest, aPixelPropKeepsItsEntryOnItsPortAndGetsAnotherOnAnother)
{
    auto& prop = addZpoi();
    discover();
    ASSERT_EQ(list->getZpois().size(), 1u);
    const auto first = list->getZpois()[0];
    EXPECT_EQ(first->getPort(), prop.path());

    // Unplugged and back on the same port: the same entry.
    unplug(prop.path());
    devices->checkDevices();
    list->refresh();
    EXPECT_FALSE(first->isConnected());
    EXPECT_TRUE(list->getDisplayedDevices().empty());
    prop.plugIn();
    discover();
    EXPECT_EQ(list->getZpois(), std::vector<std::shared_ptr<ZpoiForUpdate>>{first});
    EXPECT_TRUE(first->isConnected());

    // On another port: a second entry, the first hidden unless it shows an error or a finished
    // update.
    unplug(prop.path());
    auto& other = addZpoi();
    discover();
    ASSERT_EQ(list->getZpois().size(), 2u);
    EXPECT_EQ(list->getZpois()[1]->getPort(), other.path());
    EXPECT_EQ(list->getDevicesForDisplay(), std::vector<uint64_t>{1});
    for (int state : {updstate::error, updstate::done}) {
        first->setState(state);
        EXPECT_EQ(list->getDevicesForDisplay(), (std::vector<uint64_t>{0, 1})) << state;
    }
}

// Props out of the box share serial number and name: one on another port follows the row of one
// that left, unless that row's update ended unable to tell which prop came back.
TEST_F(UpdateListTest, aPropOnAnotherPortDoesNotFollowARowThatCouldNotTellWhichPropCameBack)
{
    const auto plugInClone = [&](const std::string& info) -> ZpoiSim& {
        auto& sim = *zpois.emplace_back(std::make_unique<ZpoiSim>(info, 4096));
        sim.setUsbSerial("CLONE-1");
        sim.setDeviceName("PoiA");
        sim.plugIn();
        return sim;
    };
    ZpoiSim* prop = &plugInClone("ZPOI4_72_v0.30_x");
    discover();
    ASSERT_EQ(list->getZpois().size(), 1u);
    const auto row = list->getZpois()[0];

    // Nothing tells them apart: the row follows.
    unplug(prop->path());
    devices->checkDevices();
    list->refresh();
    prop = &plugInClone("ZPOI4_72_v0.30_x");
    discover();
    ASSERT_EQ(list->getZpois().size(), 1u);
    EXPECT_EQ(row->getPort(), prop->path());

    row->setState(updstate::updating);
    row->setReturnUnsure();
    row->setState(updstate::error);
    const std::string before = row->getInfo().installedVersionText;
    unplug(prop->path());
    devices->checkDevices();
    list->refresh();
    auto& other = plugInClone("ZPOI4_72_v0.40_x");
    discover();
    const auto rows = list->getZpois();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(row->getPort(), other.path());
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r != row && r->getPort() == other.path(); }));
    EXPECT_EQ(row->getInfo().installedVersionText, before);
    EXPECT_EQ(row->getInfo().statusText, ZpoiForUpdate::returnUnsureText);
}

TEST_F(UpdateListTest, theModeFiltersAndAChangeUnselectsAllButTheUpdatingEntry)
{
    addRemote(RemoteType::New, {{"2a"}, {"2b"}});
    addZpoi();
    discover();
    const auto entries = list->getDevices();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(list->mode, UpdateList::modeUsb);
    EXPECT_EQ(list->getDisplayedDevices().size(), 2u);
    for (const auto& entry : entries)
        entry->setSelected(true);
    entries[2]->setState(updstate::updating);

    list->setMode(UpdateList::modeUsb);
    for (const auto& entry : entries)
        EXPECT_TRUE(entry->isSelected());
    list->setMode(UpdateList::modeRadio);
    for (const auto& entry : entries)
        EXPECT_EQ(entry->isSelected(), entry == entries[2]);
    std::vector<std::string> names = displayedNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Prop 2a", "Prop 2b"}));
    list->setMode(UpdateList::modeAll);
    EXPECT_EQ(list->getDisplayedDevices().size(), 4u);
    list->setMode(UpdateList::modeManual);
    EXPECT_TRUE(list->getDisplayedDevices().empty());
    EXPECT_FALSE(list->isRemoteUpdateRequired());
    EXPECT_FALSE(list->hasOutOfDate());
}

TEST_F(UpdateListTest, theStatusLineSaysWhatMattersMost)
{
    // Empty: nothing, in white.
    list->refresh();
    EXPECT_EQ(list->statusText, "");
    EXPECT_EQ(list->statusColor, colWhite);
    EXPECT_FALSE(list->hasOutOfDate());

    auto& a = addZpoi("ZPOI4_72_v0.30_x");
    addZpoi("ZPOI4_72_v0.30_x");
    addZpoi("ZPOI4_72_v0.30_x");
    discover();
    const auto props = list->getZpois();
    ASSERT_EQ(props.size(), 3u);
    // Without the image in the library nothing is offered, and the line says what is missing.
    EXPECT_EQ(list->statusText,
              "The firmware file for 3 devices is missing: drop a firmware package (.qfw) onto the window.");
    EXPECT_EQ(list->statusColor, colAmber);
    EXPECT_FALSE(list->hasOutOfDate());
    std::filesystem::create_directories(devices->firmwareConfig->libraryDir);
    std::ofstream(devices->firmwareConfig->libraryDir / "zav-poi4-0.37.hex") << ":00000001FF\r\n";
    list->refresh();
    EXPECT_EQ(list->statusText, "3 devices require a firmware update.");
    EXPECT_TRUE(list->hasOutOfDate());
    const std::string name = props[0]->getName();

    struct Step {
        const char* name;
        std::function<void()> change;
        std::string text;
        fw::Color color;
    };
    auto& library = *devices->firmwareConfig;
    const Step steps[] = {
        {"one failed", [&] { props[1]->setState(updstate::error); }, props[1]->getName() + " update failed, try again.",
         colRed},
        // Why its file was refused, whole; the row says only that it was.
        {"its file refused",
         [&] { props[1]->setFileRefused("It is the firmware of an RQ Remote, not of a pixel prop."); },
         props[1]->getName() + ": the firmware file was refused. It is the firmware of an RQ Remote, not of a pixel prop.",
         colRed},
        {"two failed", [&] { props[2]->setState(updstate::error); }, "2 devices update failed, try again.", colRed},
        {"one below stable",
         [&] {
             props[1]->setState(updstate::done);
             props[2]->setState(updstate::done);
         },
         name + " requires a firmware update.", colWhite},
        {"one below latest",
         [&] {
             library.zpoiFirmware = {0.30f, 0.40f};
             list->refresh();
         },
         "New firmware is available for " + name + ".", colWhite},
        {"every one up to date",
         [&] {
             library.zpoiFirmware = {0.30f, 0.30f};
             list->refresh();
         },
         "", colWhite},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        list->updateStatusText();
        EXPECT_EQ(list->statusText, step.text);
        EXPECT_EQ(list->statusColor, step.color);
    }
    EXPECT_EQ(props[1]->getInfo().statusText, "Done") << "the refusal goes with the error";
    EXPECT_EQ(props[1]->getRefusal(), "");
    // Nothing out of date, but "Update All" counts every shown device.
    EXPECT_FALSE(list->hasOutOfDate());
    ignoreVersionStatus = true;
    EXPECT_TRUE(list->hasOutOfDate());
    ignoreVersionStatus = false;

    // A stop while an entry updates: the dots run by the half second until none updates.
    props[0]->setState(updstate::updating);
    list->canceling = true;
    for (const char* dots : {"", ".", "..", "...", ""}) {
        list->refresh();
        EXPECT_EQ(list->statusText, std::string("Canceling") + dots);
        EXPECT_EQ(list->statusColor, colWhite);
        appClock.advance(0.5);
    }
    props[0]->setState(updstate::done);
    list->refresh();
    EXPECT_FALSE(list->canceling);
    EXPECT_EQ(list->cancelText, "");
    (void)a;
}

TEST_F(UpdateListTest, radioPropsWaitForTheirRemoteAndAClassicRemoteIsNamed)
{
    // A new-type remote older than the library's stable firmware, whose image the library holds.
    std::filesystem::create_directories(devices->firmwareConfig->libraryDir);
    std::ofstream(devices->firmwareConfig->libraryDir / "ctrl2-app-v20221024.qhex") << ":00000001FF\r\n";
    addRemote(RemoteType::New, {{"2a"}}, "20210802120000");
    discover();
    list->setMode(UpdateList::modeRadio);
    list->refresh();
    EXPECT_TRUE(list->isRemoteUpdateRequired());
    EXPECT_EQ(list->statusText, "RQ remote must be updated first.");
    EXPECT_EQ(list->statusColor, colAmber);

    // The USB view: the remote itself is out of date; with it up to date, only the classic remote
    // left over is worth a word.
    list->setMode(UpdateList::modeUsb);
    list->refresh();
    EXPECT_EQ(list->statusText, "Remote control 1 requires a firmware update.");
    devices->firmwareConfig->newRemoteFirmware = {20210802, 20210802};
    devices->firmwareConfig->rq1Firmware = {20210205, 20210205};
    addRemote(RemoteType::Classic, {});
    discover();
    EXPECT_EQ(list->statusText, "Unsupported RQ remote connected.");
    EXPECT_EQ(list->statusColor, colAmber);
}

// A version nobody told is shown as unknown, never as "-1": a radio prop that reported no firmware
// date, of a product the library has no firmware for.
TEST_F(UpdateListTest, aVersionNotToldIsShownUnknown)
{
    devices->firmwareConfig->newRemoteFirmware = {20210802, 20210802};
    auto& remote = addRemote(RemoteType::New, {{"2a"}, {"2b", "Z999", "XX-1"}});
    remote.editProp("0x2b", [](RemoteSim::Prop& prop) { prop.infoLine = "INF>HW:XX-1"; });
    discover();
    list->setMode(UpdateList::modeRadio);
    EXPECT_TRUE(waitFor([&] {
        list->refresh();
        return list->findSlave(utils::HexUint(0x2bu)) != nullptr;
    }));
    const auto untold = list->findSlave(utils::HexUint(0x2bu))->getInfo();
    EXPECT_EQ(untold.installedVersionText, "unknown");
    EXPECT_EQ(untold.latestVersionText, "-");
}

TEST_F(UpdateListTest, theUidCheckUpdatesSwitchesOrTurnsOffAPropInBootMode)
{
    addRemote(RemoteType::New, {{"2a"}, {"2b"}, {"2c", "K407", "GVKD-2.0.0"}});
    discover();
    const auto a = list->findSlave(utils::HexUint(0x2au));
    const auto b = list->findSlave(utils::HexUint(0x2bu));
    const auto c = list->findSlave(utils::HexUint(0x2cu));
    ASSERT_TRUE(a && b && c);
    a->setState(updstate::updating);
    a->setSelected(true);
    list->startingPoint = UpdateList::StartingPoint::Batch;
    list->registerForUpdater();

    // The check runs on a remote's serial thread.
    auto check = [&](uint32_t uid, int& kind) {
        SlaveUidOperation answer{};
        std::thread serial([&] { answer = list->checkTargetDevicesCllbck(utils::HexUint(uid), kind); });
        serial.join();
        return answer;
    };
    auto lastLine = [](const DeviceForUpdateRef& entry) { return entry->getLog().back().substr(11); };
    int kind = fwkind::rq1;
    EXPECT_EQ(check(0x77, kind), SlaveUidOperation::TurnOff);
    EXPECT_EQ(check(0x2a, kind), SlaveUidOperation::UseThis);
    EXPECT_EQ(lastLine(a), "Uid matches the selected device, use this");

    // Another listed prop is sent back to its application three times, then switched off.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(check(0x2b, kind), SlaveUidOperation::SwitchToApp);
        EXPECT_EQ(lastLine(b), "Uid doesn't match, trying to switch to the app");
    }
    EXPECT_EQ(check(0x2b, kind), SlaveUidOperation::TurnOff);
    EXPECT_EQ(b->getState(), updstate::error);
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(lastLine(b), "The device failed to switch to the application,\nI will try to turn it off");
    EXPECT_EQ(b->uidMismatchCount, 0);

    // A prop in error is switched off, unless the user asked for it with its update button.
    EXPECT_EQ(check(0x2b, kind), SlaveUidOperation::TurnOff);
    EXPECT_EQ(lastLine(b), "The device stayed in boot after error,\nI'll try to turn it off");
    c->setState(updstate::error);
    c->setSelected(false);
    list->errorButtonMode = true;
    kind = fwkind::rq1;
    EXPECT_EQ(check(0x2c, kind), SlaveUidOperation::UseThis);
    EXPECT_EQ(a->getState(), updstate::error);
    EXPECT_FALSE(a->isSelected());
    const auto aLog = a->getLog();
    EXPECT_TRUE(std::any_of(aLog.begin(), aLog.end(), [](const std::string& line) {
        return line.find("Another device with an error found, use it") != std::string::npos;
    }));
    EXPECT_EQ(c->getState(), updstate::updating);
    EXPECT_TRUE(c->isSelected());
    EXPECT_EQ(kind, fwkind::rq1Light);
    EXPECT_EQ(selection.load(), fwkind::rq1Light);
    auto remote = devices->getRemoteDevices().at(0);
    EXPECT_EQ(remote->updater->getBatchEntry(), c);
    EXPECT_EQ(lastLine(c), "CHECK TARGET DEVICE <- other slave with error " + c->getName() + " registered");
}

TEST_F(UpdateListTest, targetsComeFromTheBatchOrFromTheDeviceList)
{
    auto& firstSim = addRemote(RemoteType::New, {{"2a", "K407", "GVKD-2.0.0"}, {"2b", "K101"}});
    addRemote(RemoteType::New, {});
    addZpoi();
    discover();
    auto entries = list->getDevices();
    for (const auto& entry : entries)
        entry->setSelected(true);
    const auto first = remoteOn(firstSim);

    // Outside a batch the device list chooses, and the updaters hold nothing.
    EXPECT_EQ(list->getOtaTarget().first, nullptr);
    EXPECT_EQ(list->getOtaTarget().second, nullptr);
    EXPECT_EQ(list->getZpoiForUpdate(), devices->getZpoiForUpdate());
    EXPECT_EQ(list->getRemoteForOwnUpdate(), devices->getActiveNonProRemote());
    list->registerForUpdater();
    for (const auto& remote : devices->getRemoteDevices()) {
        EXPECT_EQ(remote->updater->getBatchEntry(), nullptr);
        EXPECT_FALSE(remote->updater->getCallbackCheckTarget());
        EXPECT_EQ(remote->updater->searchCounter, -1);
    }

    list->startingPoint = UpdateList::StartingPoint::Batch;
    const auto [otaRemote, light] = list->getOtaTarget();
    EXPECT_EQ(otaRemote, first);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->getUid().value, 0x2au);
    // Only stage lights: with it unselected there is none.
    list->findSlave(utils::HexUint(0x2au))->setSelected(false);
    EXPECT_EQ(list->getOtaRemote(), nullptr);
    EXPECT_EQ(list->getRemoteForSlaveUpdate(), first);
    EXPECT_EQ(list->getZpoiForUpdate(), devices->getZpoiDevices().at(0));
    EXPECT_EQ(list->getRemoteProForUpdate(), nullptr);

    list->registerForUpdater();
    const auto held = list->getSelectedSlaveEntry();
    EXPECT_EQ(held, list->findSlave(utils::HexUint(0x2bu)));
    for (const auto& remote : devices->getRemoteDevices()) {
        EXPECT_EQ(remote->updater->getBatchEntry(), held);
        EXPECT_TRUE(remote->updater->getCallbackCheckTarget());
        EXPECT_EQ(remote->updater->searchCounter, 0);
    }
    EXPECT_EQ(held->getLog().back().substr(11), "SETUP FOR UPDATER <- slave Prop 2b registered");
    list->resetUpdaters();
    for (const auto& remote : devices->getRemoteDevices()) {
        EXPECT_EQ(remote->updater->getBatchEntry(), nullptr);
        EXPECT_EQ(remote->updater->searchCounter, -1);
    }

    // The first selected remote gone: its entry is still the first that fits, so none is taken.
    EXPECT_EQ(list->getRemoteForOwnUpdate(), first);
    unplug(firstSim.path());
    devices->checkDevices();
    list->refresh();
    EXPECT_EQ(list->getRemoteForOwnUpdate(), nullptr);
    EXPECT_NE(list->getRemoteForSlaveUpdate(), nullptr);
}

TEST_F(UpdateListTest, aClickPingsTheMarkedDeviceUnlessAnUpdateRuns)
{
    auto& remoteSim = addRemote(RemoteType::New, {{"2a"}});
    auto& prop = addZpoi();
    discover();
    // A remote from before the live stop was sent with the ping.
    remoteOn(remoteSim)->rqFirmware->firmwareDate = 20180813;
    list->selectZpoiForUpdate(prop.path());
    EXPECT_EQ(list->getMarkedDevice(), list->getZpois().at(0));
    prop.clearCommands();
    list->onLineMouseDown();
    ASSERT_TRUE(waitFor([&] { return prop.countCommands("l0x000000") == 1; }, 20s));
    EXPECT_EQ(prop.commands(), (std::vector<std::string>{"l0x0f0f0f", "l0x000000"}));
    // The blink's worker lets the port go once it ends.
    const auto zpoiDevice = devices->getZpoiDevices().at(0);
    ASSERT_TRUE(waitFor([&] { return !zpoiDevice->serial->busy; }, 20s));

    list->selectSlaveForUpdate(utils::HexUint(0x2au));
    EXPECT_FALSE(list->getZpois().at(0)->isMarked());
    remoteSim.clearCommands();
    list->onLineMouseDown();
    ASSERT_TRUE(waitFor([&] { return remoteSim.countCommands("gping 0x2a") == 1; }, 20s));
    const auto sent = remoteSim.commands();
    const auto stop = std::find(sent.begin(), sent.end(), "lstop 0x2a");
    EXPECT_LT(stop - sent.begin(), std::find(sent.begin(), sent.end(), "gping 0x2a") - sent.begin());

    // Marking a device without an entry marks nothing; nothing is pinged while an update runs.
    list->selectRemoteForUpdate("/dev/none");
    EXPECT_EQ(list->getMarkedDevice(), nullptr);
    list->selectZpoiForUpdate(prop.path());
    list->findSlave(utils::HexUint(0x2au))->setState(updstate::updating);
    prop.clearCommands();
    list->onLineMouseDown();
    // A blink would have claimed the port before the click returned.
    EXPECT_FALSE(zpoiDevice->serial->busy);
    // Once the update ends a click blinks the prop: only that click's two lines arrive.
    list->findSlave(utils::HexUint(0x2au))->setState(updstate::idle);
    list->onLineMouseDown();
    ASSERT_TRUE(waitFor([&] { return prop.countCommands("l0x000000") == 1; }, 20s));
    EXPECT_EQ(prop.commands(), (std::vector<std::string>{"l0x0f0f0f", "l0x000000"}));
}

TEST_F(UpdateListTest, theUidCheckOnASerialThreadWhileTheListGrows)
{
    addRemote(RemoteType::New, {{"2a"}, {"2b"}});
    discover();
    std::atomic<bool> done{false};
    std::atomic<int> checks{0};
    std::thread serial([&] {
        int kind = fwkind::rq1;
        while (!done) {
            list->checkTargetDevicesCllbck(utils::HexUint(0x2bu), kind);
            list->checkTargetDevicesCllbck(utils::HexUint(0x99u), kind);
            ++checks;
        }
    });
    // Meanwhile the main thread refreshes as props and remotes arrive.
    for (int i = 0; i < 4; ++i) {
        addZpoi();
        devices->checkDevices();
        for (int frame = 0; frame < 20; ++frame)
            list->refresh();
    }
    addRemote(RemoteType::New, {{"3a"}});
    discover();
    done = true;
    serial.join();
    EXPECT_GT(checks.load(), 0);
    EXPECT_EQ(list->getZpois().size(), 4u);
    EXPECT_EQ(list->getSlaves().size(), 3u);
}

} // namespace ks::test
