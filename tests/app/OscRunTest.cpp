// OSC in the running application: the receiver the settings switched on listens after start-up,
// messages from a loopback sender (oscsend) stop a playing show and reach a connected remote,
// the Tools menu's "Use OSC" switches it off, senders outside "oscAllowedSenders" are not
// heard but named in the console, a stop or a blackout passes a flood of settings on its way to
// the remote, a standby leaves nothing waiting for slow remotes' live players, and a flood of
// undecodable packets leaves a few log lines. The I/O context is the application's, polled by its
// frames.
#include "comm/ConfigMessageQueue.h"
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "gui/ConfigStatusIndicator.h"
#include "gui/dialogs/OscDialog.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "gui/dialogs/UploadDialog.h"
#include "model/TrackList.h"
#include "osc/OscBundle.h"
#include "osc/OscReceiver.h"
#include "props/DeviceConfig.h"
#include "sim/RemoteSim.h"
#include "support/OscRunFixture.h"
#include "support/LogCapture.h"
#include "support/OpenMenus.h"
#include "support/OscTools.h"
#include "support/PortSandbox.h"
#include "support/RemoteLoopHold.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/ToolbarMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <condition_variable>
#include <mutex>
#include <set>
#include <chrono>
#include <cstdlib>
#include <fstream>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

using OscRunTest = OscRunFixture;

TEST_F(OscRunTest, theStoredStateListensAfterStartUpAndAStopEndsThePlayingShow)
{
    const uint16_t port = freeUdpPort();
    startListening(port);
    EXPECT_TRUE(oscStatus);
    EXPECT_EQ(listeningPort(), port);

    play();
    ASSERT_EQ(oscSend(port, "/kestrelon/stop"), 0);
    ASSERT_TRUE(framesUntil([] { return !isPlaying; }));
    EXPECT_TRUE(queueHas("Stop show"));
}

TEST_F(OscRunTest, aStoredPort9000IsListenedOnOnceThePostSetupRan)
{
    writeSettings(R"({"oscStatus": true, "oscLocalPort": 9000})");
    start();
    frame();
    frame();
    ASSERT_TRUE(app->isPostSetupDone());
    EXPECT_EQ(listeningPort(), 9000);
}

TEST_F(OscRunTest, aPingReachesTheConnectedRemote)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    ASSERT_TRUE(connectRemote(remote, port));
    remote.clearCommands();
    ASSERT_EQ(oscSend(port, "/kestrelon/ping"), 0);
    EXPECT_TRUE(framesUntil([&] { return remote.countCommands("gping 0") == 1; }))
        << testing::PrintToString(remote.commands());
}

TEST_F(OscRunTest, useOscInTheToolsMenuSwitchesItOffAndItsCheckFollows)
{
    startListening(freeUdpPort());
    const auto tools = rowLabelled(app->getGui().mainMenu->bar, "Tools");
    ASSERT_TRUE(tools);
    const auto useOsc = std::dynamic_pointer_cast<CheckboxMenuItem>(rowLabelled(tools->getSubmenu(), "Use OSC"));
    ASSERT_TRUE(useOsc);
    const auto checked = [&] { return *useOsc->value != useOsc->invertDisplay; };
    EXPECT_TRUE(checked());

    const auto click = [&](const std::shared_ptr<AbstractMenuItem>& row) {
        const auto x = static_cast<int>(row->rect.getCenter().x);
        const auto y = static_cast<int>(row->rect.getCenter().y);
        sendMouseMove(x, y);
        sendMouseDown(x, y);
        sendMouseUp(x, y);
        frame();
    };
    sendKeyPress(SDLK_a, KMOD_LALT);
    frame();
    click(useOsc);
    ASSERT_TRUE(framesUntil([&] { return !app->getOscReceiver()->receiver; }));
    EXPECT_FALSE(oscStatus);
    EXPECT_FALSE(checked());
    EXPECT_TRUE(queueHas("OSC off"));

    // And on again from the same row.
    sendKeyPress(SDLK_a, KMOD_LALT);
    frame();
    click(useOsc);
    ASSERT_TRUE(framesUntil([&] { return app->getOscReceiver()->receiver != nullptr; }));
    EXPECT_TRUE(checked());
}

