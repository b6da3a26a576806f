// The radio prop's image as the remote carries it: Base64 lines of 192 bytes, and the quick
// transfer's framed packets with their checksums, holes and progress; the prop's status text; and
// which remotes can take the quick transfer at all.
#include "comm/remote/HsrFwContainer.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "support/LogCapture.h"
#include "utils/Base64.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

// 7 is odd, so any 256 bytes in a row hold each byte value once, zeros and commas included, before
// the pattern repeats. Text handling that stops at such a byte would show up.
std::string imageOf(size_t size)
{
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return image;
}

std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The command's text before its packet, and the packet's bytes.
std::pair<std::string, std::string> splitCommand(const std::string& command)
{
    // Cuts after the second comma, counted from the front. The packet is raw binary and may hold
    // 0x2C, a comma, itself, so a search from the end could cut inside it.
    const size_t comma = command.find(',', command.find(',') + 1);
    return {command.substr(0, comma + 1), command.substr(comma + 1)};
}

} // namespace

TEST(RadioPropImage, linesCarryEvery192BytesWithoutFill)
{
    struct Case {
        size_t size;
        std::vector<size_t> lengths;
    };
    // 192 bytes make 256 Base64 characters. What is left over gets a shorter line without fill:
    // 385 = 2 * 192 + 1 leaves one byte, 2 characters; 194 leaves two bytes, 3 characters. An
    // empty image gives no lines and a false return.
    const Case cases[] = {
        {384, {256, 256}}, {385, {256, 256, 2}}, {1, {2}}, {194, {256, 3}}, {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        RemoteUpdater updater(nullptr, nullptr, nullptr, nullptr, nullptr);
        LogCapture log;
        const std::string image = imageOf(c.size);
        EXPECT_EQ(updater.loadSlaveFirmware(image), c.size > 0);
        std::vector<size_t> lengths;
        std::string decoded;
        for (const auto& line : updater.slaveLines) {
            lengths.push_back(line.size());
            EXPECT_EQ(line.find('='), std::string::npos);
            const auto back = utils::decodeBase64ToUint8(line);
            decoded.append(back.begin(), back.end());
        }
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(decoded, image);
        EXPECT_EQ(updater.hsrFw.getData(), image);
        EXPECT_TRUE(log.contains("Base 64 container size: " + std::to_string(c.lengths.size())));
    }
}

TEST(RadioPropImage, packetsAreFramedAndSummed)
{
    const std::string packet = HsrFwContainer::makePacket(bytes({0x01, 0x02, 0x03}));
    // The frame is 0x7F, the payload length in two bytes with the high one first, the payload,
    // then two sums over the payload alone: 1 + 2 + 3 = 6, and the sum of the running sums, 1 + 3
    // + 6 = 10. The second one, 0x0A, is written first.
    EXPECT_EQ(packet, bytes({0x7F, 0x00, 0x03, 0x01, 0x02, 0x03, 0x0A, 0x06}));
    const std::string big = HsrFwContainer::makePacket(imageOf(300));
    // The plain sum runs FF, FE, FD and the sum of sums FF, FD, FA, both modulo 256. The pair
    // returned here starts with the plain sum, the reverse of their order in a packet.
    EXPECT_EQ(big.substr(0, 3), bytes({0x7F, 0x01, 0x2C}));
    // Both sums wrap around.
    EXPECT_EQ(HsrFwContainer::checksum(std::string(3, '\xFF')), (std::pair<uint8_t, uint8_t>{0xFD, 0xFA}));

    struct Step {
        size_t offset;
        size_t length;
        int progress;
    };
    HsrFwContainer hsr;
    const std::string image = imageOf(300);
    hsr.set(image);
    EXPECT_EQ(hsr.getProgress(), 0);
    EXPECT_EQ(hsr.getSizeText(), "0x12c");
    // Without a call to setPacketSizeByCpuId packets hold 128 bytes, so 300 bytes go out as 128 +
    // 128 + 44. Progress is cut down to a whole percent: 128 * 100 / 300 gives 42, and 256 * 100 /
    // 300 gives 85.
    const Step steps[] = {{0, 128, 42}, {128, 128, 85}, {256, 44, 99}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        const std::string command = s.offset == 0 ? hsr.getFirstPacketCommand("0x1a2b") : hsr.getCommandSendPacket("0x1a2b");
        const auto [head, tail] = splitCommand(command);
        char expected[64];
        std::snprintf(expected, sizeof expected, "ufwhsr 0x1a2b,0x%zx,", s.offset);
        EXPECT_EQ(head, expected);
        EXPECT_EQ(tail, HsrFwContainer::makePacket(image.substr(s.offset, s.length)));
        EXPECT_EQ(hsr.getProgress(), s.progress);
    }
    // After the last packet the position stays on the last byte, 299, and not one past it. That is
    // why the progress ends at 99 here.
    EXPECT_EQ(hsr.getPosition(), 299u);
    EXPECT_EQ(hsr.getCommandSaveData("0x1a2b"), "ufwhsr 0x1a2b,0,");

    // Past the image nothing is read: the command ends at its comma.
    EXPECT_EQ(hsr.getNextPacketCommand(0, 299, "0x1a2b"), "ufwhsr 0x1a2b,0x12c,");
    hsr.reset();
    // After a reset the container still answers: the command carries offset 0 and no packet, and
    // the progress of an empty image is 0.
    EXPECT_TRUE(hsr.getData().empty());
    EXPECT_EQ(hsr.getPosition(), 0u);
    EXPECT_EQ(hsr.getCommandSendPacket("0x1a2b"), "ufwhsr 0x1a2b,0x0,");
    EXPECT_EQ(hsr.getProgress(), 0);
}

TEST(RadioPropImage, holesGoOutFirstInTheirOrder)
{
    HsrFwContainer hsr;
    const std::string image = imageOf(2048);
    hsr.set(image);
    // Raises the packet size to 512, so the two packets sent next cover 0 to 1023, the range that
    // the status below reports.
    hsr.setPacketSizeByCpuId(0x030FC241, RemoteType::New);
    hsr.getFirstPacketCommand("0x1a2b");
    hsr.getCommandSendPacket("0x1a2b");

    LogCapture log;
    auto payload = [](const std::string& command) { return splitCommand(command).second; };
    // Range ends are inclusive: 0x200 to 0x2FF is 256 bytes. The holes go out in the order given,
    // not sorted by offset, so 0x10 has to wait for the next command.
    EXPECT_EQ(payload(hsr.getFillHolesCommand(0, 1023, {{0x200, 0x2FF}, {0x10, 0x1F}}, "0x1a2b")),
              HsrFwContainer::makePacket(image.substr(0x200, 0x100)));
    EXPECT_TRUE(log.contains("Fill hole at: 0x200length: 256"));
    EXPECT_EQ(splitCommand(hsr.getCommandSendPacket("0x1a2b")).first, "ufwhsr 0x1a2b,0x10,");
    // Filling holes leaves the position one past the reported range, 1023 + 1. With no hole left,
    // the next command goes on from there, at 0x400, with a full packet of 512.
    EXPECT_EQ(hsr.getPosition(), 1024u);
    const std::string next = hsr.getCommandSendPacket("0x1a2b");
    EXPECT_EQ(splitCommand(next).first, "ufwhsr 0x1a2b,0x400,");
    EXPECT_EQ(payload(next), HsrFwContainer::makePacket(image.substr(1024, 512)));

    // A hole longer than a length field can say goes out in parts, never with a cut length.
    HsrFwContainer large;
    // 0x20000 bytes do not fit the two length bytes, which end at 0xFFFF. The hole is not cut to
    // the packet size of 128 either: 65535 bytes go out at once, and the rest stays listed as a
    // hole from 0xFFFF on.
    const std::string wide = imageOf(0x20000);
    large.set(wide);
    const std::string first = payload(large.getFillHolesCommand(0, 0x1FFFF, {{0, 0x1FFFF}}, "0x1"));
    EXPECT_EQ(first.substr(0, 3), bytes({0x7F, 0xFF, 0xFF}));
    EXPECT_TRUE(first == HsrFwContainer::makePacket(wide.substr(0, 0xFFFF)));
    EXPECT_EQ(large.getHoles(), (std::vector<HsrRange>{{0xFFFF, 0x1FFFF}}));

    // A status that claims more than the image: the progress stops at 100.
    HsrFwContainer small;
    small.set(imageOf(300));
    small.getFillHolesCommand(0, 0xFFFFFFFFFFFFull, {{0, 3}, {4, 7}}, "0x1");
    EXPECT_EQ(small.getProgress(), 100);
}

TEST(RadioPropImage, packetSizeByRemoteAndCpu)
{
    struct Case {
        uint32_t cpuId;
        RemoteType type;
        size_t size;
        const char* logged;
    };
    // The remote is judged before the processor: the same id gets 128 with a Classic remote and
    // 512 with a New one. The ids that get 512 differ in their top byte alone.
    const Case cases[] = {
        {0x030FC241, RemoteType::Classic, 128, "Remote support only small packet size: 128"},
        {0x030FC241, RemoteType::New, 512, "Device is RQ2 or V5, use big packet size: 512"},
        {0x010FC241, RemoteType::New, 512, "Device is RQ2 or V5, use big packet size: 512"},
        {0x070FC241, RemoteType::Pro, 512, "Device is RQ2 or V5, use big packet size: 512"},
        {0x080FC241, RemoteType::New, 512, "Device is RQ2 or V5, use big packet size: 512"},
        {0x410CC200, RemoteType::New, 128, "Device support only small packet size: 128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        HsrFwContainer hsr;
        LogCapture log;
        hsr.setPacketSizeByCpuId(c.cpuId, c.type);
        EXPECT_EQ(hsr.getPacketSize(), c.size);
        EXPECT_TRUE(log.contains(c.logged));
        // A reset also drops the chosen size, so it has to be set again for each transfer that
        // wants big packets.
        hsr.reset();
        EXPECT_EQ(hsr.getPacketSize(), 128u);
    }
}

TEST(RadioPropImage, statusTextsOfTheProp)
{
    struct Case {
        const char* text;
        bool error;
        bool firstPacket;
        uint64_t state;
        uint64_t code;
        uint64_t rangeStart;
        uint64_t rangeEnd;
        std::vector<HsrRange> holes;
    };
    // The first field is hexadecimal: its top digit is the state and the rest the code, so
    // 30000095 is state 3, code 0x95. Then come the range and the holes as pairs of start and end;
    // a start without its end is dropped. State 0 marks the first packet, but only if a field was
    // there to read: empty text and bare commas leave everything zero without an error. An
    // unreadable first field is an error, while unreadable fields after 90000000 just leave the
    // range at zero.
    const Case cases[] = {
        {"0", false, true, 0, 0, 0, 0, {}},
        {"1", false, true, 0, 1, 0, 0, {}},
        {"10000000", false, false, 1, 0, 0, 0, {}},
        {"80000002,0,1ff,200,2ff", false, false, 8, 2, 0, 0x1FF, {{0x200, 0x2FF}}},
        {"80000002,0,1ff,200", false, false, 8, 2, 0, 0x1FF, {}},
        {"80000002,10,1ff,200,2ff,400,4ff,600", false, false, 8, 2, 0x10, 0x1FF, {{0x200, 0x2FF}, {0x400, 0x4FF}}},
        {"30000095,0", false, false, 3, 0x95, 0, 0, {}},
        {"", false, false, 0, 0, 0, 0, {}},
        {",,", false, false, 0, 0, 0, 0, {}},
        {"zz,0,1ff", true, false, 0, 0, 0, 0, {}},
        {"90000000,x,y", false, false, 9, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HsrStatus status(c.text);
        EXPECT_EQ(status.error, c.error);
        EXPECT_EQ(status.firstPacket, c.firstPacket);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.rangeStart, c.rangeStart);
        EXPECT_EQ(status.rangeEnd, c.rangeEnd);
        EXPECT_EQ(status.holes, c.holes);
    }
}

TEST(RadioPropImage, onlyNewerRemotesTakeTheQuickTransfer)
{
    struct Case {
        RemoteType type;
        int date;
        bool enabled;
    };
    // The first date accepted is 20241004 itself, and a date of -1 falls below it. A Classic
    // remote is refused whatever its date.
    const Case cases[] = {
        {RemoteType::New, 20241003, false}, {RemoteType::New, 20241004, true}, {RemoteType::Pro, 20250101, true},
        {RemoteType::New, -1, false},       {RemoteType::Classic, 20250101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        RqFirmware firmware(c.type);
        firmware.firmwareDate = c.date;
        LogCapture log;
        EXPECT_EQ(firmware.isHsrUpdateEnabled(), c.enabled);
        // The log line belongs to the refusal by type. A New remote that is refused for its date
        // does not write it.
        EXPECT_EQ(log.contains("Old remote not support HSR update"), c.type == RemoteType::Classic);
    }
}

} // namespace ks::test
