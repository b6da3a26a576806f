// An RQ2 device against the simulated one: identity and start-up, banks and memory, erase and
// format, play, stop, "p" and rename, and its place in the device list.
#include "Rq2Rig.h"

#include "comm/DeviceList.h"
#include "comm/rq2/Rq2DeviceHandle.h"
#include "core/ViewState.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using ks::test::Rq2Rig;
using ks::test::waitFor;
using namespace std::chrono_literals;

// Drives an RQ2 device against its simulator and checks both ends: what the device's record shows
// and what the simulator received or holds. A typical test stores shows in the simulator,
// initializes the device, starts an operation and waits until it is idle, since operations go on
// after their call returns. Banks count from 0 in the device and from 1 in the simulator and its
// commands, so eraseBank(1) empties bank 2. The last test goes through DeviceList instead and runs
// the discovery passes itself.
TEST(Rq2Device, initialisesNameCodeBanksAndMemory)
{
    Rq2Rig rig;
    rig.sim.setName("Hoop \xC3\xA9t\xC3\xA9");
    rig.sim.addShow(1, "0a1b", "Intro", std::string(300, 'a'));
    rig.sim.addShow(2, "0c2d", "A:B", std::string(200, 'b'));
    rig.sim.addShow(3, "0e3f", "Third", std::string(100, 'c'));
    rig.initialize();
    auto& vars = *rig.device->mainVariables;
    // Each "é" is two bytes in UTF-8 but becomes a single question mark, so characters are
    // replaced, not bytes.
    EXPECT_EQ(vars.getName(), "Hoop ?t?");
    EXPECT_EQ(vars.getProductId(), "R999");
    EXPECT_EQ(vars.getFirmwareText(), "20200520");
    const auto banks = vars.getBanks();
    EXPECT_EQ(banks[0].name, "Intro");
    EXPECT_EQ(banks[0].uid, "0a1b");
    EXPECT_EQ(banks[0].size, 300);
    EXPECT_EQ(banks[1].name, "") << "a name with ':' is skipped";
    EXPECT_EQ(banks[1].size, -1);
    EXPECT_EQ(banks[3].size, -1);
    EXPECT_EQ(vars.totalMemory, 1000000);
    // The shows take 300 + 200 + 100 = 600 bytes. The record knows only the 300 and 100 of banks 1
    // and 3, which leaves 200 as other use.
    EXPECT_EQ(vars.freeMemory, 1000000 - 600);
    EXPECT_EQ(vars.otherUsedMemory, 200) << "the skipped bank's show counts as other use";

    ks::Rq2DeviceHandle handle(rig.device);
    EXPECT_EQ(handle.getName(), "Hoop ?t?");
    EXPECT_EQ(handle.getTypeText(), "120");
    EXPECT_EQ(handle.getModelType(), 3) << "a code of the radio-prop line in no family";
    EXPECT_EQ(handle.getDeviceSegment().resolution, 120);
    EXPECT_EQ(handle.getBankNames(), (std::vector<std::string>{"Intro", "", "Third", ""}));
    EXPECT_EQ(handle.getBankName(9), "");
}

TEST(Rq2Device, showsNoProductCodeWhenItsReadingGaveNone)
{
    // Both faults are set before initialize(), which is when the code is read. A code that cannot
    // be read must stay empty, not fall back to a made-up one.
    const std::pair<const char*, std::function<void(ks::sim::Rq2Sim&)>> cases[] = {
        {"the parameter list is not loaded", [](ks::sim::Rq2Sim& sim) { sim.setClfAnswer(""); }},
        {"the code is no number", [](ks::sim::Rq2Sim& sim) { sim.setParam("pid", "Bob"); }},
    };
    for (const auto& [name, fault] : cases) {
        Rq2Rig rig;
        fault(rig.sim);
        rig.initialize();
        EXPECT_EQ(rig.device->mainVariables->getProductId(), "") << name;
    }
}

TEST(Rq2Device, fitsAShowIntoTheSpaceItReplaces)
{
    // 1500 bytes in all: bank 2 holds 500, 1000 are free.
    Rq2Rig rig("2020052012", 1500);
    rig.sim.addShow(2, "0a", "Old", std::string(500, 'o'));
    rig.initialize();
    ASSERT_EQ(rig.device->mainVariables->freeMemory, 1000);
    // Replacing bank 2 gives 1000 + 500 = 1500, an exact fit. With -1 no bank is replaced and only
    // the 1000 free bytes count.
    EXPECT_TRUE(rig.device->mainVariables->isSpaceAvailable(1500, 1));
    EXPECT_FALSE(rig.device->mainVariables->isSpaceAvailable(1500, -1));
}

