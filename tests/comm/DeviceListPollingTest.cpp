// The polling thread against pseudo-terminal devices that come and go.
#include "comm/DeviceList.h"
#include "sim/PtyPeer.h"
#include "support/CountOf.h"
#include "support/DeviceWaits.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using ks::DeviceList;
using ks::sim::PtyPeer;
using ks::test::countOf;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// What the polling thread is waited for; generous for a loaded machine.
constexpr std::chrono::milliseconds eventLimit = 60s;

// Polls `condition` until it holds or `limit` passes; returns the time it took.
std::chrono::milliseconds waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    auto start = Clock::now();
    while (!condition() && Clock::now() - start < limit)
        std::this_thread::sleep_for(5ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

class DeviceListPollingTest : public ::testing::Test {
protected:
    // Application time stands still unless the test moves it. Probed ports that answer are given
    // the long wait for their reply; others keep the product's own.
    std::unique_ptr<DeviceList> makeList(bool probedPortsAnswer = false)
    {
        DeviceList::Options options;
        options.makers = fakes.makers();
        options.clock = [this] { return appTime.load(); };
        if (probedPortsAnswer)
            options.probeReplyWaitMs = ks::test::probeReplyWaitMs;
        return std::make_unique<DeviceList>(std::move(options));
    }

    ks::test::PortSandbox ports;
    ks::test::FakeDeviceMakers fakes;
    std::atomic<double> appTime{1.0};
};

} // namespace

TEST_F(DeviceListPollingTest, portsAreSeenWithinAPollAndDroppedWhenTheyGo)
{
    auto list = makeList(true);
    std::this_thread::sleep_for(150ms);

    PtyPeer peer;
    peer.reply("v", "ZPOI04;fw:0.44\r\n");
    peer.listAs(0x1669, 0x1026);
    // Application time stands still, so no timed pass can run: only the change in the port count
    // starts the passes that find the prop and drop it. The waits only allow for a loaded machine.
    waitFor([&] { return list->getDevices().size() == 1; }, eventLimit);
    ASSERT_EQ(list->getDevices().size(), 1u);
    auto handles = list->getDeviceHandles();
    ASSERT_EQ(handles.size(), 1u);
    auto device = fakes.last();
    waitFor([&] { return device->initializeCalls == 1; }, eventLimit);
    EXPECT_EQ(device->initializeCalls, 1);

    peer.vanish();
    waitFor([&] { return list->getDevices().empty(); }, eventLimit);
    EXPECT_TRUE(list->getDevices().empty());
    EXPECT_EQ(device->disconnectCalls, 1);
    EXPECT_EQ(handles[0]->getName(), peer.path());
}

TEST_F(DeviceListPollingTest, passIntervalFollowsTheOpenDialogs)
{
    PtyPeer remote;
    remote.listAs(0x04d8, 0x00df);
    auto list = makeList();
    // The first pass runs as soon as a port exists; a remote initialises at every pass.
    waitFor([&] { return fakes.last() != nullptr && fakes.last()->initializeCalls == 1; }, eventLimit);
    auto device = fakes.last();
    ASSERT_NE(device, nullptr);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(device->initializeCalls, 1);

    appTime = 1.0 + 60.5;
    EXPECT_LT(waitFor([&] { return device->initializeCalls == 2; }, eventLimit), eventLimit);

    // A dialog forces a pass at once, then the interval is 2 s.
    list->setOpenedDialog();
    EXPECT_LT(waitFor([&] { return device->initializeCalls == 3; }, eventLimit), eventLimit);
    list->setOpenedDialog();
    EXPECT_LT(waitFor([&] { return device->initializeCalls == 4; }, eventLimit), eventLimit);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(device->initializeCalls, 4);
    // Two open, one closed: still 2 s.
    list->setClosedDialog();
    appTime = appTime + 2.5;
    EXPECT_LT(waitFor([&] { return device->initializeCalls == 5; }, eventLimit), eventLimit);

    // With the last dialog closed it is 60 s again.
    list->setClosedDialog();
    appTime = appTime + 2.5;
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(device->initializeCalls, 5);
}

TEST_F(DeviceListPollingTest, silentPortIsProbedAgainAtOnceAFewTimesThenOnlyAfterTheBackoffOrForADialog)
{
    auto list = makeList();
    PtyPeer silent;
    silent.listAs(0x1669, 0x1026);
    // The unrecognised replies force the next passes, which ask again; then it waits.
    const int quick = 1 + DeviceList::quickProbeRetries;
    EXPECT_LT(waitFor([&] { return countOf(silent.received(), "v\n") == quick; }, eventLimit), eventLimit);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(countOf(silent.received(), "v\n"), quick);

    list->setOpenedDialog();
    EXPECT_LT(waitFor([&] { return countOf(silent.received(), "v\n") == quick + 1; }, eventLimit), eventLimit);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(countOf(silent.received(), "v\n"), quick + 1);

    appTime = appTime + DeviceList::probeBackoff + 2.5;
    EXPECT_LT(waitFor([&] { return countOf(silent.received(), "v\n") == quick + 2; }, eventLimit), eventLimit);
}

TEST_F(DeviceListPollingTest, aProbeAnswerCutShortIsAskedForAgainAtTheNextPass)
{
    // The application time stands still: nothing but the forced pass asks the port again.
    auto list = makeList(true);
    PtyPeer prop;
    int probes = 0;
    prop.onLine([&](const std::string& line) -> std::string {
        if (line != "v\n")
            return "";
        // The first answer is late: what came of it within the probe ends before its line end.
        return ++probes == 1 ? "ZPOI04;led" : "ZPOI04;led:36;fw:0.44\r\n";
    });
    prop.listAs(0x1669, 0x1026);
    EXPECT_LT(waitFor([&] { return !fakes.made().empty(); }, eventLimit), eventLimit);
    ASSERT_EQ(fakes.made().size(), 1u);
    EXPECT_EQ(fakes.last()->getName(), prop.path());
    EXPECT_EQ(countOf(prop.received(), "v\n"), 2);
}

TEST_F(DeviceListPollingTest, devicesComingAndGoingWhileTheMainThreadReads)
{
    auto list = makeList();
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int round = 0; round < 6 && !stop; ++round) {
            PtyPeer a, b, c;
            a.reply("v", "ZPOI04;x\r\n");
            b.reply("v", "HW:RQ2;y\r\n");
            b.vanishAfterReceiving(1);
            a.listAs(0x1669, 0x1026);
            b.listAs(0x1669, 0x1026);
            c.listAs(0x04d8, 0x00df);
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + 40 * round));
            a.vanish();
            c.vanish();
        }
    });
    auto until = Clock::now() + 1500ms;
    while (Clock::now() < until) {
        list->updateDevices();
        for (const auto& handle : list->getDeviceHandles())
            handle->getName();
        list->getServiceHandles();
        list->isAnyPortBusy();
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    churn.join();
    waitFor([&] { return list->getDevices().empty(); }, eventLimit);
    EXPECT_TRUE(list->getDevices().empty());
    for (const auto& device : fakes.made())
        EXPECT_LE(device->disconnectCalls, 1);
}
