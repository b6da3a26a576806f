// A lighting desk's stop in the running application, with the RQ Remote simulated: a stop 1 ms
// after a start of any form leaves the props stopped, a stop waiting for a slow remote outlives
// the upload that takes the remote over and is said to be lost when the remote is unplugged, a
// flood of stops holds back no play sent after it, and a port in use leaves the status line once
// OSC listens on another.
#include "comm/DeviceHandle.h"
#include "comm/remote/SlaveDevice.h"
#include "gui/dialogs/OscDialog.h"
#include "osc/OscReceiver.h"
#include "sim/RemoteSim.h"
#include "support/OneGroupShow.h"
#include "support/OscRunFixture.h"
#include "support/PortSandbox.h"
#include "support/RemoteLoopHold.h"
#include "upload/UploadManager.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

class OscStopRunTest : public OscRunFixture {
protected:
    // The application listening with `remote` read, a show of one group long enough that only a
    // stop ends it.
    void connect()
    {
        device = connectRemote(remote, port);
        ASSERT_TRUE(device);
        app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
        showEndTime = 600000;
        ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
    }

    static bool isShowCommand(const std::string& command)
    {
        return command.rfind("splay", 0) == 0 || command.rfind("sstop", 0) == 0;
    }

    // `start`, then "/kestrelon/stop" 1 ms later; with `actedOn`, the start has been acted on
    // before the stop goes. Once the stop has been acted on and the remote has all it was sent:
    // when `play` reached the remote, the stop that follows it on the wire, and nothing after that
    // stop starts the show again.
    void startThenStop(const osc::Message& start, const std::string& startLine, const std::string& play, bool actedOn)
    {
        const size_t before = remote.commands().size();
        sendDatagram(port, datagram(start));
        if (actedOn) {
            ASSERT_TRUE(framesUntil([&] { return queueHas(startLine) && !isPending(action::PlayWithDevices); }));
        }
        std::this_thread::sleep_for(1ms);
        sendDatagram(port, datagram("/kestrelon/stop"));
        ASSERT_TRUE(framesUntil([&] {
            const auto lines = consoleLines();
            return queueHas(startLine) && !lines.empty() && lines.back() == "Stop show" &&
                   !isPending(action::PlayWithDevices) && !isPending(action::StopToShowStart) &&
                   !app->getTimeControl().hasTimedStart() && device->isIdle();
        })) << startLine << " " << testing::PrintToString(consoleLines());
        EXPECT_FALSE(isPlaying);
        EXPECT_FALSE(isDeviceSync);
        const auto sent = remote.commands();
        const auto from = sent.begin() + static_cast<std::ptrdiff_t>(before);
        const auto played = std::find(from, sent.end(), play);
        if (played != sent.end()) {
            const auto stopped = std::find(played, sent.end(), "sstop 0");
            ASSERT_NE(stopped, sent.end()) << play << " and no stop after it: " << testing::PrintToString(sent);
            EXPECT_TRUE(std::none_of(stopped, sent.end(), [](const std::string& c) { return c.rfind("splay", 0) == 0; }))
                << testing::PrintToString(sent);
        }
        // Whatever earlier rounds sent, the props were last told to stop.
        const auto last = std::find_if(sent.rbegin(), sent.rend(), isShowCommand);
        EXPECT_TRUE(last == sent.rend() || last->rfind("sstop", 0) == 0) << testing::PrintToString(sent);
    }

    static bool isPending(int id)
    {
        const auto& pending = pendingActions();
        return std::find(pending.begin(), pending.end(), id) != pending.end();
    }

    // Frames, noting every text the status line shows.
    bool framesSeeing(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
    {
        return framesUntil(
            [&] {
                if (const std::string text = app->getGui().statusMessageBar.visibleText(); !text.empty())
                    shown.insert(text);
                return done();
            },
            limit);
    }

    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    std::shared_ptr<RemoteDevice> device;
    std::set<std::string> shown;
    // The upload's show: its tracks point into it until the application stops.
    OneGroupShow show;
};

osc::Message message(const std::string& address, std::vector<int> values)
{
    osc::Message m(address);
    for (int value : values)
        m.append(int32_t(value));
    return m;
}

TEST_F(OscStopRunTest, aStopOneMillisecondAfterAStartLeavesThePropsStoppedEveryRound)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round's play is told apart by its time.
        const int time = 1000 + round * 10;
        const std::string line = "Run show - bank: 1  time: " + std::to_string(time) +
                                 " mS  delay: 0 mS  brightness: 6  duration: -1 mS";
        // Every other round the start has been acted on, its play perhaps sent, when the stop comes.
        ASSERT_NO_FATAL_FAILURE(startThenStop(message("/kestrelon/start", {1, time, 0, 6}), line,
                                              "splay 0,0,o" + std::to_string(time) + ",b5", round % 2 == 1));
    }
}

