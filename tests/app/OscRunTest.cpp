// OSC in the running application: the receiver the settings switched on listens after start-up,
// messages from a loopback sender (oscsend) stop a playing show and reach a connected remote,
// the Tools menu's "Use OSC" switches it off, and senders outside "oscAllowedSenders" are not
// heard. The I/O context is the application's, polled by its frames.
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
#include "support/OscTools.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/ToolbarMenu.h"

#include <gtest/gtest.h>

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
    remote.setState({});
    remote.plugIn();
    const uint16_t port = freeUdpPort();
    startListening(port);
    auto devices = app->getGui().uploadDialog->deviceList;
    ASSERT_TRUE(framesUntil([&] {
        const auto remotes = devices->getRemoteDevices();
        return remotes.size() == 1 && remotes[0]->isInitialized();
    }));
    remote.clearCommands();
    ASSERT_EQ(oscSend(port, "/kestrelon/ping"), 0);
    EXPECT_TRUE(framesUntil([&] { return remote.countCommands("gping 0") == 1; }))
        << testing::PrintToString(remote.commands());
}

TEST_F(OscRunTest, useOscInTheToolsMenuSwitchesItOffAndItsCheckFollows)
{
    startListening(freeUdpPort());
    const auto rowOf = [](const auto& owner, const std::string& text) {
        std::shared_ptr<AbstractMenuItem> found;
        for (const auto& row : owner->items)
            if (row->label.text == text)
                found = row;
        return found;
    };
    const auto tools = rowOf(app->getGui().mainMenu->bar, "Tools");
    ASSERT_TRUE(tools);
    const auto useOsc = std::dynamic_pointer_cast<CheckboxMenuItem>(rowOf(tools->getSubmenu(), "Use OSC"));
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
    const auto rowOf = [](const auto& owner, const std::string& text) {
        std::shared_ptr<AbstractMenuItem> found;
        for (const auto& row : owner->items)
            if (row->label.text == text)
                found = row;
        return found;
    };
    sendKeyPress(SDLK_a, KMOD_LALT);
    frame();
    const auto tools = rowOf(app->getGui().mainMenu->bar, "Tools");
    ASSERT_TRUE(tools);
    const auto console = rowOf(tools->getSubmenu(), "OSC Console...");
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

TEST_F(OscRunTest, aSenderOutsideTheAllowedSendersChangesNothing)
{
    const uint16_t port = freeUdpPort();
    startListening(port, R"(, "oscAllowedSenders": ["127.0.0.2"])");
    play();
    sendDatagram(port, datagram("/kestrelon/stop"), "127.0.0.3");
    sendDatagram(port, datagram("/kestrelon/ping"), "127.0.0.2");
    ASSERT_TRUE(framesUntil([&] { return queueHas("Ping"); }));
    EXPECT_TRUE(isPlaying);
    EXPECT_FALSE(queueHas("Stop show"));

    // The list is kept in the settings for the next start.
    stop();
    std::ifstream in(appData() / "setting.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"127.0.0.2\""), std::string::npos) << text;
}

} // namespace
} // namespace ks::test