TEST_F(OscRunTest, theOscConsoleOfTheToolsMenuShowsWhatTheReceiverHears)
{
    const uint16_t port = freeUdpPort();
    startListening(port);
    sendKeyPress(SDLK_a, KMOD_LALT);
    frame();
    const auto tools = rowLabelled(app->getGui().mainMenu->bar, "Tools");
    ASSERT_TRUE(tools);
    const auto console = rowLabelled(tools->getSubmenu(), "OSC Console...");
    ASSERT_TRUE(console);
    const auto x = static_cast<int>(console->rect.getCenter().x);
    const auto y = static_cast<int>(console->rect.getCenter().y);
    sendMouseMove(x, y);
    sendMouseDown(x, y);
    sendMouseUp(x, y);
    const auto dialog = app->getGui().oscDialog;
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));
    EXPECT_FALSE(dialog->settings->disableButton->hidden) << "on since start-up";

    ASSERT_EQ(oscSend(port, "/kestrelon/dynspeed", "i", {"4"}), 0);
    ASSERT_TRUE(framesUntil([&] {
        const auto shown = dialog->settings->statusIndicator->layoutTexts();
        return !shown.empty() && shown.front().text == "Set dynamic speed cmd: s3";
    }));
    const auto shown = dialog->settings->statusIndicator->layoutTexts();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, ">>> /kestrelon/dynspeed args(1)   INTEGER_32 : 4 ");
    EXPECT_EQ(shown.back().text, "Listening:");
}

TEST_F(OscRunTest, aSenderOutsideTheAllowedSendersChangesNothingAndTheConsoleNamesIt)
{
    const uint16_t port = freeUdpPort();
    startListening(port, R"(, "oscAllowedSenders": ["127.0.0.2"])");
    play();
    sendDatagram(port, datagram("/kestrelon/stop"), "127.0.0.3");
    sendDatagram(port, datagram("/kestrelon/stop"), "127.0.0.3");
    sendDatagram(port, datagram("/kestrelon/ping"), "127.0.0.2");
    ASSERT_TRUE(framesUntil([&] { return queueHas("Ping"); }));
    EXPECT_TRUE(isPlaying);
    EXPECT_FALSE(queueHas("Stop show"));
    // One line per refused address, however often it sends.
    int refusals = 0;
    for (const auto& line : app->getOscReceiver()->messageQueue->getLines())
        refusals += line.text == "Messages from 127.0.0.3 are ignored: not an allowed sender";
    EXPECT_EQ(refusals, 1);

    // The list is kept in the settings for the next start.
    stop();
    std::ifstream in(appData() / "setting.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"127.0.0.2\""), std::string::npos) << text;
}

TEST_F(OscRunTest, stopBlackoutAndStandbyPassAFloodOfSettingsAndNoSettingFollowsThem)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    // The show runs on the devices, so that a stop reaches them.
    app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
    showEndTime = 60000;
    postAction(action::PlayWithDevices);
    ASSERT_TRUE(framesUntil([&] { return isPlaying && device->isIdle(); }));

    struct Case {
        const char* address;
        const char* command;
    };
    const Case cases[] = {{"/kestrelon/blackout", "gmute 1"}, {"/kestrelon/standby", "lstop 0"},
                          {"/kestrelon/stop", "sstop 0"}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Each round ends on its own value: 77 + round, sent as position 76 + round.
        const int last = 77 + round++;
        remote.clearCommands();
        flood(port, "/kestrelon/dynpos", 2000, last, "Set dynamic pos cmd: S" + std::to_string(last - 1));
        // Everything the remote got from here on came after the flood was taken.
        const size_t before = remote.commands().size();
        sendDatagram(port, datagram(c.address));
        ASSERT_TRUE(framesUntil([&] { return remote.countCommands(c.command) == 1; }, 120s))
            << remote.commands().size() << " commands, the last " << remote.commands().back();
        ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
        const auto sent = remote.commands();
        const auto at = std::find(sent.begin(), sent.end(), c.command);
        // The settings the remote still got before it: the one under way when the command came, and
        // the one waiting while the frame that took it had not yet run.
        const auto settingsBefore =
            std::count_if(sent.begin() + static_cast<long>(before), at,
                          [](const std::string& command) { return command.rfind("lprog", 0) == 0; });
        EXPECT_LE(settingsBefore, 2) << testing::PrintToString(sent);
        // The settings still waiting were chosen before it: none follows it.
        EXPECT_TRUE(std::none_of(at, sent.end(), isSetting)) << testing::PrintToString(sent);
    }
    EXPECT_FALSE(isPlaying);
}

