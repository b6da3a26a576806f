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

TEST_F(OscRunTest, stopBlackoutAndStandbyPassAFloodOfSettingsAndTheNewestSettingIsSentLast)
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
        const std::string newest = "lprog 0,S" + std::to_string(last - 1);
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
        const auto lastSetting = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& command) {
            return command.rfind("lprog", 0) == 0;
        });
        ASSERT_NE(lastSetting, sent.rend());
        EXPECT_EQ(*lastSetting, newest);
    }
    EXPECT_FALSE(isPlaying);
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
