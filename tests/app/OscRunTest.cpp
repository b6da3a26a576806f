// OSC in the running application: the receiver the settings switched on listens after start-up,
// messages from a loopback sender (oscsend) stop a playing show and reach a connected remote,
// the Tools menu's "Use OSC" switches it off, senders outside "oscAllowedSenders" are not
// heard but named in the console, a stop or a blackout passes a flood of settings on its way to
// the remote, and a flood of undecodable packets leaves a few log lines. The I/O context is the
// application's, polled by its frames.
#include "comm/ConfigMessageQueue.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "gui/ConfigStatusIndicator.h"
#include "gui/dialogs/OscDialog.h"
#include "gui/dialogs/UploadDialog.h"
#include "model/TrackList.h"
#include "osc/OscReceiver.h"
#include "props/DeviceConfig.h"
#include "sim/RemoteSim.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/OpenMenus.h"
#include "support/OscTools.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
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

class OscRunTest : public AppFixture {
protected:
    // The data folder in effect: a port sandbox brings a folder of its own.
    static std::filesystem::path appData() { return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "KsChoreon3"; }
    void writeSettings(const std::string& json)
    {
        std::filesystem::create_directories(appData());
        std::ofstream(appData() / "setting.json") << json;
    }
    // A settings file that has OSC on at `port`.
    void startListening(uint16_t port, const std::string& extra = "")
    {
        writeSettings(R"({"oscStatus": true, "oscLocalPort": )" + std::to_string(port) + extra + "}");
        start();
        runToRunning();
    }
    // `remote` plugged in and the application listening at a free port: the remote once the
    // application has read it, null if it never did.
    std::shared_ptr<RemoteDevice> connectRemote(sim::RemoteSim& remote, uint16_t& port)
    {
        remote.setState({});
        remote.plugIn();
        port = freeUdpPort();
        startListening(port);
        auto devices = app->getGui().uploadDialog->deviceList;
        std::shared_ptr<RemoteDevice> device;
        framesUntil([&] {
            const auto remotes = devices->getRemoteDevices();
            if (remotes.size() == 1 && remotes[0]->isInitialized())
                device = remotes[0];
            return device != nullptr;
        });
        return device;
    }
    uint16_t listeningPort()
    {
        auto osc = app->getOscReceiver();
        return osc && osc->receiver ? osc->receiver->getLocalEndpoint().port() : 0;
    }
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                return done();
            },
            limit);
    }
    std::vector<std::string> consoleLines()
    {
        std::vector<std::string> out;
        for (const auto& line : app->getOscReceiver()->messageQueue->getLines())
            if (line.text.rfind(">>>", 0) != 0 && line.text.rfind("Set color", 0) != 0)
                out.push_back(line.text);
        return out;
    }
    bool queueHas(const std::string& text)
    {
        for (const auto& line : app->getOscReceiver()->messageQueue->getLines())
            if (line.text == text)
                return true;
        return false;
    }
    void play()
    {
        app->getTrackList()->addGroupFromProject(DeviceConfig(4), "Hoop");
        showEndTime = 60000;
        postAction(action::Play);
        ASSERT_TRUE(framesUntil([] { return isPlaying; }));
    }
    // A live setting on the wire: chosen before a stop, it must not follow it.
    static bool isSetting(const std::string& command)
    {
        for (const char* prefix : {"lprog", "leach", "lrand", "bright"})
            if (command.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    static std::vector<uint8_t> datagram(const std::string& address)
    {
        const auto buffer = osc::Message(address).getPacketBuffer();
        return {buffer->begin() + 4, buffer->end()};
    }
    static std::vector<uint8_t> datagram(const std::string& address, int value)
    {
        osc::Message message(address);
        message.append(int32_t(value));
        const auto buffer = message.getPacketBuffer();
        return {buffer->begin() + 4, buffer->end()};
    }
    // A desk's fader: `count` values to `address` as fast as the socket takes them, a frame after
    // every hundred (each frame handles what arrived), the last one `last`. Returns once the
    // receiver took the last one.
    void flood(uint16_t port, const std::string& address, int count, int last, const std::string& lastLine)
    {
        for (int i = 0; i < count; ++i) {
            sendDatagram(port, datagram(address, i + 1 < count ? i % 50 + 1 : last));
            if (i % 100 == 99)
                frame();
        }
        ASSERT_TRUE(framesUntil([&] { return queueHas(lastLine); })) << lastLine;
    }
};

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
    EXPECT_TRUE(std::none_of(at, sent.end(), isSetting)) << testing::PrintToString(sent);
    EXPECT_TRUE(queueHas("Stop show"));
}

TEST_F(OscRunTest, aStopBlackoutOrStandbyGoesAfterThePlayBeforeItAndDropsTheSettingsWaiting)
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
        // The live commands the remote gets, by their first word.
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"brightness waiting, Play then Stop", {{"/kestrelon/brightness", 3}}, {SDLK_r, SDLK_s}, {}, {"splay", "sstop"}},
        {"program and colour waiting, standby", {{"/kestrelon/dynpos", 5}, {"/kestrelon/dyncolorg", 9}}, {},
         {"/kestrelon/standby"}, {"lstop", "gmute"}},
        {"colour waiting, blackout", {{"/kestrelon/dyncolorr", 40}}, {}, {"/kestrelon/blackout"}, {"gmute"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(framesUntil([&] { return device->isIdle(); }));
        remote.clearCommands();
        // The loop sends a record the remote answers only when released.
        std::mutex holdMutex;
        std::condition_variable holdReleased;
        bool held = true;
        std::atomic<bool> holding{false};
        remote.watchCommands([&](const std::string& command) {
            if (command != "hold")
                return;
            holding = true;
            std::unique_lock lock(holdMutex);
            holdReleased.wait_for(lock, std::chrono::minutes(1), [&] { return !held; });
        });
        RemoteCmd hold("hold");
        hold.readAttempts = 6000;
        device->cmdQueue->addRecord(hold);
        ASSERT_TRUE(waitFor([&] { return holding.load(); }, 20s));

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
        {
            std::lock_guard lock(holdMutex);
            held = false;
        }
        holdReleased.notify_all();
        const std::string last = c.sent.back();
        ASSERT_TRUE(framesUntil([&] {
            const auto all = remote.commands();
            return device->isIdle() &&
                   std::any_of(all.begin(), all.end(), [&](const std::string& cmd) { return cmd.rfind(last, 0) == 0; });
        }));
        remote.watchCommands({});
        std::vector<std::string> live;
        for (const auto& command : remote.commands())
            if (command != "hold" && (isSetting(command) || command.rfind("splay", 0) == 0 ||
                                      command.rfind("sstop", 0) == 0 || command.rfind("lstop", 0) == 0 ||
                                      command.rfind("gmute", 0) == 0))
                live.push_back(command.substr(0, command.find(' ')));
        EXPECT_EQ(live, c.sent) << testing::PrintToString(remote.commands());
    }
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
