// The pixel prop device against a simulated prop: identity, reply framing, banks, memory and
// files, names, play and stop, the handle and discovery.
#include "comm/DeviceList.h"
#include "comm/zpoi/ZpoiHandle.h"
#include "comm/zpoi/ZpoiReplies.h"
#include "images/ImageKey.h"
#include "props/DeviceConfig.h"
#include "support/DiscoveryPasses.h"
#include "support/LogCapture.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"
#include "ZpoiRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>

using ks::ZpoiDevice;
using ks::sim::PtyPeer;
using ks::sim::ZpoiSim;
using ks::test::ZpoiRig;
using namespace std::chrono_literals;

namespace {

// The device talks through a real port to the scripted peer. It gets no firmware library, which
// these tests do not need.
std::shared_ptr<ZpoiDevice> deviceOn(PtyPeer& peer, const std::string& hardwareInfo)
{
    return std::make_shared<ZpoiDevice>(ks::AbstractSerial::makePort(peer.path()), hardwareInfo, nullptr);
}

} // namespace

TEST(ZpoiIdentity, hardwareInformationGivesGenerationLedsFirmwareAndModel)
{
    // An unknown value is -1, or 0.0 for the firmware.
    struct Case {
        std::string info;
        bool zpoi2;
        int generation;
        int leds;
        float firmware;
        int model;
    };
    // The text is split at underscores. Without the fourth piece, "ZPOI4_72_v0.43" still gives its
    // generation, but neither LEDs nor firmware. Generation 5 maps 80, 160 and 240 LEDs to models
    // 501, 502 and 503, and 100 to none; the older ones use the LED count as the model. The "A"
    // after the 5 is what makes a file-system prop.
    const Case cases[] = {
        {"ZPOI5A_160_v0.52_x", true, 5, 160, 0.52f, 502},
        {"ZPOI5A_80_v0.52_x", true, 5, 80, 0.52f, 501},
        {"ZPOI5_240_v0.10_x", false, 5, 240, 0.10f, 503},
        {"ZPOI5A_100_v0.52_x", true, 5, 100, 0.52f, -1},
        {"ZPOI4_72_v0.43_x", false, 4, 72, 0.43f, 72},
        {"ZPOI4_136_v0.44_x", false, 4, 136, 0.44f, 136},
        {"ZPOI3_48_v0.38_x", false, 3, 48, 0.38f, 48},
        {"ZPOI4_72_v0.43", false, 4, -1, 0.0f, -1},
        {"xZPOI4_72_v0.43_x", false, -1, -1, 0.0f, -1},
        {"ZPOIx_72_vq_x", false, -1, 72, 0.0f, -1},
        {"", false, -1, -1, 0.0f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        // The identity comes from the text alone, so no port is needed.
        ZpoiDevice device(nullptr, c.info, nullptr);
        EXPECT_EQ(device.isZpoi2(), c.zpoi2);
        EXPECT_EQ(device.getGeneration(), c.generation);
        EXPECT_EQ(device.getLedCount(), c.leds);
        EXPECT_EQ(device.firmwareVersion, c.firmware);
        EXPECT_EQ(device.getModelType(), c.model);
        // A new device reports a change on the first call, before anything was done with it.
        EXPECT_TRUE(device.takeChangedFlag());
        EXPECT_EQ(device.isIdentified(), c.model != -1);
        // No model is made up for it: it says so.
        if (c.model == -1) {
            EXPECT_EQ(device.getModelName(), "Pixel prop (model unknown)");
        }
    }
}

TEST(ZpoiIdentity, aVersionThatIsNoNumberOrOutOfRangeIsUnknown)
{
    // The library makes the check below meaningful: an unknown version is stored as 0.0, which is
    // less than 0.52, and still must not count as out of date.
    auto library = std::make_shared<ks::FirmwareConfig>();
    library->zpoi5Firmware = {0.52f, 0.60f};
    // Besides text that is no finite number, this covers negative values, 100 as the first whole
    // number refused, and 1e40, which does not fit a float.
    for (const std::string version : {"nan", "inf", "-inf", "-5", "-9.3e18", "1e30", "100", "1e40"}) {
        SCOPED_TRACE(version);
        auto device = std::make_shared<ZpoiDevice>(nullptr, "ZPOI5A_160_v" + version + "_x", library);
        EXPECT_EQ(device->firmwareVersion, 0.0f);
        EXPECT_EQ(ks::ZpoiHandle(device).getFirmwareText(), "v0.00");
        EXPECT_FALSE(device->isFirmwareOutOfDate());
        // A bad version spoils nothing else: the LED count is still read.
        EXPECT_EQ(device->getLedCount(), 160);
    }
    // The counterpart to "100" above: 99.5 is still inside the range.
    EXPECT_EQ(ZpoiDevice(nullptr, "ZPOI5A_160_v99.5_x", nullptr).firmwareVersion, 99.5f);
}

TEST(ZpoiIdentity, firmwareFrom044RunsShowsInSinglePrecision)
{
    // In single precision 0.44 is slightly less than the double 0.44, so a comparison with the
    // double constant would turn v0.44 away. Generation 5 runs shows at any version tried here,
    // generation 3 not even at 0.99.
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI4_72_v0.43_x", nullptr).canRunShow());
    EXPECT_TRUE(ZpoiDevice(nullptr, "ZPOI4_72_v0.44_x", nullptr).canRunShow());
    EXPECT_TRUE(ZpoiDevice(nullptr, "ZPOI5_80_v0.01_x", nullptr).canRunShow());
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI3_80_v0.99_x", nullptr).canRunShow());
}

TEST(ZpoiIdentity, firmwareIsOutOfDateBelowTheLibrarysStableVersion)
{
    auto library = std::make_shared<ks::FirmwareConfig>();
    // The first number of each pair is the limit for being out of date; the second plays no part
    // in that check. Generation 4 is measured against this pair, generation 5 against the next
    // one.
    library->zpoiFirmware = {0.44f, 0.45f};
    library->zpoi5Firmware = {0.52f, 0.60f};
    EXPECT_TRUE(ZpoiDevice(nullptr, "ZPOI4_72_v0.43_x", library).isFirmwareOutOfDate());
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI4_72_v0.44_x", library).isFirmwareOutOfDate());
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI5A_160_v0.52_x", library).isFirmwareOutOfDate());
    EXPECT_TRUE(ZpoiDevice(nullptr, "ZPOI5A_160_v0.51_x", library).isFirmwareOutOfDate());
    // Generation 3 has no entry in the library: it is not out of date at any version, and its
    // latest firmware reads as a pair of zeros.
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI3_48_v0.01_x", library).isFirmwareOutOfDate());
    // The incomplete text leaves the firmware unknown, and unknown is not old.
    EXPECT_FALSE(ZpoiDevice(nullptr, "ZPOI4_72_v0.43", library).isFirmwareOutOfDate());
    EXPECT_EQ(ZpoiDevice(nullptr, "ZPOI3_48_v0.01_x", library).getLatestFirmware(), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(ZpoiDevice(nullptr, "ZPOI5A_160_v0.51_x", library).getLatestFirmware(),
              (std::pair<float, float>{0.52f, 0.60f}));
}

TEST(ZpoiPlay, playAndStopNeedFirmware044AndSendBankTimeAndBrightness)
{
    // These globals are what playShow reads. The time sent is 1500 - 500 = 1000, bank index 3 goes
    // out as bank 4, and brightness level 5 becomes 255.
    ks::currentTime = 1500;
    ks::showStartTime = 500;
    ks::currentBank = 3;
    ks::brightnessLevel = 5;

    ZpoiRig old("ZPOI4_72_v0.43_x");
    old.device->playShow();
    old.device->stopShow();
    // Nothing can be waited for when nothing should come, so the pause gives a wrongly sent
    // command time to arrive.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(old.sim.peer().received(), "");

    ZpoiRig rig("ZPOI4_72_v0.44_x");
    rig.device->playShow();
    ASSERT_TRUE(rig.sim.peer().waitForReceived("t4,1000,255\n", 60s));
    // Waiting for the device to be idle matters: a play asked for while the port is still busy is
    // dropped.
    ASSERT_TRUE(rig.waitIdle());
    // The lowest level still gives some light: 0 is sent as 7.
    ks::brightnessLevel = 0;
    rig.device->playShow();
    ASSERT_TRUE(rig.sim.peer().waitForReceived("t4,1000,7\n", 60s));
    ASSERT_TRUE(rig.waitIdle());
    rig.device->stopShow();
    ASSERT_TRUE(rig.sim.peer().waitForReceived("s0\n", 60s));
    ASSERT_TRUE(rig.waitIdle());
    // Bank indexes run from 0 to 3, so 4 sends nothing and the count of "t" commands stays at 2.
    ks::currentBank = 4;
    rig.device->playShow();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.sim.countCommands("t"), 2);

    // A busy port refuses.
    ks::currentBank = 0;
    rig.serial->busy = true;
    rig.device->playShow();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.sim.countCommands("t"), 2);
    rig.serial->busy = false;
    // The globals outlive the test, so the level is set back to the value it started with.
    ks::brightnessLevel = 5;
}