TEST_F(OscStopRunTest, aStopOneMillisecondAfterEachOtherStartFormLeavesThePropsStopped)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    for (int round = 0; round < 4; ++round) {
        const bool actedOn = round % 2 == 1;
        {
            SCOPED_TRACE("seconds, round " + std::to_string(round));
            const int seconds = 10 + round;
            ASSERT_NO_FATAL_FAILURE(startThenStop(message("/kestrelon/start/seconds", {1, seconds, 0, 6}),
                                                  "Run show - bank: 1  time: " + std::to_string(seconds * 1000) +
                                                      " mS  delay: 0 mS  brightness: 6  duration: -1 mS",
                                                  "splay 0,0,o" + std::to_string(seconds * 1000) + ",b5", actedOn));
        }
        {
            SCOPED_TRACE("inline, round " + std::to_string(round));
            const int time = 3000 + round * 10;
            ASSERT_NO_FATAL_FAILURE(startThenStop(osc::Message("/kestrelon/start/1/time/" + std::to_string(time)),
                                                  "Run show - bank: 1  time: " + std::to_string(time) +
                                                      " mS  delay: 0 mS  brightness: 6  duration: -1 mS",
                                                  "splay 0,0,o" + std::to_string(time) + ",b5", actedOn));
        }
        {
            SCOPED_TRACE("bank, round " + std::to_string(round));
            const int bank = 2 + round;
            ASSERT_NO_FATAL_FAILURE(startThenStop(message("/kestrelon/start", {bank}),
                                                  "Run show - bank: " + std::to_string(bank) +
                                                      "  time: 0 mS  delay: 0 mS  brightness: 6  duration: -1 mS",
                                                  "splay 0," + std::to_string(bank - 1) + ",o0,b5", actedOn));
        }
    }
    // A timed start: the stop 1 ms later cancels its countdown, and nothing is played.
    const size_t before = remote.commands().size();
    ASSERT_NO_FATAL_FAILURE(startThenStop(message("/kestrelon/start", {1, 7000, 300, 6}),
                                          "Run show - bank: 1  time: 7000 mS  delay: 300 mS  brightness: 6  duration: -1 mS",
                                          "splay 0,0,o7000,b5", false));
    // A second of the clock: the countdown would have ended three times over.
    for (int i = 0; i < 60; ++i) {
        frame();
        clock.advance(1.0 / 60.0);
    }
    const auto sent = remote.commands();
    EXPECT_TRUE(std::none_of(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                             [](const std::string& c) { return c.rfind("splay", 0) == 0; }))
        << testing::PrintToString(sent);
}

// A stop waits for a remote slow to answer; an upload then takes the remote over. The stop is
// not lost: it goes when the upload ends, and the status line says it waits and when it goes.
TEST_F(OscStopRunTest, aStopWaitingWhenAnUploadTakesTheRemoteOverGoesWhenTheUploadEnds)
{
    sim::RemoteSim::Prop prop;
    prop.address = "0x2a";
    prop.listLine = "GRP>R:s;DA:2a;FL:IG---+";
    prop.name = "Left";
    prop.productId = "K101";
    prop.infoLine = "INF>HW:RQ1;DT:20210803120000;PD:K101;UN:Left";
    prop.totalMemory = 100000;
    prop.freeMemory = 90000;
    remote.addProp(prop);
    device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    show.addTo(*app);
    auto devices = app->getGui().uploadDialog->deviceList;
    DeviceHandleRef left;
    ASSERT_TRUE(framesUntil([&] {
        for (const auto& handle : devices->getDeviceHandles())
            if (handle->isSlaveHandle() && handle->getName() == "Left" && handle->getModelType() > 0 &&
                !handle->isPortBusy() && !handle->isBusy() && !handle->isWaiting() &&
                handle->getSlaveDevice()->banksLoaded)
                left = handle;
        return left && device->isIdle();
    }));

    // Played with the devices, then stopped from the desk while the remote answers slowly.
    postAction(action::PlayWithDevices);
    ASSERT_TRUE(framesUntil([&] { return isPlaying && remote.countCommands("splay 0,0,o0,b5") == 1 && device->isIdle(); }));
    remote.clearCommands();
    auto hold = std::make_unique<RemoteLoopHold>(remote, *device);
    ASSERT_TRUE(hold->waitHolding());
    sendDatagram(port, datagram("/kestrelon/stop"));
    ASSERT_TRUE(framesUntil([&] { return !isPlaying && device->cmdQueue->size() == 1; }));

    const auto manager = app->getUploadManager();
    manager->createListForUpload();
    left->select();
    manager->uploadTrackToBank(1);
    const std::string waits = "Stop waits: the remote is busy with an upload or update; it is sent when that ends";
    ASSERT_TRUE(framesSeeing([&] { return device->cmdQueue->locked && shown.count(waits) == 1; }))
        << testing::PrintToString(shown);
    EXPECT_EQ(device->cmdQueue->heldCount(), 1u);
    hold.reset();

    ASSERT_TRUE(framesSeeing([&] {
        const auto uploaded = remote.prop("0x2a");
        return uploaded && uploaded->fileClosed && manager->getRelations().empty() &&
               remote.countCommands("sstop 0") == 1 && device->isIdle();
    })) << testing::PrintToString(remote.commands());
    ASSERT_TRUE(framesSeeing([&] { return shown.count("Stop sent: the remote's upload or update has ended") == 1; }))
        << testing::PrintToString(shown);
    // Not inside the upload's exchange: after its file was closed.
    const auto sent = remote.commands();
    const auto stop = std::find(sent.begin(), sent.end(), "sstop 0");
    const auto closed = std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c.ends_with(",h"); });
    ASSERT_NE(closed, sent.end()) << testing::PrintToString(sent);
    EXPECT_GT(stop, closed) << testing::PrintToString(sent);
}