TEST_F(OscRunTest, aStopAfterADeskBurstReachesTheRemoteWhileFramesAreSlow)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
    // Only the stop ends the show.
    showEndTime = 36000000;
    postAction(action::PlayWithDevices);
    ASSERT_TRUE(framesUntil([&] { return isPlaying && device->isIdle(); }));
    remote.clearCommands();

    // A desk's burst, far more datagrams than the socket holds, sent as fast as loopback takes
    // them while the frame loop runs one frame in every 1500 (a window behind others, a loaded
    // machine): the socket is read all the same.
    osc::Message color("/kestrelon/color");
    for (int channel : {255, 128, 0})
        color.append(int32_t(channel));
    const auto colorBuffer = color.getPacketBuffer();
    const std::vector<uint8_t> colorDatagram(colorBuffer->begin() + 4, colorBuffer->end());
    const char* faders[] = {"/kestrelon/brightness", "/kestrelon/dynpos", "/kestrelon/dyncolorr",
                            "/kestrelon/dyncolorg", "/kestrelon/dyncolorb"};
    for (int i = 0; i < 6000; ++i) {
        if (i % 6 == 5)
            sendDatagram(port, colorDatagram);
        else
            sendDatagram(port, datagram(faders[i % 6], i % 100));
        // The last frame long before the stop: the socket is full when it comes.
        if (i % 1500 == 700)
            frame();
    }
    sendDatagram(port, datagram("/kestrelon/stop"));
    ASSERT_TRUE(framesUntil([&] { return remote.countCommands("sstop 0") == 1; }, 120s))
        << remote.commands().size() << " commands";
    EXPECT_FALSE(isPlaying);
    ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
    const auto sent = remote.commands();
    const auto at = std::find(sent.begin(), sent.end(), "sstop 0");
    // Of the settings still waiting, only a brightness outlives the stop: at most its newest value
    // follows it.
    const auto after = std::count_if(at, sent.end(), isSetting);
    const auto brightness =
        std::count_if(at, sent.end(), [](const std::string& command) { return command.rfind("bright ", 0) == 0; });
    EXPECT_EQ(after, brightness) << testing::PrintToString(sent);
    EXPECT_LE(brightness, 1) << testing::PrintToString(sent);
    EXPECT_TRUE(queueHas("Stop show"));
}