TEST(ZpoiFraming, repliesEndWithExactlyOneClosingLine)
{
    PtyPeer peer;
    auto device = deviceOn(peer, "ZPOI5A_160_v0.52_x");

    // "E3" closes the reply just as "OK" does, so "later" must stay unread.
    peer.send("a\r\nb\r\nE3\r\nlater\r\n");
    // The reads count attempts, not time: the reply is all there before they start.
    peer.waitForOutputSent(std::chrono::seconds(10));
    std::vector<std::string> lines;
    device->readLines(lines, 100);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "E3"}));
    // Drops "later", which would otherwise be the first line of the next reply.
    device->serial->clearInput();

    ks::test::LogCapture log;
    // Neither "E10" nor "OK " with its space is a closing line: the code must be E and one digit,
    // and OK must stand alone. The read therefore uses up its ten attempts and logs the missing
    // end once.
    peer.send("E10\r\nOK \r\n\r\n");
    peer.waitForOutputSent(std::chrono::seconds(10));
    lines.clear();
    device->readLines(lines, 10);
    // The line ending is removed, but the trailing space and the empty line are kept as they came.
    EXPECT_EQ(lines, (std::vector<std::string>{"E10", "OK ", ""}));
    EXPECT_EQ(log.count("Closing line is missing"), 1);
}

