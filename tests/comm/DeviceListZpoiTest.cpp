// The device list's operations over pixel props found by discovery on simulated props.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "sim/EndlessSender.h"
#include "sim/PtyPeer.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using ks::DeviceList;
using ks::ZpoiDeviceRef;
using ks::sim::PtyPeer;
using ks::sim::ZpoiSim;
using namespace std::chrono_literals;

namespace {

// Until no worker of the prop owns its port.
bool waitIdle(const ZpoiDeviceRef& zpoi)
{
    auto end = std::chrono::steady_clock::now() + 10s;
    while (zpoi->serial->busy) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    std::lock_guard lock(zpoi->portMutex);
    return true;
}

class DeviceListZpoiTest : public ::testing::Test {
protected:
    // Passes run on the test thread; every reading of the clock moves it by `clockStep`.
    std::unique_ptr<DeviceList> makeList()
    {
        DeviceList::Options options;
        options.startPolling = false;
        options.clock = [this] { return appTime += clockStep; };
        options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
        return std::make_unique<DeviceList>(std::move(options));
    }

    // Passes, as the polling thread makes them, until the list holds `count` props that have told
    // what they hold: on a loaded machine a prop's answer may come after its reading gave up.
    static void discover(DeviceList& list, size_t count)
    {
        ASSERT_TRUE(ks::test::passUntil(list, [&] { return ks::test::propsRead(list, count); }));
    }

    // The discovered props in the order of the given simulators.
    static std::vector<ZpoiDeviceRef> propsOf(DeviceList& list, const std::vector<ZpoiSim*>& sims)
    {
        std::vector<ZpoiDeviceRef> out;
        auto props = list.getZpoiDevices();
        for (ZpoiSim* sim : sims)
            for (const auto& zpoi : props)
                if (zpoi->getName() == sim->path())
                    out.push_back(zpoi);
        return out;
    }

    ks::test::PortSandbox ports;
    double appTime = 10.0;
    double clockStep = 0.0;
};

} // namespace

TEST_F(DeviceListZpoiTest, selectingOnePropByIndexAndErasingABankOnTheSelectedOnly)
{
    ZpoiSim a("ZPOI4_72_v0.44_x", 4096), b("ZPOI4_72_v0.44_x", 4096);
    a.setLegacyBank(2, "Fire", 100);
    b.setLegacyBank(2, "Ice", 100);
    a.plugIn();
    b.plugIn();
    auto list = makeList();
    discover(*list, 2);
    auto props = propsOf(*list, {&a, &b});
    ASSERT_EQ(props.size(), 2u);

    list->selectZpoi(1);
    EXPECT_FALSE(props[0]->isSelected);
    EXPECT_TRUE(props[1]->isSelected);
    ASSERT_TRUE(b.peer().waitForReceived("l0x0f0f0f\n", 60s));
    ASSERT_TRUE(waitIdle(props[1]));
    EXPECT_EQ(a.countCommands("l"), 0);

    // An index past the end wraps round to the first prop.
    list->selectZpoi(2);
    ASSERT_TRUE(a.peer().waitForReceived("l0x0f0f0f\n", 60s));
    ASSERT_TRUE(waitIdle(props[0]));
    EXPECT_EQ(list->getSelectedZpoiDevices(), std::vector<ZpoiDeviceRef>{props[0]});

    a.clearCommands();
    b.clearCommands();
    list->eraseBankOnSelected(1);
    ASSERT_TRUE(a.peer().waitForReceived("e2\n", 60s));
    ASSERT_TRUE(waitIdle(props[0]));
    EXPECT_EQ(a.legacyBank(2).name, "");
    EXPECT_EQ(props[0]->getBankName(1), "");
    EXPECT_EQ(b.countCommands("e"), 0);
    EXPECT_EQ(b.legacyBank(2).name, "Ice");
    EXPECT_EQ(props[1]->getBankName(1), "Ice");
}

TEST_F(DeviceListZpoiTest, theListGoesOnlyAfterItsPropsWorkers)
{
    ZpoiSim sim("ZPOI4_72_v0.44_x", 4096);
    sim.setLegacyBank(2, "Fire", 100);
    sim.plugIn();
    auto list = makeList();
    discover(*list, 1);
    auto props = propsOf(*list, {&sim});
    ASSERT_EQ(props.size(), 1u);
    props[0]->isSelected = true;
    list->eraseBankOnSelected(1);
    ASSERT_TRUE(sim.peer().waitForReceived("e2\n", 60s));

    // As when the application quits mid-erase: a handle may still hold the prop, its worker is gone.
    list.reset();
    EXPECT_EQ(props[0]->workerCount(), 0u);
    EXPECT_FALSE(props[0]->serial->busy);
    props[0]->eraseBank(0);
    EXPECT_EQ(props[0]->workerCount(), 0u);
    EXPECT_FALSE(props[0]->serial->busy);
}

