// The simulated remote relaying a radio prop's firmware update to the prop's boot loader, driven
// over its pseudo-terminal with the raw commands: what the boot loader answers, what it rebuilds,
// and what it refuses.
#include "comm/remote/HsrFwContainer.h"
#include "comm/remote/RqFirmware.h"
#include "fw/Serial.h"
#include "sim/RadioPropBootSim.h"
#include "sim/RemoteSim.h"
#include "utils/Base64.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using ks::sim::RadioPropBootSim;
using ks::sim::RemoteSim;
using namespace std::chrono_literals;
namespace serial = ks::fw::serial;

namespace {

using Clock = std::chrono::steady_clock;
using Mode = RadioPropBootSim::Mode;

std::string imageOf(size_t size)
{
    std::string image(size, '\0');
    // Every byte value, line feeds and commas among them.
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return image;
}

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A remote in its update mode over a real terminal.
struct Relay {
    Relay()
    {
        EXPECT_EQ(ask("ufwon 3f2e"), "CMD>OK");
    }

    // Sends one command and gives its reply after the echo: its "UFW>" line, if any, then a
    // space, then its final line; only the final line when there is no "UFW>" line.
    std::string ask(const std::string& command)
    {
        port.write(command + "\n");
        std::string got;
        const auto until = Clock::now() + 30s;
        while (Clock::now() < until) {
            if (port.waitReadable(20))
                got += port.read(port.available());
            const size_t final = got.find("CMD>");
            if (final != std::string::npos && got.find("\r\n", final) != std::string::npos)
                break;
        }
        std::string out;
        for (size_t at = 0; at < got.size();) {
            const size_t end = got.find("\r\n", at);
            const std::string line = got.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? got.size() : end + 2;
            if (line.rfind("UFW>", 0) == 0 || line.rfind("CMD>", 0) == 0)
                out += (out.empty() ? "" : " ") + line;
        }
        return out;
    }

    std::string packet(uint32_t uid, uint64_t offset, const std::string& bytes)
    {
        return ask("ufwhsr " + hex(uid) + "," + hex(offset) + "," + ks::HsrFwContainer::makePacket(bytes));
    }

    RadioPropBootSim& props() { return sim.radioProps(); }

    RemoteSim sim;
    serial::Serial port{sim.path(), 115200};
};

const std::string eraseCommand = "ufwcmd 7,0x1a2b," + hex(ks::slaveEraseValue);

} // namespace