TEST(ZpoiFraming, confirmationWaitsThroughOtherCodesAndFailsOnE8)
{
    PtyPeer peer;
    auto device = deviceOn(peer, "ZPOI5A_160_v0.52_x");
    // The first call spends its three attempts on "wait", "E1" and "busy" and fails; the "OK"
    // behind them is still there for the second call.
    peer.send("wait\r\nE1\r\nbusy\r\nOK\r\n");
    EXPECT_FALSE(device->readConfirmOk(3));
    EXPECT_TRUE(device->readConfirmOk(3));

    // The confirmation is looked for anywhere in the line, unlike the closing line in readLines,
    // which must match exactly.
    peer.send("xxOKyy\r\n");
    EXPECT_TRUE(device->readConfirmOk(1));

    // E8 ends the wait at once: the confirmation behind it is left for the next read.
    peer.send("E8\r\nOK\r\n");
    EXPECT_FALSE(device->readConfirmOk(10));
    EXPECT_TRUE(device->readConfirmOk(3));
    // With no attempts allowed the answer is a plain failure.
    EXPECT_FALSE(device->readConfirmOk(0));
}

TEST(ZpoiBanks, fileListLinksPicturesToBanksAndReadsMemory)
{
    PtyPeer peer;
    // One scripted answer per command: "d" lists the files, "J" the pictures of one show, "n" the
    // memory and "i" the name. The "J" command repeats the show's uid and hash from the list, each
    // padded to eight digits, so 5a1b2c3 becomes 0x05a1b2c3.
    peer.reply("d", "1000001,5a1b2c3,300000,My show\r\n2a0f1e,9c8b7a6d,500000,img1.bin\r\nOK\r\n");
    // The second link names a file that is not in the list. It is passed over, and the usage still
    // counts as known.
    peer.reply("J0x01000001,0x05a1b2c3", "UID=2a0f1e,9c8b7a6d\r\nUID=1,2,gone\r\nOK\r\n");
    peer.reply("n", "MEM[kB]: 15872,12000\r\nOK\r\n");
    peer.reply("i", "Left poi\r\n");
    auto device = deviceOn(peer, "ZPOI5A_160_v0.52_x");
    // On a loaded machine an answer may come after the reading stopped waiting for it: the prop is
    // read again, once the simulator has answered everything, until the reading is whole.
    device->initialize();
    for (int again = 0; again < 5 && (device->getDeviceName().empty() || !device->fileSystem.usageKnown); ++again) {
        peer.waitForInputHandled(30s);
        peer.waitForOutputSent(30s);
        device->initialize();
    }

    EXPECT_TRUE(device->isInitialized());
    // Bank names are indexed from 0, while the bank sets of the files count from 1: the show of
    // bank 1 is at index 0.
    EXPECT_EQ(device->getBankNames(), (std::vector<std::string>{"My show", "", "", ""}));
    EXPECT_EQ(device->totalMemory, 15872);
    EXPECT_EQ(device->freeMemory, 12000);
    ASSERT_EQ(device->fileSystem.files.size(), 2u);
    EXPECT_EQ(device->fileSystem.files.at({0x2a0f1e, 0x9c8b7a6d})->banks, std::set<int>{1});
    EXPECT_TRUE(device->fileSystem.usageKnown);
    // Picture 4 blocks, show 3 blocks: 896 KiB in bank 1; the rest of the used space is no bank's.
    EXPECT_EQ(device->getMemoryUsage(), (std::vector<int>{896, 0, 0, 0, 15872 - 896 - 12000}));
    EXPECT_EQ(device->getModelName(), "Left poi");
    // An index outside 0 to 3 gives an empty name instead of reading past the list.
    EXPECT_EQ(device->getBankName(4), "");
    EXPECT_EQ(device->getBankName(-1), "");
}