TEST_F(DeviceListZpoiTest, propsForAFirmwareUpdate)
{
    auto list = makeList();
    // Without props nothing is chosen, selected or erased.
    list->selectZpoi(0);
    list->eraseBankOnSelected(0);
    EXPECT_EQ(list->getZpoiForUpdate(), nullptr);
    EXPECT_EQ(list->getUpdatingZpoi(), nullptr);
    EXPECT_TRUE(list->getSelectedZpoiDevices().empty());

    ZpoiSim a("ZPOI4_72_v0.44_x", 4096), b("ZPOI5A_160_v0.52_x");
    a.plugIn();
    b.plugIn();
    discover(*list, 2);
    auto props = propsOf(*list, {&a, &b});
    ASSERT_EQ(props.size(), 2u);
    const auto first = list->getZpoiDevices().front();
    const auto second = list->getZpoiDevices().back();

    // None chosen: the first becomes the chosen one and stays so.
    EXPECT_EQ(list->getZpoiForUpdate(), first);
    EXPECT_TRUE(first->selectedForUpdate);
    EXPECT_EQ(list->getZpoiForUpdate(), first);
    first->selectedForUpdate = false;
    second->selectedForUpdate = true;
    EXPECT_EQ(list->getZpoiForUpdate(), second);
    EXPECT_FALSE(first->selectedForUpdate);

    EXPECT_EQ(list->getUpdatingZpoi(), nullptr);
    second->updatingFw = true;
    EXPECT_EQ(list->getUpdatingZpoi(), second);
    second->updatingFw = false;
}

TEST_F(DeviceListZpoiTest, aNewPortIsWatchedForTheBootLoaderOfAnUpdatingProp)
{
    ZpoiSim sim("ZPOI5A_160_v0.52_x");
    sim.plugIn();
    auto list = makeList();
    discover(*list, 1);
    ASSERT_EQ(list->getZpoiDevices().size(), 1u);
    auto zpoi = list->getZpoiDevices().front();

    // The prop restarts into its boot loader: its port goes, the boot loader's port comes.
    zpoi->updatingFw = true;
    sim.peer().vanish();
    // Bounds the wait should the announcement never arrive.
    clockStep = 0.1;
    {
        PtyPeer boot;
        std::atomic<bool> stop{false};
        std::thread announce([&] {
            while (!stop) {
                boot.send("BOOT01\r\n");
                std::this_thread::sleep_for(50ms);
            }
        });
        boot.listAs(0x1669, 0x1026);
        list->checkDevices();
        stop = true;
        announce.join();

        const std::string log = list->getSerialLog();
        EXPECT_NE(log.find("\t\t - update zpoi, find zpoi bootloader string..."), std::string::npos);
        EXPECT_NE(log.find("\t\t - yes, this is port for zpoi bootloader"), std::string::npos);
        EXPECT_EQ(log.find("abort zpoi update FW"), std::string::npos);
        EXPECT_EQ(boot.received().find("v\n"), std::string::npos);
        EXPECT_EQ(list->getDevices(), std::vector<ks::SerialDeviceRef>{zpoi});
        boot.vanish();
    }

    // A port that never announces the boot loader: after 10 s the update is given up and the
    // prop, whose old port is gone, leaves at the next pass. (The hand-over above ended the wait.)
    EXPECT_FALSE(zpoi->updatingFw);
    zpoi->updatingFw = true;
    PtyPeer silent;
    silent.listAs(0x1669, 0x1026);
    clockStep = 1.0;
    list->checkDevices();
    EXPECT_NE(list->getSerialLog().find("\t\t - abort zpoi update FW"), std::string::npos);
    EXPECT_EQ(silent.received().find("v\n"), std::string::npos);
    EXPECT_FALSE(zpoi->updatingFw);
    EXPECT_EQ(list->getZpoiDevices().size(), 1u);
    // Unplugged too, so the pass does not give it the long wait for a probe reply.
    silent.vanish();
    list->checkDevices();
    EXPECT_TRUE(list->getZpoiDevices().empty());
}

