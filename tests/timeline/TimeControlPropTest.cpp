// Device play end to end: the clock starts and stops a simulated pixel prop found by the device
// list.
#include "comm/DeviceList.h"
#include "comm/AbstractSerial.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "sim/ZpoiSim.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "timeline/TimelineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ks {
namespace {

using namespace std::chrono_literals;

// Waits until the prop has no running worker and its serial port is not busy, polling every 5 ms.
// Gives false if that takes more than 10 seconds.
bool waitIdle(const ZpoiDeviceRef& zpoi)
{
    auto end = std::chrono::steady_clock::now() + 10s;
    while (zpoi->runningWorkerCount() > 0 || zpoi->serial->busy) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ClockPropTest : public test::ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        sim.plugIn();
        DeviceList::Options options;
        // No background polling: a device pass runs only when the test asks for one.
        options.startPolling = false;
        options.clock = [] { return 1.0; };
        options.probeReplyWaitMs = test::probeReplyWaitMs;
        list = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(test::passUntil(*list, [this] { return test::propsRead(*list, 1); }));
        auto props = list->getZpoiDevices();
        ASSERT_EQ(props.size(), 1u);
        prop = props[0];
        // Discovery traffic must end before the log is cleared, or a late command would be counted
        // as the test's own.
        ASSERT_TRUE(waitIdle(prop));
        sim.clearCommands();
        control.setup(list);
    }

    // Members are destroyed in reverse order, so the fixture's prop and list handles go before the
    // simulator and the port sandbox.
    test::PortSandbox ports;
    sim::ZpoiSim sim{"ZPOI5A_160_v0.52_x"};
    std::shared_ptr<DeviceList> list;
    ZpoiDeviceRef prop;
};

TEST_F(ClockPropTest, thePropGetsOnePlayAtDevicePlayAndOneStopAtLocalPlay)
{
    showStartTime = 1000;
    showEndTime = 60000;
    currentTime = 3000;
    currentBank = 1;
    postAction(action::PlayWithDevices);
    frame();
    // The prop gets the time from the start of the range: 3000 - 1000 = 2000.
    ASSERT_TRUE(sim.peer().waitForReceived("t2,2000,", 60s));
    ASSERT_TRUE(waitIdle(prop));
    // Another second of play gives a repeated command the chance to show up in the counts below.
    frame(1.0);
    postAction(action::Play);
    frame();
    ASSERT_TRUE(sim.peer().waitForReceived("s0\n", 60s));
    ASSERT_TRUE(waitIdle(prop));
    frame(1.0);
    EXPECT_EQ(sim.countCommands("t"), 1);
    EXPECT_EQ(sim.countCommands("s0"), 1);
    EXPECT_TRUE(isPlaying);
}

TEST_F(ClockPropTest, aPropVanishingDuringDevicePlayLeavesTheClockPlaying)
{
    showEndTime = 60000;
    postAction(action::PlayWithDevices);
    frame();
    ASSERT_TRUE(sim.peer().waitForReceived("t", 60s));
    ASSERT_TRUE(waitIdle(prop));
    sim.peer().vanish();
    frame(0.5);
    // Seeks while the list has not yet checked for the lost prop; the seek to 7000 comes after
    // that check.
    onSetTime.call(5000);
    frame(0.5);
    list->checkDevices();
    onSetTime.call(7000);
    postAction(action::Pause);
    postAction(action::PlayWithDevices);
    frame(0.5);
    EXPECT_TRUE(isPlaying);
    // The last seek to 7000 plus the 0.5 s frame.
    EXPECT_EQ(currentTime, 7500);
    EXPECT_TRUE(waitIdle(prop));
}

} // namespace
} // namespace ks