TEST(ZpoiBanks, memoryFiguresAtTheEndsOfTheirRangeDoNotWrap)
{
    struct Case {
        std::string reply;
        int total;
        int free;
        int noBank;
    };
    // Used space is total minus free. The first case gives 4294967295, too much for an int, and is
    // held at INT_MAX; the second is held at INT_MIN in the same way.
    const Case cases[] = {
        {"MEM[kB]: 2147483647,-2147483648", INT_MAX, INT_MIN, INT_MAX},
        {"MEM[kB]: -2147483648,2147483647", INT_MIN, INT_MAX, INT_MIN},
        {"MEM[kB]: 15872,12000", 15872, 12000, 3872},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        PtyPeer peer;
        // An empty but closed file list leaves the four banks at 0, so the whole used space falls
        // to the last entry.
        peer.reply("d", "OK\r\n");
        peer.reply("n", c.reply + "\r\nOK\r\n");
        peer.reply("i", "Left poi\r\n");
        auto device = deviceOn(peer, "ZPOI5A_160_v0.52_x");
        ks::test::LogCapture log;
        device->initialize();
        EXPECT_EQ(device->totalMemory, c.total);
        EXPECT_EQ(device->freeMemory, c.free);
        EXPECT_EQ(device->getMemoryUsage(), (std::vector<int>{0, 0, 0, 0, c.noBank}));
        // The log shows the difference before it is limited. The cast to 64 bits has to come
        // before the subtraction, because the int subtraction would overflow.
        EXPECT_EQ(log.count("Used space: " + std::to_string(static_cast<int64_t>(c.total) - c.free) + " KiB"), 1);
    }
}

TEST(ZpoiBanks, fileListLinesAndNames)
{
    ks::Zpoi2FileSystem fs;
    // The uid and hash are hexadecimal, with or without 0x, and the size is decimal. The name is
    // everything after the third comma, so it may hold commas itself. The second line repeats the
    // key of the first and is ignored: the size stays 30, not 99.
    fs.parseFileList({"10,20,30", "10,20,99,second copy", "1", "1,2", "1000003,5,7,Show, with comma", "0x40,0x50,60,pic",
                      "OK"},
                     nullptr);
    ASSERT_EQ(fs.files.size(), 3u);
    EXPECT_EQ(fs.files.at({0x10, 0x20})->name, "FILENAME NOT FOUND");
    EXPECT_EQ(fs.files.at({0x10, 0x20})->size, 30u);
    EXPECT_EQ(fs.files.at({0x1000003, 5})->name, "Show, with comma");
    EXPECT_EQ(fs.files.at({0x40, 0x50})->name, "pic");
    // Both numbers are padded to eight digits, the form the "J" command uses.
    EXPECT_EQ(fs.files.at({0x1000003, 5})->keyText(), "0x01000003,0x00000005");
    // The lines of one and two pieces make the list unsound.
    EXPECT_FALSE(fs.usageKnown);
}

TEST(ZpoiBanks, aFileListIsSoundOnlyWhenEveryLineReadsAndItIsClosed)
{
    const std::string show = "1000001,5a1b2c3,300000,My show";
    const std::string picture = "2a0f1e,9c8b7a6d,500000,img1.bin";
    struct Case {
        std::vector<std::string> lines;
        bool sound;
    };
    // A sound list ends with "OK" as its last line; an error code or a line after the "OK" spoils
    // it, while empty lines do no harm. A show's uid must name bank 1 to 4, so 1000000, 1000006
    // and 1000012 fail. Sizes go up to 4294967295 and take no sign; 18446744073709551611 is what
    // -5 becomes when it wraps in 64 bits. A uid or hash needs one to eight hexadecimal digits and
    // no leading space.
    const Case cases[] = {
        {{show, picture, "OK"}, true},
        {{"OK"}, true},
        {{show, "", picture, "OK"}, true},
        {{"0x40,0X50,4294967295", "01000004,1,2,Four", "OK"}, true},
        {{}, false},
        {{show, picture}, false},
        {{show, "2a0f1e,9c8b7a6d,50"}, false},
        {{show, picture, "E3"}, false},
        {{"1000006,5a1b2c3,300000,My show", picture, "OK"}, false},
        {{"1000000,5a1b2c3,300000", "OK"}, false},
        {{"1000012,5a1b2c3,300000", "OK"}, false},
        {{show, "2a0f1e,9c8b7a6d,-5,img1.bin", "OK"}, false},
        {{show, "2a0f1e,9c8b7a6d,+5,img1.bin", "OK"}, false},
        {{show, "2a0f1e,9c8b7a6d,4294967296,img1.bin", "OK"}, false},
        {{show, "2a0f1e,9c8b7a6d,18446744073709551611,img1.bin", "OK"}, false},
        {{show, "2a0f1e,9c8g7a6d,500000,img1.bin", "OK"}, false},
        {{show, "12a0f1e00,9c8b7a6d,500000,img1.bin", "OK"}, false},
        {{show, "0x,9c8b7a6d,500000", "OK"}, false},
        {{show, " 2a0f1e,9c8b7a6d,500000", "OK"}, false},
        {{show, "2a0f1e,9c8b7a6d", "OK"}, false},
        {{show, "OK", picture}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines));
        ks::Zpoi2FileSystem fs;
        fs.parseFileList(c.lines, nullptr);
        EXPECT_EQ(fs.usageKnown, c.sound);
        // The problem text and the flag must agree: a reason is given exactly when the list is
        // unsound.
        EXPECT_EQ(fs.problem.empty(), c.sound);
    }
}