TEST_F(OscRunTest, aStopBlackoutOrStandbyEndsWhatItMakesMootAndABrightnessOutlivesAllButTheStandby)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
    showEndTime = 60000;
    moveTo(app->getGui().timelineRect.getCenter() + vec2(0.0f, 60.0f));

    struct Case {
        const char* name;
        // OSC settings chosen first, then keys, then OSC commands, all while the remote answers
        // an earlier command.
        std::vector<std::pair<std::string, int>> settings;
        std::vector<SDL_Keycode> keys;
        std::vector<std::string> commands;
        // The live commands the remote gets.
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        // The play never started: nothing plays; the brightness still arrives.
        {"brightness waiting, Play then Stop", {{"/kestrelon/brightness", 3}}, {SDLK_r, SDLK_s}, {},
         {"sstop 0", "bright 2"}},
        {"brightness waiting, blackout", {{"/kestrelon/brightness", 2}}, {}, {"/kestrelon/blackout"},
         {"gmute 1", "bright 1"}},
        {"program, colour and brightness waiting, standby",
         {{"/kestrelon/dynpos", 5}, {"/kestrelon/dyncolorg", 9}, {"/kestrelon/brightness", 4}},
         {},
         {"/kestrelon/standby"},
         {"lstop 0", "gmute 0"}},
        {"colour waiting, blackout", {{"/kestrelon/dyncolorr", 40}}, {}, {"/kestrelon/blackout"}, {"gmute 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
        remote.clearCommands();
        // The lines of an earlier case must not pass for this one's.
        const auto echoes = app->getOscReceiver()->messageQueue;
        while (echoes->size() > 0)
            echoes->popFront();
        RemoteLoopHold hold(remote, *device);
        ASSERT_TRUE(hold.waitHolding());

        for (const auto& [address, value] : c.settings)
            sendDatagram(port, datagram(address, value));
        ASSERT_TRUE(framesUntil([&] { return device->cmdQueue->size() >= c.settings.size(); }));
        for (SDL_Keycode key : c.keys)
            press(key);
        for (const auto& address : c.commands)
            sendDatagram(port, datagram(address));
        // Everything is queued behind the hold: the stop once the show stopped, the OSC command
        // once its status line is out.
        const std::string line = c.commands.empty() ? "" : c.commands.back() == "/kestrelon/standby" ? "Standby" : "Blackout";
        ASSERT_TRUE(framesUntil([&] { return line.empty() ? !isPlaying : queueHas(line); }));
        hold.release();
        const std::string last = c.sent.back();
        ASSERT_TRUE(framesUntil([&] { return device->isIdle() && remote.countCommands(last) == 1; }))
            << testing::PrintToString(remote.commands());
        std::vector<std::string> live;
        for (const auto& command : remote.commands())
            if (command != "hold" && (isSetting(command) || command.rfind("splay", 0) == 0 ||
                                      command.rfind("sstop", 0) == 0 || command.rfind("lstop", 0) == 0 ||
                                      command.rfind("gmute", 0) == 0))
                live.push_back(command);
        EXPECT_EQ(live, c.sent) << testing::PrintToString(remote.commands());
    }
}

// A desk's random and brightness, and 5 ms later a standby, while both remotes answer late: a
// remote that got the standby gets nothing after it that would restart or change its live
// player, the brightness neither; what went before it (the random under way) went in its turn.
// The standby comes from the desk to both, or from the first remote's page to that one alone,
// and the other still gets the brightness.
TEST_F(OscRunTest, aStandbyLeavesNothingWaitingForASlowRemoteToChangeItsLivePlayer)
{
    PortSandbox ports;
    sim::RemoteSim first;
    sim::RemoteSim second;
    for (sim::RemoteSim* remote : {&first, &second}) {
        remote->setState({});
        remote->plugIn();
    }
    const uint16_t port = freeUdpPort();
    startListening(port);
    std::vector<std::shared_ptr<RemoteDevice>> devices;
    ASSERT_TRUE(framesUntil([&] {
        devices = app->getGui().uploadDialog->deviceList->getRemoteDevices();
        return devices.size() == 2 && std::all_of(devices.begin(), devices.end(), [](const auto& device) {
                   return device->isInitialized() && device->isIdle();
               });
    }));
    const auto idle = [&] {
        return std::all_of(devices.begin(), devices.end(), [](const auto& device) { return device->isIdle(); });
    };
    const auto firstDevice = devices[0]->getName() == first.path() ? devices[0] : devices[1];
    ASSERT_EQ(firstDevice->getName(), first.path());

    // The first remote's page in the service dialog, and its Standby button once it can be pressed.
    const auto service = app->getGui().serviceDialog;
    std::shared_ptr<Button> pageStandby;
    const auto openFirstRemotesPage = [&] {
        moveTo(app->getGui().timelineRect.getCenter() + vec2(0.0f, 60.0f));
        press(SDLK_d);
        std::shared_ptr<ServiceListLine> line;
        ASSERT_TRUE(framesUntil([&] {
            for (const auto& each : service->listContent->lines())
                if (each->handle->isMasterHandle() && each->handle->getMasterRemote() == firstDevice)
                    line = each;
            return service->isOpen() && line;
        }));
        click(line->rect.getUpperLeft() + vec2(300.0f, 15.0f));
        ASSERT_TRUE(framesUntil([&] {
            const auto page = service->masterPage;
            if (service->shownPage() == ServiceDialog::masterPageIndex && page && page->remote == firstDevice)
                for (const auto& c : page->components)
                    if (auto button = std::dynamic_pointer_cast<Button>(c); button && button->label.text == "Standby")
                        pageStandby = button;
            return pageStandby && !pageStandby->isInactive();
        }));
    };

    const auto liveLines = [](const sim::RemoteSim& remote) {
        std::vector<std::string> live;
        for (const auto& command : remote.commands())
            if (isSetting(command) || command.rfind("lstop", 0) == 0 || command.rfind("gmute", 0) == 0 ||
                command.rfind("splay", 0) == 0 || command.rfind("sstop", 0) == 0)
                live.push_back(command);
        return live;
    };
    for (const bool fromPage : {false, false, true}) {
        SCOPED_TRACE(fromPage ? "the page's Standby" : "the desk's standby");
        if (fromPage)
            ASSERT_NO_FATAL_FAILURE(openFirstRemotesPage());
        ASSERT_TRUE(framesUntil(idle));
        for (sim::RemoteSim* remote : {&first, &second}) {
            // Slow, yet within the application's wait for an answer.
            remote->peer().delayReplies(700ms);
            remote->clearCommands();
        }
        const auto echoes = app->getOscReceiver()->messageQueue;
        while (echoes->size() > 0)
            echoes->popFront();
        sendDatagram(port, datagram("/kestrelon/random"));
        std::this_thread::sleep_for(5ms);
        sendDatagram(port, datagram("/kestrelon/brightness", 3));
        if (fromPage) {
            // Clicked once the desk's messages have been acted on.
            ASSERT_TRUE(framesUntil([&] { return queueHas("Brightness 3"); }));
            click(pageStandby->rect.getCenter());
            // The open page has the remotes asked for news all the time: closed, they fall idle.
            press(SDLK_ESCAPE);
            ASSERT_TRUE(framesUntil([&] { return !service->isOpen(); }));
        } else {
            std::this_thread::sleep_for(5ms);
            sendDatagram(port, datagram("/kestrelon/standby"));
        }
        ASSERT_TRUE(framesUntil([&] {
            return first.countCommands("gmute 0") == 1 && (fromPage || second.countCommands("gmute 0") == 1) && idle();
        })) << testing::PrintToString(first.commands()) << testing::PrintToString(second.commands());
        for (sim::RemoteSim* remote : {&first, &second}) {
            const auto live = liveLines(*remote);
            if (fromPage && remote == &second) {
                EXPECT_EQ(std::count(live.begin(), live.end(), "lstop 0"), 0) << testing::PrintToString(live);
                EXPECT_EQ(std::count(live.begin(), live.end(), "bright 2"), 1) << testing::PrintToString(live);
                continue;
            }
            const auto standby = std::find(live.begin(), live.end(), "lstop 0");
            ASSERT_NE(standby, live.end()) << testing::PrintToString(remote->commands());
            EXPECT_EQ(std::vector<std::string>(standby, live.end()), (std::vector<std::string>{"lstop 0", "gmute 0"}))
                << testing::PrintToString(remote->commands());
            EXPECT_FALSE(remote->livePlayerRunning());
        }
        for (sim::RemoteSim* remote : {&first, &second})
            remote->peer().delayReplies(0ms);
    }
}

// A desk's cue of a dynamic mode and its effect in one bundle: both reach the remote.
TEST_F(OscRunTest, bothFormsOfADynamicModeInOneBundleReachTheRemote)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
    remote.clearCommands();
    // Behind a slow reply, so that both wait in the remote's queue too.
    RemoteLoopHold hold(remote, *device);
    ASSERT_TRUE(hold.waitHolding());
    osc::Message mode("/kestrelon/dynmode");
    mode.append(int32_t(3));
    osc::Message effect("/kestrelon/dynmode");
    effect.append(int32_t(3));
    effect.append(int32_t(5));
    osc::Bundle bundle;
    bundle.append(mode);
    bundle.append(effect);
    const auto packet = bundle.getPacketBuffer();
    sendDatagram(port, {packet->begin() + 4, packet->end()});
    ASSERT_TRUE(framesUntil([&] { return queueHas("Set dynamic mode cmd: e24"); }));
    hold.release();
    ASSERT_TRUE(framesUntil([&] { return device->isIdle() && remote.countCommands("lprog 0,e24") == 1; }))
        << testing::PrintToString(remote.commands());
    EXPECT_EQ(remote.countCommands("lprog 0,B2"), 1) << testing::PrintToString(remote.commands());
}

