/*
 * Steps a TimeControl through frames on hand-moved time and, in the derived fixture, ties it to a
 * DeviceList whose devices are fakes that count their calls. The base fixture installs its clock
 * as the application clock and empties the shared action and status queues before a test. A frame
 * moves the clock first and updates the control second. The derived fixture scripts two peers,
 * waits until discovery has made two fakes, and then hands the list to the control.
 */
#pragma once
// A playback clock on a fake application clock, and a device list holding fake devices found on
// pseudo-terminals.
#include "comm/DeviceList.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "sim/PtyPeer.h"
#include "support/DeviceWaits.h"
#include "support/DiscoveryPasses.h"
#include "support/FakeClock.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"
#include "timeline/TimeControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppClock(clock.fn());
        pendingActions().clear();
        takeStatusMessages();
    }

    // One frame `seconds` after the previous one.
    void frame(double seconds = 0.0)
    {
        // The order matters: the update has to see the new time. The default of 0 runs a frame in
        // which no time passes.
        clock.advance(seconds);
        control.update();
    }

    static int pendingCount(int id)
    {
        auto& pending = pendingActions();
        return static_cast<int>(std::count(pending.begin(), pending.end(), id));
    }

    // Taking the messages empties the queue, so a second call returns just those that arrived
    // since.
    static std::vector<std::string> statusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& message : takeStatusMessages())
            texts.push_back(message.text);
        return texts;
    }

    FakeClock clock{100.0};
    TimeControl control;
};

// Fake pixel props, discovered by a real device list on pseudo-terminals.
class DeviceClockTest : public ClockTest {
protected:
    void SetUp() override
    {
        // The application clock has to be in place before the list and the control are set up.
        ClockTest::SetUp();
        for (auto& peer : peers) {
            peer.reply("v", "ZPOI04;fw:0.44\r\n");
            peer.listAs(0x1669, 0x1026);
        }
        DeviceList::Options options;
        options.makers = fakes.makers();
        options.startPolling = false;
        options.clock = [] { return 1.0; };
        options.probeReplyWaitMs = probeReplyWaitMs;
        list = std::make_shared<DeviceList>(std::move(options));
        // A failed assertion leaves SetUp before control.setup(), so the control is never given a
        // list with too few devices.
        ASSERT_TRUE(passUntil(*list, [this] { return fakes.made().size() == 2; }));
        ASSERT_EQ(fakes.made().size(), 2u);
        control.setup(list, nullptr, [this] { ++endCalls; });
    }

    // Sums over both fakes, so one play sent to each device counts as 2.
    int plays() const
    {
        int n = 0;
        for (const auto& d : fakes.made())
            n += d->playCalls;
        return n;
    }
    int stops() const
    {
        int n = 0;
        for (const auto& d : fakes.made())
            n += d->stopCalls;
        return n;
    }

    // Members are destroyed in reverse order, so this fixture lets go of the list before the
    // fakes, peers and ports it works on.
    PortSandbox ports;
    sim::PtyPeer peers[2];
    FakeDeviceMakers fakes;
    std::shared_ptr<DeviceList> list;
    int endCalls = 0;
};

} // namespace ks::test