TEST(ZpoiBanks, showLinksCountOnlyWhenClosedAndEveryLineNamesAFile)
{
    const std::string link = "UID=2a0f1e,9c8b7a6d";
    struct Case {
        std::vector<std::string> lines;
        bool complete;
        bool linked;
    };
    // Unlike the file list, this reply may also be closed by a code such as "E3". A reply left
    // open links nothing at all, not even its good lines. In a closed reply with a damaged line
    // the good lines still link, but the result is incomplete. A link to a file that is not in the
    // table is harmless.
    const Case cases[] = {
        {{link, "OK"}, true, true},
        {{"UID=0x2A0F1E,0x9C8B7A6D,missing", "", "OK"}, true, true},
        {{link, "E3"}, true, true},
        {{"UID=ffffffff,1", "OK"}, true, false},
        {{"OK"}, true, false},
        {{}, false, false},
        {{link}, false, false},
        // Cut replies whose last line only looks like an error code.
        {{"", "E"}, false, false},
        {{link, "E"}, false, false},
        {{link, "Error"}, false, false},
        // A damaged line may hide a picture the show uses.
        {{link, "UID=2a0f1e", "OK"}, false, true},
        {{link, "UID=12a0f1e00,9c8b7a6d", "OK"}, false, true},
        {{link, "UID=2a0f1e,9c8g7a6d", "OK"}, false, true},
        {{link, "XID=2a0f1e,9c8b7a6d", "OK"}, false, true},
        {{link, "UID==2a0f1e,,9c8b7a6d", "OK"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines));
        ks::Zpoi2FileSystem fs;
        fs.parseFileList({"1000002,5a1b2c3,300,Two", "2a0f1e,9c8b7a6d,500000,img1.bin", "OK"}, nullptr);
        std::string messages;
        // The show's own uid, 0x1000002, says which bank its pictures are linked to, hence the 2
        // below.
        EXPECT_EQ(fs.readShowLinks(c.lines, *fs.files.at({0x1000002, 0x5a1b2c3}), messages), c.complete);
        EXPECT_EQ(fs.files.at({0x2a0f1e, 0x9c8b7a6d})->banks, c.linked ? std::set<int>{2} : std::set<int>{});
    }
}

TEST(ZpoiBanks, bankUsageAndPicturesToKeep)
{
    ks::Zpoi2FileSystem fs;
    auto add = [&](uint32_t uid, uint32_t hash, uint64_t size, std::set<int> banks) {
        auto file = std::make_shared<ks::Zpoi2File>();
        file->uid = uid;
        file->hash = hash;
        file->size = size;
        file->banks = std::move(banks);
        fs.files[{uid, hash}] = file;
    };
    // 300000 bytes take 3 blocks of 128 KiB, or 384 KiB, split evenly between the two banks that
    // use the picture: 192 each. The one-block show adds 128 to bank 1, which makes 320.
    add(0x100, 1, 300000, {1, 2});
    add(0x01000001, 9, 1000, {});
    EXPECT_EQ(fs.getBankUsage(), (std::vector<uint64_t>{320, 192, 0, 0}));

    // The table is emptied because the next picture has the same key as the one above.
    fs.files.clear();
    add(0x100, 1, 10, {2});
    add(0x100, 2, 10, {2, 3});
    add(0x100, 3, 10, {3});
    add(0x100, 4, 10, {});
    auto keyOf = [](uint32_t hash) {
        ks::ImageKey key;
        key.set(hash, 10);
        return key;
    };
    // With bank 2 about to change, the pictures some other bank uses are kept: 2, shared with bank
    // 3, and 3. Picture 1 is used by bank 2 alone and 4 by no bank.
    EXPECT_EQ(fs.checkFileUsage(2, nullptr), (std::set<ks::ImageKey>{keyOf(2), keyOf(3)}));
    // Without sound usage any picture might be in use, so all four are kept.
    fs.usageKnown = false;
    EXPECT_EQ(fs.checkFileUsage(2, nullptr).size(), 4u);
}