TEST_F(OscRunTest, aBlackoutWhileAnUploadHoldsTheRemoteGoesWhenItLetsGoAndTheStatusLineSaysSo)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
    remote.clearCommands();
    std::set<std::string> shown;
    const auto framesSeeing = [&](const std::function<bool()>& done) {
        return framesUntil([&] {
            if (const std::string text = app->getGui().statusMessageBar.visibleText(); !text.empty())
                shown.insert(text);
            return done();
        });
    };

    // A procedure holds the queue, as an upload does.
    device->cmdQueue->lock();
    sendDatagram(port, datagram("/kestrelon/blackout"));
    const std::string waits = "Blackout waits: the remote is busy with an upload or update; it is sent when that ends";
    ASSERT_TRUE(framesSeeing([&] { return shown.count(waits) == 1; })) << testing::PrintToString(shown);
    EXPECT_EQ(device->cmdQueue->heldCount(), 1u);
    EXPECT_EQ(remote.countCommands("gmute 1"), 0);

    device->cmdQueue->unlock();
    ASSERT_TRUE(framesSeeing([&] { return remote.countCommands("gmute 1") == 1; }));
    ASSERT_TRUE(framesSeeing([&] { return shown.count("Blackout sent: the remote's upload or update has ended") == 1; }))
        << testing::PrintToString(shown);
}