TEST_F(OscStopRunTest, aStopHeldForAnUploadIsSaidToBeLostWhenTheRemoteIsUnplugged)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    postAction(action::PlayWithDevices);
    ASSERT_TRUE(framesUntil([&] { return isPlaying && device->isIdle(); }));
    // A procedure holds the queue, as an upload does.
    device->cmdQueue->lock();
    sendDatagram(port, datagram("/kestrelon/stop"));
    const std::string waits = "Stop waits: the remote is busy with an upload or update; it is sent when that ends";
    ASSERT_TRUE(framesSeeing([&] { return shown.count(waits) == 1; })) << testing::PrintToString(shown);

    remote.unplug();
    const std::string lost = "Stop not sent: the RQ Remote is gone.";
    ASSERT_TRUE(framesSeeing([&] { return app->getGui().statusMessageBar.visibleText() == lost; }))
        << testing::PrintToString(shown);
    // The line no longer says that the stop waits.
    EXPECT_TRUE(framesSeeing([&] {
        const auto& bar = app->getGui().statusMessageBar;
        return bar.visibleText() != waits &&
               std::find(bar.waiting().begin(), bar.waiting().end(), waits) == bar.waiting().end();
    }));
    EXPECT_EQ(remote.countCommands("sstop 0"), 0);
}

// 20,000 stops as fast as loopback takes them, a frame now and then: the play sent after them
// reaches the remote and is not stopped again.
TEST_F(OscStopRunTest, aFloodOfStopsHoldsBackNoPlaySentAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    const auto stop = datagram("/kestrelon/stop");
    for (int i = 0; i < 20000; ++i) {
        sendDatagram(port, stop);
        if (i % 2000 == 1999)
            frame();
    }
    sendDatagram(port, datagram(message("/kestrelon/start", {3, 4321})));
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands("splay 0,2,o4321,b5") == 1 && device->isIdle(); }))
        << testing::PrintToString(consoleLines());
    EXPECT_TRUE(isPlaying);
    const auto sent = remote.commands();
    const auto play = std::find(sent.begin(), sent.end(), "splay 0,2,o4321,b5");
    EXPECT_EQ(std::count(play, sent.end(), "sstop 0"), 0) << testing::PrintToString(sent);
}

// OSC could not start on a port another program holds, then listens on another port chosen in
// its console: the status line no longer says the first port is in use.
TEST_F(OscStopRunTest, aPortInUseLeavesTheStatusLineOnceOscListensOnAnother)
{
    asio::io_context io;
    asio::ip::udp::socket taken(io, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const uint16_t busy = taken.local_endpoint().port();
    writeSettings(R"({"oscStatus": true, "oscLocalPort": )" + std::to_string(busy) + "}");
    start();
    runToRunning();
    const std::string inUse = "OSC port " + std::to_string(busy) + " is in use";
    ASSERT_TRUE(framesSeeing([&] { return app->getGui().statusMessageBar.visibleText() == inUse; }))
        << testing::PrintToString(shown);
    ASSERT_FALSE(app->getOscReceiver()->receiver);

    postAction(action::OpenOsc);
    const auto dialog = app->getGui().oscDialog;
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));
    const uint16_t free = freeUdpPort();
    app->getOscReceiver()->port = free;
    frame();
    click(dialog->settings->enableButton->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return app->getOscReceiver()->receiver != nullptr; }));
    frame();
    const auto& bar = app->getGui().statusMessageBar;
    EXPECT_NE(bar.visibleText(), inUse);
    EXPECT_EQ(std::count(bar.waiting().begin(), bar.waiting().end(), inUse), 0);
}

} // namespace
} // namespace ks::test