TEST(Rq2Device, erasesAndFormatsBanks)
{
    Rq2Rig rig;
    rig.sim.addShow(2, "5e6f", "Show", std::string(100, 's'));
    rig.initialize();
    rig.sim.clearCommands();
    rig.device->eraseBank(0);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_TRUE(rig.sim.commands().empty()) << "a bank without a show is left alone";

    rig.device->eraseBank(1);
    ASSERT_TRUE(rig.waitIdle());
    const auto commands = rig.sim.commands();
    ASSERT_GE(commands.size(), 3u);
    // The bank is cleared before its file is erased, so it does not name a missing file in
    // between. Commands after the third are left open.
    EXPECT_EQ(commands[0], "sm 2 0");
    EXPECT_EQ(commands[1], "fd 5e6f");
    EXPECT_EQ(commands[2], "sd");
    EXPECT_EQ(rig.sim.bankUid(2), "");
    EXPECT_EQ(rig.device->mainVariables->getBank(1).name, "");

    // This show is added behind the device's back, so formatting has to empty the simulator and
    // not just the banks the record knows.
    rig.sim.addShow(4, "77", "Last", "abcd");
    rig.device->formatMemory();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_TRUE(rig.sim.files().empty());
    EXPECT_EQ(rig.device->mainVariables->freeMemory, 1000000);
}

TEST(Rq2Device, playsStopsAndRenames)
{
    Rq2Rig rig;
    ks::currentBank = 0;
    ks::currentTime = 14500;
    ks::showStartTime = 2000;
    ks::brightnessLevel = 5;
    rig.device->playShow();
    ASSERT_TRUE(rig.waitIdle());
    rig.device->stopShow();
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_FALSE(rig.device->sendPCommandAsync());
    ASSERT_TRUE(rig.waitIdle());
    // Bank 0 goes out as 1, and the offset is the current time less the show's start: 14500 - 2000
    // = 12500.
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"s1 o12500 b5", "s0", "p"}));

    rig.sim.clearCommands();
    rig.device->rename(std::string(40, 'n'));
    // Read without waiting for idle: rename() has sent its command by the time it returns. The
    // name is cut from 40 to 32 bytes.
    EXPECT_EQ(rig.sim.commands().front(), "tsn " + std::string(32, 'n'));
    EXPECT_EQ(rig.device->mainVariables->getName(), std::string(32, 'n'));
    // A line break ends a command, so one left in the name would split it in two.
    rig.device->rename("Two\nlines");
    EXPECT_EQ(rig.sim.name(), "Twolines");
}

TEST(Rq2Device, sendsNothingWhileThePortIsBusy)
{
    Rq2Rig rig;
    rig.serial->busy = true;
    rig.device->playShow();
    rig.device->stopShow();
    // True means refused because the port is busy; the test of play and stop gets false when the
    // command goes out.
    EXPECT_TRUE(rig.device->sendPCommandAsync());
    rig.device->rename("Other");
    rig.device->eraseBank(0);
    rig.device->formatMemory();
    rig.device->initialize();
    EXPECT_FALSE(rig.device->isInitialized()) << "the next discovery pass tries again";
    EXPECT_EQ(rig.device->workerCount(), 0u);
    // Leaves time for a stray command to reach the simulator before the check that none did.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.sim.commands().empty());
    rig.serial->busy = false;
}

TEST(Rq2Device, comparesItsFirmwareWithTheLibrary)
{
    Rq2Rig rig;
    rig.device->firmwareConfig->rq2Firmware.stable = 20210205;
    EXPECT_TRUE(rig.device->isFirmwareOutOfDate());
    rig.device->firmwareConfig->rq2Firmware.stable = 20200520;
    EXPECT_FALSE(rig.device->isFirmwareOutOfDate());
    // A firmware text of eight digits gives no version number, and a device of unknown version is
    // not called out of date.
    Rq2Rig unread("20200520");
    EXPECT_FALSE(unread.device->isFirmwareOutOfDate());
}

TEST(Rq2Device, isFoundListedAndErasedThroughTheDeviceList)
{
    ks::test::PortSandbox sandbox;
    ks::sim::Rq2Sim sim;
    sim.addShow(3, "9a", "Listed", "abcdef");
    sim.plugIn();
    ks::DeviceList::Options options;
    // Without background polling, discovery advances only through passUntil() below.
    options.startPolling = false;
    options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
    ks::DeviceList list(std::move(options));
    ASSERT_TRUE(ks::test::passUntil(list, [&] {
        const auto found = list.getRq2Devices();
        return found.size() == 1 && found[0]->isInitialized();
    }));
    auto devices = list.getRq2Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0]->isInitialized());
    auto handles = list.getDeviceHandles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_TRUE(handles[0]->isRq2Handle());
    EXPECT_EQ(handles[0]->getBankName(2), "Listed");
    EXPECT_TRUE(list.getSelectedRq2Devices().empty());

    // Nothing is selected yet, so this call must leave the show alone; the same call after
    // select() erases it. Index 2 is the simulator's bank 3.
    list.eraseBankOnSelected(2);
    handles[0]->select();
    ASSERT_EQ(list.getSelectedRq2Devices().size(), 1u);
    EXPECT_EQ(sim.bankUid(3), "9a") << "only selected devices erase";
    list.eraseBankOnSelected(2);
    // Waiting for the port as well lets the erase finish before the list and the simulator are
    // destroyed.
    EXPECT_TRUE(waitFor([&] { return sim.bankUid(3).empty() && !devices[0]->serial->busy; }, 10s));
}
