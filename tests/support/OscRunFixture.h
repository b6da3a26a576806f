#pragma once
// The running application with OSC on, for the tests that drive it as a lighting desk does:
// settings that switch OSC on at a port, a simulated remote the application has read, frames
// that move the clock, datagrams built here and the lines of the OSC console.
#include "comm/ConfigMessageQueue.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/ViewState.h"
#include "gui/dialogs/UploadDialog.h"
#include "model/TrackList.h"
#include "osc/OscMessage.h"
#include "osc/OscReceiver.h"
#include "props/DeviceConfig.h"
#include "sim/RemoteSim.h"
#include "support/AppFixture.h"
#include "support/OscTools.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class OscRunFixture : public AppFixture {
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
    bool framesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60))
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
    // A live setting on the wire (a brightness among them, which alone outlives a stop).
    static bool isSetting(const std::string& command)
    {
        for (const char* prefix : {"lprog", "leach", "lrand", "bright"})
            if (command.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    static std::vector<uint8_t> datagram(const osc::Message& message)
    {
        const auto buffer = osc::Message(message).getPacketBuffer();
        return {buffer->begin() + 4, buffer->end()};
    }
    static std::vector<uint8_t> datagram(const std::string& address) { return datagram(osc::Message(address)); }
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

} // namespace ks::test