// A bank is known only from a whole line of the list: one the prop did not get to, or whose
// line it left unfinished, may hold a show all the same.
TEST(ZpoiBanks, onlyWholeLinesTellABank)
{
    // told has one flag per bank, from bank 1 on: true when the list settles what the bank holds,
    // including that it is empty.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::array<bool, 4> told;
    };
    const std::string one = "1000001,5a1b2c3,300,One";
    const std::string three = "1000003,5a1b2c4,300,Three";
    // A bank missing from the list counts as empty only if the list is closed with "OK" and every
    // line was readable. After "E3" the shows of banks 1 and 3 are known, but 2 and 4 may just not
    // have been reached. The unreadable line might be the show of either of them, so they stay
    // open there too.
    const Case fileLists[] = {
        {"closed", {one, three, "OK"}, {true, true, true, true}},
        {"no closing line: the last line may be cut", {one, three}, {true, false, false, false}},
        {"error code", {one, three, "E3"}, {true, false, true, false}},
        {"nothing", {}, {false, false, false, false}},
        {"unreadable line", {one, "10,2g,3", three, "OK"}, {true, false, true, false}},
    };
    for (const auto& c : fileLists) {
        ks::Zpoi2FileSystem fs;
        fs.parseFileList(c.lines, nullptr);
        EXPECT_EQ(fs.banksTold, c.told) << c.name;
    }

    struct LegacyCase {
        const char* text;
        std::vector<std::string> names;
        std::vector<bool> told;
    };
    // Each line is a bank number, a colon and the name, and "2:" says that bank 2 is empty. A line
    // counts once its line feed has come: "3:Nig" gives neither name nor flag. Bank 5 and the line
    // without a number are skipped.
    const LegacyCase answers[] = {
        {"1:Day\r\n2:\r\n3:Night\r\n4:\r\n", {"Day", "", "Night", ""}, {true, true, true, true}},
        {"1:Day\r\n2:\r\n3:Nig", {"Day", "", "", ""}, {true, true, false, false}},
        {"", {"", "", "", ""}, {false, false, false, false}},
        {"5:Far\r\nx\r\n4:Four\n", {"", "", "", "Four"}, {false, false, false, true}},
    };
    for (const auto& c : answers) {
        const ks::ZpoiLegacyBanks banks = ks::parseLegacyBanks(c.text);
        EXPECT_EQ(banks.names, c.names) << c.text;
        EXPECT_EQ(banks.told, c.told) << c.text;
    }
}

TEST(ZpoiBanks, openJRepliesAreAskedFourTimesAndLeaveUsageUnknown)
{
    ZpoiRig rig;
    rig.sim.addFile({0x100, 7, 40, "pic", {}, {}});
    rig.sim.addShow(2, 50, "Two", {{0x100, 7}});
    // Four replies without a closing line match the number of times the device asks, so no attempt
    // succeeds.
    rig.sim.leaveJOpen(4);
    rig.device->initialize();
    EXPECT_EQ(rig.sim.countCommands("J"), 4);
    EXPECT_FALSE(rig.device->fileSystem.usageKnown);
    // The links in the open replies are not used, even though they name the right picture.
    EXPECT_TRUE(rig.device->fileSystem.files.at({0x100, 7})->banks.empty());
    // The bank's name comes from the file list, which was read whole, so it is known although the
    // links are not.
    EXPECT_EQ(rig.device->getBankName(1), "Two");
}

TEST(ZpoiBanks, legacyPropsListBanksAndMemoryFromFirmware036)
{
    ZpoiRig rig("ZPOI4_72_v0.36_x", 4096);
    rig.sim.setLegacyBank(1, "Day", 512);
    rig.sim.setLegacyBank(3, "Night", 1024);
    rig.device->initialize();
    EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"Day", "", "Night", ""}));
    EXPECT_EQ(rig.device->totalMemory, 4096);
    EXPECT_EQ(rig.device->getBankUsage(), (std::vector<int>{512, 0, 1024, 0}));
    // Older props report no space outside the banks: four entries here, against five on a
    // file-system prop.
    EXPECT_EQ(rig.device->getMemoryUsage().size(), 4u);

    ZpoiRig older("ZPOI4_72_v0.35_x", 4096);
    older.device->initialize();
    // Below 0.36 the memory question is not even sent, and the total keeps its unknown value, -1.
    EXPECT_EQ(older.sim.countCommands("n"), 0);
    EXPECT_EQ(older.device->totalMemory, -1);
}