TEST_F(DeviceListZpoiTest, aPortThatKeepsTalkingDoesNotHoldTheBootLoaderWait)
{
    ZpoiSim sim("ZPOI5A_160_v0.52_x");
    sim.plugIn();
    auto list = makeList();
    discover(*list, 1);
    ASSERT_EQ(list->getZpoiDevices().size(), 1u);
    auto zpoi = list->getZpoiDevices().front();
    zpoi->updatingFw = true;
    sim.peer().vanish();

    ks::sim::EndlessSender talker(ks::sim::EndlessSender::Start::AtOnce);
    talker.listAs(0x1669, 0x1026);
    // Ten readings of the clock use up the 10 s wait; the limit only catches a pass that hangs.
    clockStep = 1.0;
    EXPECT_TRUE(talker.endsWithin(60s, [&] { list->checkDevices(); }));
    EXPECT_NE(list->getSerialLog().find("\t\t - abort zpoi update FW"), std::string::npos);
    EXPECT_FALSE(zpoi->updatingFw);
}

TEST_F(DeviceListZpoiTest, countsMarksAndFirmwareAgeOverPixelProps)
{
    ZpoiSim old("ZPOI4_72_v0.43_x", 4096), current("ZPOI5A_160_v0.52_x");
    old.plugIn();
    current.plugIn();
    auto list = makeList();
    list->firmwareConfig->zpoiFirmware = {0.44f, 0.45f};
    list->firmwareConfig->zpoi5Firmware = {0.52f, 0.60f};
    discover(*list, 2);
    ASSERT_EQ(list->getZpoiDevices().size(), 2u);

    EXPECT_EQ(list->getUploadDeviceCount(), 2u);
    EXPECT_EQ(list->getServiceEntryCount(), 2u);
    EXPECT_EQ(list->getDeviceHandles().size(), 2u);
    auto service = list->getServiceHandles();
    ASSERT_EQ(service.size(), 2u);
    // No remote below them: no divider.
    EXPECT_FALSE(service[0]->groupEnd || service[1]->groupEnd);

    EXPECT_TRUE(list->isAnyFirmwareOutOfDate());
    list->firmwareConfig->zpoiFirmware = {0.43f, 0.45f};
    EXPECT_FALSE(list->isAnyFirmwareOutOfDate());

    service[1]->mark();
    ASSERT_NE(list->getMarkedHandle(), nullptr);
    EXPECT_EQ(list->getMarkedHandle()->getZpoiDevice(), service[1]->getZpoiDevice());
    list->unmarkAll();
    EXPECT_EQ(list->getMarkedHandle(), nullptr);
}

// A prop gone in its boot loader is taken back with its model only by its own USB serial number
// (a port's name goes to whatever comes next) and only within the minute; any other boot loader,
// or the same one later, is of unknown model: no image would be chosen for it by a guess.
TEST_F(DeviceListZpoiTest, aLostBootLoaderKeepsItsModelOnlyForItsOwnSerialNumberAndAMinute)
{
    struct Case {
        const char* name;
        // The lost prop's serial number ("" for the simulator's own), and the one found in its
        // boot loader ("" for the same).
        const char* lostSerial;
        const char* foundSerial;
        double after;
        bool identified;
    };
    const Case cases[] = {
        {"the same prop at once", "", "", 1.0, true},
        {"the same prop too late", "", "", DeviceList::lostBootLoaderLimit + 1.0, false},
        {"another prop", "", "another-prop", 1.0, false},
        {"a blank in both serial numbers", "AB 12", "AB 12", 1.0, true},
        {"another prop whose serial number differs only after a blank", "AB 12", "AB 34", 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZpoiSim sim("ZPOI4_72_v0.30_x");
        if (*c.lostSerial)
            sim.setUsbSerial(c.lostSerial);
        sim.plugIn();
        auto list = makeList();
        discover(*list, 1);
        // Its boot loader took some of its lines, and then it went.
        list->getZpoiDevices().front()->setFoundInBootLoader();
        sim.peer().vanish();
        list->checkDevices();
        ASSERT_TRUE(list->getZpoiDevices().empty());

        appTime += c.after;
        PtyPeer boot;
        boot.send("BOOT01\r\n");
        boot.listAs(0x1669, 0x1026, *c.foundSerial ? c.foundSerial : sim.usbSerial());
        ASSERT_TRUE(ks::test::passUntil(*list, [&] { return list->getZpoiDevices().size() == 1; }));
        const auto back = list->getZpoiDevices().front();
        EXPECT_TRUE(back->isInBootLoader());
        EXPECT_EQ(back->isIdentified(), c.identified);
        EXPECT_EQ(back->isGeneration4(), c.identified);
        EXPECT_EQ(back->getModelName().rfind(c.identified ? back->getModelTypeName() : "Pixel prop", 0), 0u)
            << back->getModelName();
        boot.vanish();
        list->checkDevices();
    }
}