// A stream of 50 messages a second while OSC is switched off and on with the OSC console's
// buttons: the remote gets the stream up to the switch and again at once after it. Time is
// counted in datagrams the desk sent (50 a second), so a loaded machine slows both sides alike.
TEST_F(OscRunTest, switchingOscOffAndOnInItsDialogDuringAStreamLeavesNoGapAtTheRemote)
{
    PortSandbox ports;
    sim::RemoteSim remote;
    uint16_t port = 0;
    const auto device = connectRemote(remote, port);
    ASSERT_TRUE(device);
    postAction(action::OpenOsc);
    const auto dialog = app->getGui().oscDialog;
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));

    // Each datagram carries its number n as a colour (n / 200, n % 200), which the remote gets as
    // "leach 0,<n / 200>,<n % 200>,-1,-1,-1,-1".
    std::atomic<int> sent{0};
    std::atomic<bool> streaming{true};
    std::mutex mutex;
    // For each datagram the remote got: its number, and how many had been sent by then.
    std::vector<std::pair<int, int>> arrivals;
    remote.watchCommands([&](const std::string& command) {
        int high = 0, low = 0;
        if (std::sscanf(command.c_str(), "leach 0,%d,%d,", &high, &low) != 2)
            return;
        std::lock_guard lock(mutex);
        arrivals.emplace_back(high * 200 + low, sent.load());
    });
    const auto arrivedSince = [&](int first) {
        std::lock_guard lock(mutex);
        return std::any_of(arrivals.begin(), arrivals.end(), [&](const auto& a) { return a.first >= first; });
    };
    std::thread desk([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; streaming; ++n) {
            osc::Message message("/kestrelon/color");
            message.append(int32_t(n / 200));
            message.append(int32_t(n % 200));
            const auto buffer = message.getPacketBuffer();
            sendDatagram(port, {buffer->begin() + 4, buffer->end()});
            sent = n + 1;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (n + 1)));
        }
    });
    // Both buttons share one place: each click comes well after the one before, as a person's.
    const auto clickButton = [&](const std::shared_ptr<Button>& button) { click(button->rect.getCenter()); };

    bool streamed = framesUntil([&] { return arrivedSince(100); });
    const int offAt = sent;
    clickButton(dialog->settings->disableButton);
    const bool off = framesUntil([&] { return !app->getOscReceiver()->receiver; });
    // The desk goes on meanwhile, into a closed port.
    framesUntil([&] { return sent >= offAt + 25; });
    clickButton(dialog->settings->enableButton);
    const bool on = framesUntil([&] { return app->getOscReceiver()->receiver != nullptr; }, 20s);
    const int onAt = sent;
    const bool after = on && framesUntil([&] { return arrivedSince(onAt); });
    streaming = false;
    desk.join();
    remote.watchCommands({});
    ASSERT_TRUE(streamed && off && on && after) << streamed << off << on << after << " sent " << sent << " off at "
                                                << offAt << " on at " << onAt << " arrivals " << arrivals.size() << " console "
                                                << testing::PrintToString(consoleLines());

    std::lock_guard lock(mutex);
    // The longest the remote waited, in datagrams sent meanwhile, with the time OSC was off taken
    // out: a gap of 16 s would be 800.
    int longest = 0;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        int gap = arrivals[i].second - arrivals[i - 1].second;
        if (arrivals[i - 1].first < onAt && arrivals[i].first >= onAt)
            gap -= onAt - offAt;
        longest = std::max(longest, gap);
    }
    std::printf("longest wait at the remote: %d datagrams (OSC off for %d)\n", longest, onAt - offAt);
    EXPECT_LT(longest, 250) << "OSC off for " << onAt - offAt << " datagrams";
}