TEST(ZpoiName, renameSendsAtMost32CleanCharactersOnlyToNamedProps)
{
    ZpoiRig rig;
    rig.initializeWhole();
    ASSERT_EQ(rig.device->getModelName(), "My poi");
    // Clears the changes left from the first reading, so that the flag checked at the end comes
    // from the rename.
    rig.device->takeChangedFlag();
    // The line break inside the name would end the command early, so it is taken out before the
    // cut to 32 characters: "Aname of forty characters, far t" is exactly 32 long.
    rig.device->rename("A\r\nname of forty characters, far too long");
    ASSERT_TRUE(rig.waitIdle());
    ASSERT_TRUE(rig.sim.peer().waitForInputHandled(30s));
    // After the "j" command the device asks for the name again, so what it shows is what the prop
    // stored.
    EXPECT_EQ(rig.sim.commands().back(), "i");
    EXPECT_EQ(rig.sim.countCommands("jAname of forty characters, far t"), 1);
    EXPECT_EQ(rig.sim.deviceName(), "Aname of forty characters, far t");
    // The name read back may have come after the device stopped waiting for it.
    for (int again = 0; again < 5 && rig.device->getModelName() != "Aname of forty characters, far t"; ++again) {
        rig.sim.peer().waitForOutputSent(30s);
        rig.device->loadDeviceName();
    }
    EXPECT_EQ(rig.device->getModelName(), "Aname of forty characters, far t");
    EXPECT_TRUE(rig.device->takeChangedFlag());

    ZpoiRig unnamed;
    // A prop that answers with an empty name is shown by its model's full name, and a rename sends
    // it nothing.
    unnamed.sim.setDeviceName("");
    unnamed.device->initialize();
    EXPECT_EQ(unnamed.device->getModelName(), ks::DeviceConfig::getFullName(502));
    unnamed.device->rename("New");
    EXPECT_EQ(unnamed.sim.countCommands("j"), 0);
}

TEST(ZpoiName, aRenameWaitsForTheBlinkThatHoldsThePortAndSaysSoWhenThePortStaysTaken)
{
    ZpoiRig rig;
    rig.initializeWhole();
    // The click that chose the prop makes it blink; the new name comes while it still does.
    rig.device->flashIdentify();
    // The port is marked busy by the time flashIdentify returns, so the rename below is sure to
    // meet a taken port.
    ASSERT_TRUE(rig.serial->busy);
    rig.device->rename("Blinked");
    ASSERT_TRUE(rig.waitIdle());
    ASSERT_TRUE(rig.sim.peer().waitForInputHandled(30s));
    EXPECT_EQ(rig.sim.deviceName(), "Blinked");
    const auto commands = rig.sim.commands();
    const auto blinkEnd = std::find(commands.begin(), commands.end(), "l0x000000");
    const auto renamed = std::find(commands.begin(), commands.end(), "jBlinked");
    // The commands are kept in the order they arrived, so comparing the two positions shows which
    // came first. A name that was not sent would be at the end of the list, which is why the
    // prop's name is checked as well.
    EXPECT_LT(blinkEnd, renamed) << "the name waits for the blink's end";
    // Takes away the status texts so far, so that the one counted below comes from the refused
    // rename.
    rig.statusTexts();

    // A port held past the wait keeps the old name, and the line says why.
    rig.serial->busy = true;
    rig.device->rename("Never");
    // The worker gives up only after renameWait, so the test has to wait longer than that.
    EXPECT_TRUE(ks::test::waitFor([&] { return rig.device->runningWorkerCount() == 0; }, ZpoiDevice::renameWait + 30s));
    rig.serial->busy = false;
    EXPECT_EQ(rig.sim.countCommands("jNever"), 0);
    const auto texts = rig.statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].ends_with(" is busy: it keeps its name")) << texts[0];
}

TEST(ZpoiStatus, statusTextAndChangeReports)
{
    ZpoiRig rig;
    rig.initializeWhole();
    const std::string text = rig.device->getStatusText();
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix. The progress of -1% means that no upload is running.
    EXPECT_EQ(text.rfind(" zpoi device: 160 status: ready\n firmware: 0.52\n progress: -1%\n total memory: 15872 kB\n", 0),
              0u);
    EXPECT_NE(text.find(" - used memory: 0 kB\n"), std::string::npos);

    rig.device->takeChangedFlag();
    EXPECT_FALSE(rig.device->takeChangedFlag());
    // A changed progress counts as a change, and each change is reported once: the second call in
    // a row gives false.
    rig.device->uploadProgress = 10;
    rig.device->takeChangedFlag();
    rig.device->uploadProgress = 11;
    EXPECT_TRUE(rig.device->takeChangedFlag());
    EXPECT_FALSE(rig.device->takeChangedFlag());
}