TEST(RadioPropBootSim, lineTransferRebuildsTheImageByteForByte)
{
    Relay relay;
    relay.props().addProp({});
    const std::string image = imageOf(300);
    const uint32_t address = 0x08004000;

    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 1,0x1a2b"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 6,0x1a2b"), "UFW>0x0 CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 9,0x1a2b"), "UFW>0x10cc200 CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 10,0x1a2b"), "UFW>0x2a24 CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 4,0x1a2b"), "UFW>" + hex(address) + " CMD>OK");
    EXPECT_EQ(relay.ask(eraseCommand), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 3,0x1a2b"), "CMD>OK");
    // A line with "=" fill is no line of this boot loader.
    EXPECT_EQ(relay.ask("ufwcmd 8,0x1a2b," + hex(address) + "," + ks::utils::encodeBase64(image.substr(0, 1), true)),
              "CMD>Error 5");
    for (size_t at = 0; at < image.size(); at += 192)
        EXPECT_EQ(relay.ask("ufwcmd 8,0x1a2b," + hex(address + at) + "," +
                            ks::utils::encodeBase64(image.substr(at, 192), false)),
                  "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 5,0x1a2b"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 6,0x1a2b"), "UFW>0x90 CMD>OK");
    EXPECT_EQ(relay.props().prop(0x1a2b)->image, image);

    // Back to its application: the search no longer sees it.
    EXPECT_EQ(relay.ask("ufwcmd 2,0x1a2b,0"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 4");
    EXPECT_EQ(relay.ask("ufwoff"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 1");
    const auto prop = *relay.props().prop(0x1a2b);
    EXPECT_EQ(prop.mode, Mode::App);
    EXPECT_EQ(prop.commands.front(), "ufwcmd 1,0x1a2b");
    EXPECT_EQ(prop.commands.back(), "ufwcmd 2,0x1a2b,0");
}

TEST(RadioPropBootSim, eraseTakesOnlyTheConfirmationValue)
{
    Relay relay;
    RadioPropBootSim::BootProp old;
    old.image = "old application";
    old.written.assign(old.image.size(), true);
    relay.props().addProp(old);
    relay.ask("ufwcmd 1,0x1a2b");

    EXPECT_EQ(relay.ask("ufwcmd 7,0x1a2b,0x1234"), "CMD>Error 2");
    EXPECT_EQ(relay.ask("ufwcmd 7,0x1a2b"), "CMD>Error 2");
    EXPECT_EQ(relay.props().prop(0x1a2b)->image, "old application");
    // Nothing is written over an application that was not erased.
    EXPECT_EQ(relay.ask("ufwcmd 3,0x1a2b"), "CMD>Error 2");

    EXPECT_EQ(relay.ask(eraseCommand), "CMD>OK");
    const auto prop = *relay.props().prop(0x1a2b);
    EXPECT_TRUE(prop.image.empty());
    EXPECT_EQ(prop.refusedErases, 2);
    EXPECT_EQ(prop.erases, 1);
    EXPECT_EQ(relay.ask("ufwcmd 3,0x1a2b"), "CMD>OK");
}

TEST(RadioPropBootSim, packetTransferReportsTheLostPacketAsAHoleAndTakesItBack)
{
    Relay relay;
    RadioPropBootSim::BootProp rq2;
    rq2.cpuId = 0x030FC241;
    rq2.capability = 0x200000;
    rq2.lostPackets = {0x200};
    relay.props().addProp(rq2);
    const std::string image = imageOf(1500);
    relay.ask("ufwcmd 1,0x1a2b");
    EXPECT_EQ(relay.ask("ufwcmd 3,0x1a2b," + hex(image.size())), "CMD>OK");

    // A remote dated 2024-10-03 knows no packets.
    relay.props().setRemote(RadioPropBootSim::RemoteModel::NewType, 20241003);
    EXPECT_EQ(relay.ask("ufwcmd 12,0x1a2b"), "CMD>Error 1");
    EXPECT_EQ(relay.packet(0x1a2b, 0, image.substr(0, 512)), "CMD>Error 1");
    relay.props().setRemote(RadioPropBootSim::RemoteModel::NewType, 20241004);

    EXPECT_EQ(relay.ask("ufwcmd 12,0x1a2b"), "UFW>0 CMD>OK");
    EXPECT_EQ(relay.packet(0x1a2b, 0, image.substr(0, 512)), "CMD>OK");
    // Lost on the way: the remote confirms it all the same.
    EXPECT_EQ(relay.packet(0x1a2b, 0x200, image.substr(0x200, 512)), "CMD>OK");
    // Kept, with a warning about the gap before it.
    EXPECT_EQ(relay.packet(0x1a2b, 0x400, image.substr(0x400)), "CMD>Error 3");
    EXPECT_EQ(relay.ask("ufwcmd 12,0x1a2b"), "UFW>80000002,0,5db,200,3ff CMD>OK");
    // Saving with a hole is refused.
    EXPECT_EQ(relay.ask("ufwhsr 0x1a2b,0,"), "CMD>Error 3");

    std::string damaged = ks::HsrFwContainer::makePacket(image.substr(0x200, 512));
    damaged.back() = char(damaged.back() ^ 1);
    EXPECT_EQ(relay.ask("ufwhsr 0x1a2b,0x200," + damaged), "CMD>Error 5");
    EXPECT_EQ(relay.packet(0x1a2b, 0x200, image.substr(0x200, 512)), "CMD>OK");
    // No more than a packet of 512 bytes at once, and nothing outside the announced size, also
    // where the offset and the length would wrap round.
    EXPECT_EQ(relay.packet(0x1a2b, 0, image.substr(0, 513)), "CMD>Error 5");
    EXPECT_EQ(relay.packet(0x1a2b, 0x5d0, image.substr(0, 16)), "CMD>Error 6");
    EXPECT_EQ(relay.packet(0x1a2b, 0xffffffffffffff00, image.substr(0, 512)), "CMD>Error 6");
    EXPECT_EQ(relay.ask("ufwcmd 12,0x1a2b"), "UFW>80000001,0,5db CMD>OK");
    EXPECT_EQ(relay.ask("ufwhsr 0x1a2b,0,"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 12,0x1a2b"), "UFW>1,0,5db CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 5,0x1a2b"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 6,0x1a2b"), "UFW>0x90 CMD>OK");

    const auto prop = *relay.props().prop(0x1a2b);
    EXPECT_EQ(prop.image, image);
    EXPECT_EQ(prop.badPackets, 1);
    ASSERT_EQ(prop.packets.size(), 4u);
    EXPECT_FALSE(prop.packets[1].stored);
    EXPECT_EQ(prop.packets[3].offset, 0x200u);
    EXPECT_TRUE(prop.packets[3].stored);
    EXPECT_EQ(prop.commands[4], "ufwhsr 0x1a2b,0x0,[517 bytes]");
}

TEST(RadioPropBootSim, testWordsAndTheWayBackToTheApplicationOrOff)
{
    struct Case {
        std::string testResult;
        size_t imageSize;
        std::string word;
        // Where "ufwcmd 2,<uid>,0" leaves it: only an application that passed starts.
        Mode sentBack;
    };
    // A whole image passes unless the prop was given a bad word; a part of one fails its checksum.
    const Case cases[] = {{"", 300, "0x90", Mode::App},
                          {"", 0, "0x95", Mode::Boot},
                          {"0x94", 300, "0x94", Mode::Boot},
                          {"0x95", 300, "0x95", Mode::Boot}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Relay relay;
        RadioPropBootSim::BootProp prop;
        prop.needsErase = false;
        prop.testResult = c.testResult;
        relay.props().addProp(prop);
        relay.ask("ufwcmd 1,0x1a2b");
        relay.ask("ufwcmd 3,0x1a2b");
        if (c.imageSize > 0)
            relay.ask("ufwcmd 8,0x1a2b,0x8004000," + ks::utils::encodeBase64(imageOf(c.imageSize), false));
        relay.ask("ufwcmd 5,0x1a2b");
        EXPECT_EQ(relay.ask("ufwcmd 6,0x1a2b"), "UFW>" + c.word + " CMD>OK");
        EXPECT_EQ(relay.ask("ufwcmd 2,0x1a2b,0"), "CMD>OK");
        EXPECT_EQ(relay.props().prop(0x1a2b)->mode, c.sentBack);
        // Back into the boot loader, then off.
        EXPECT_EQ(relay.ask("goff 0x1a2b," + std::string(ks::bootLoaderGuard)), "CMD>OK");
        EXPECT_EQ(relay.ask("ufwcmd 2,0x1a2b,0x0FF"), "CMD>OK");
        EXPECT_EQ(relay.props().prop(0x1a2b)->mode, Mode::Off);
        EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 4");
    }
}

TEST(RadioPropBootSim, goffSwitchesTheApplicationIntoItsBootLoaderAndTheSearchFindsEachInTurn)
{
    Relay relay;
    RadioPropBootSim::BootProp prop;
    prop.mode = Mode::App;
    prop.missedGoffs = 2;
    relay.props().addProp(prop);

    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 4");
    EXPECT_EQ(relay.ask("goff 0x1a2b," + std::string(ks::bootLoaderGuard)), "CMD>Error 4");
    EXPECT_EQ(relay.ask("goff 0x1a2b," + std::string(ks::bootLoaderGuard)), "CMD>Error 4");
    EXPECT_EQ(relay.ask("goff 0x1a2b," + std::string(ks::bootLoaderGuard)), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
    EXPECT_EQ(relay.props().prop(0x1a2b)->goffs, 3);

    // Props in their boot loaders are found in turn, until one is sent away.
    RadioPropBootSim::BootProp other;
    other.uid = 0x77;
    relay.props().addProp(other);
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x77 CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 2,0x77,0"), "CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
}

TEST(RadioPropBootSim, bootUpdaterRestartsThePropWithItsNewBootLoader)
{
    Relay relay;
    RadioPropBootSim::BootProp prop;
    prop.bootloader = 0x2A23;
    prop.bootUpdater = imageOf(200);
    prop.updatedBootloader = 0x2A24;
    relay.props().addProp(prop);

    relay.ask("ufwcmd 1,0x1a2b");
    relay.ask(eraseCommand);
    relay.ask("ufwcmd 3,0x1a2b");
    relay.ask("ufwcmd 8,0x1a2b,0x8004000," + ks::utils::encodeBase64(imageOf(192), false));
    relay.ask("ufwcmd 8,0x1a2b,0x80040c0," + ks::utils::encodeBase64(imageOf(200).substr(192), false));
    relay.ask("ufwcmd 5,0x1a2b");
    EXPECT_EQ(relay.ask("ufwcmd 6,0x1a2b"), "UFW>0x90 CMD>OK");
    EXPECT_EQ(relay.ask("ufwcmd 2,0x1a2b,0"), "CMD>OK");

    // Briefly gone, then found again.
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 4");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "CMD>Error 4");
    EXPECT_EQ(relay.ask("ufwcmd 0,0"), "UFW>0x1a2b CMD>OK");
    relay.ask("ufwcmd 1,0x1a2b");
    EXPECT_EQ(relay.ask("ufwcmd 10,0x1a2b"), "UFW>0x2a24 CMD>OK");
    const auto after = *relay.props().prop(0x1a2b);
    EXPECT_EQ(after.restarts, 1);
    EXPECT_TRUE(after.image.empty());
}