// Off and on share one place in the console: pressed twice within a double click's time, the
// second press still switches OSC on again, where it used to leave it off until pressed again.
TEST_F(OscRunTest, offAndOnPressedQuicklyInTheConsoleLeaveOscOn)
{
    startListening(freeUdpPort());
    postAction(action::OpenOsc);
    const auto dialog = app->getGui().oscDialog;
    ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));
    const vec2 at = dialog->settings->disableButton->rect.getCenter();
    ASSERT_EQ(dialog->settings->enableButton->rect.getCenter(), at);
    const auto press = [&] {
        sendMouseMove(static_cast<int>(at.x), static_cast<int>(at.y));
        sendMouseDown(static_cast<int>(at.x), static_cast<int>(at.y));
        sendMouseUp(static_cast<int>(at.x), static_cast<int>(at.y));
        frame();
    };
    clock.advance(1.0);
    press();
    ASSERT_FALSE(app->getOscReceiver()->receiver);
    // The page shows "Enable OSC" on its next frame.
    frame();
    clock.advance(0.1);
    press();
    EXPECT_TRUE(app->getOscReceiver()->receiver);
    EXPECT_TRUE(oscStatus);
}

TEST_F(OscRunTest, aFloodOfUndecodablePacketsLeavesAFewEscapedLogLines)
{
    LogCapture log;
    const uint16_t port = freeUdpPort();
    startListening(port);
    // An address with an escape sequence and no type tags after it.
    const std::vector<uint8_t> bad = {'/', 'k', 0x1b, '[', '3', '1', 'm', 0, 'x', 'x', 'x', 'x'};
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) {
        sendDatagram(port, bad);
        if (i % 100 == 99)
            frame();
    }
    // A good message behind them shows they were all taken.
    sendDatagram(port, datagram("/kestrelon/ping"));
    ASSERT_TRUE(framesUntil([&] { return queueHas("Ping"); }));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    stop();
    const std::string text = log.text();
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a raw escape byte in the log";
    EXPECT_TRUE(log.contains("[/k\\x1B[31m]")) << text.substr(0, 2000);
    // The first of each second in full, and the count of the rest of that second.
    const int lines = log.count("Problem Parsing Message");
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, seconds + 2) << seconds << " s";
    EXPECT_TRUE(log.contains("more OSC packets could not be decoded")) << text.substr(0, 2000);
}

} // namespace
} // namespace ks::test