TEST(ZpoiHandleTest, statusPriorityAndTexts)
{
    auto device = std::make_shared<ZpoiDevice>(nullptr, "ZPOI5A_160_v0.52_x", nullptr);
    ks::ZpoiHandle handle(device);
    EXPECT_EQ(handle.getFirmwareText(), "v0.52");
    EXPECT_EQ(handle.getTypeText(), "160");
    EXPECT_EQ(handle.getModelType(), 502);
    EXPECT_TRUE(handle.isZpoiHandle());
    EXPECT_EQ(handle.getZpoiDevice(), device);

    // Each step leaves the earlier states set, so every new code shows what outranks what:
    // formatting (204) over waiting (203), over the upload's progress (40), over a failure (206),
    // over ready (200).
    EXPECT_EQ(handle.getStatus(), 200);
    device->outcome.finish(false, "Upload failed");
    EXPECT_EQ(handle.getStatus(), 206);
    device->uploadProgress = 40;
    EXPECT_EQ(handle.getStatus(), 40);
    handle.setWaiting();
    EXPECT_EQ(handle.getStatus(), 203);
    device->isFormatting = true;
    EXPECT_EQ(handle.getStatus(), 204);

    device->uploadBank = 2;
    EXPECT_EQ(handle.getActiveBank(), 2);
    // An erase outranks an upload: the active bank becomes 4, one past the last bank index, and
    // the progress is the erase's 30 instead of the upload's 40.
    device->eraseProgress = 30;
    EXPECT_EQ(handle.getActiveBank(), 4);
    EXPECT_EQ(handle.getProgress(), 30);

    // A message taken is emptied by the next deselect, one not taken stays.
    handle.deselect();
    EXPECT_EQ(device->getLastMessage(), "Upload failed");
    EXPECT_EQ(handle.takeLastMessage(), "Upload failed");
    handle.deselect();
    EXPECT_EQ(device->getLastMessage(), "");

    // The incomplete text gives no LED count, and the type shows dots instead of -1.
    ks::ZpoiHandle unknown(std::make_shared<ZpoiDevice>(nullptr, "ZPOI4_72_v0.43", nullptr));
    EXPECT_EQ(unknown.getTypeText(), "...");
}

TEST(ZpoiHandleTest, selectingFlashesTheLeds)
{
    ZpoiRig rig;
    ks::ZpoiHandle handle(rig.device);
    handle.selectAndPing();
    EXPECT_TRUE(handle.isSelected());
    // One ping is two commands, the light on and then off, so the count of "l" commands is 2 from
    // here on.
    ASSERT_TRUE(rig.sim.peer().waitForReceived("l0x0f0f0f\nl0x000000\n", 60s));
    ASSERT_TRUE(rig.waitIdle());

    // Not while the port is owned.
    rig.serial->busy = true;
    handle.ping();
    // Long enough for a ping that wrongly ignored the busy port to show up in the count.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(rig.sim.countCommands("l"), 2);
    rig.serial->busy = false;
}

// Discovery runs inside a port sandbox that lasts for the whole test. The list is a local of the
// test body, so it is gone before the sandbox is.
class ZpoiDiscoveryTest : public ::testing::Test {
protected:
    std::unique_ptr<ks::DeviceList> makeList()
    {
        ks::DeviceList::Options options;
        // Without polling, a discovery pass runs when the test asks for one, so no pass in the
        // background can change the result.
        options.startPolling = false;
        return std::make_unique<ks::DeviceList>(std::move(options));
    }

    ks::test::PortSandbox ports;
};

TEST_F(ZpoiDiscoveryTest, aZpoiReplyMakesAnInitialisedPixelPropWithItsHandle)
{
    ZpoiSim sim("ZPOI4_72_v0.44_x", 4096);
    sim.setLegacyBank(2, "Fire", 100);
    sim.plugIn();
    auto list = makeList();
    // Being listed is not enough here: the pass is repeated until the prop's first reading is done
    // too, which the bank name below depends on.
    ASSERT_TRUE(ks::test::passUntil(*list, [&] { return ks::test::propsRead(*list, 1); }));

    auto props = list->getZpoiDevices();
    ASSERT_EQ(props.size(), 1u);
    // The device is named after its port, while its handle shows the name the prop gave itself.
    EXPECT_EQ(props[0]->getName(), sim.path());
    EXPECT_TRUE(props[0]->isInitialized());
    EXPECT_EQ(props[0]->getBankName(1), "Fire");
    // This flag is shared by the whole program and is set by discovery once a prop that can run
    // shows is there.
    EXPECT_TRUE(ks::canRunShowOnDevices);
    auto handles = list->getDeviceHandles();
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_TRUE(handles[0]->isZpoiHandle());
    EXPECT_EQ(handles[0]->getZpoiDevice(), props[0]);
    EXPECT_EQ(handles[0]->getName(), "My poi");
    EXPECT_TRUE(handles[0]->isUploadFinished());
}

TEST_F(ZpoiDiscoveryTest, olderFirmwareAloneCannotRunShows)
{
    ZpoiSim sim("ZPOI4_72_v0.43_x", 4096);
    sim.plugIn();
    auto list = makeList();
    // The prop is still found and listed; its firmware, one step below 0.44, keeps the flag off.
    ASSERT_TRUE(ks::test::passUntil(*list, [&] { return list->getZpoiDevices().size() == 1; }));
    EXPECT_FALSE(ks::canRunShowOnDevices);
}
