// What a radio prop asks its remote for and how it reads the answers: bank and memory lists,
// name, product code, information, firmware status and the boot-loader switch.
#include "PropRig.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using ks::BankInfo;
using ks::RemoteCmdList;
using ks::test::PropRig;

namespace {

// Makes a prop that counts as active. The list line only creates it; loadBanks() queues nothing
// for a prop outside the group, so one active report and a product code are set before a test asks
// for anything. The address is the hexadecimal text of the DA field, so the default "2a" appears
// in commands as 0x2a.
ks::SlaveDeviceRef activeProp(PropRig& rig, const std::string& product, const std::string& address = "2a")
{
    auto prop = rig.prop("GRP>R:s;DA:" + address);
    prop->easeStatus("IG---+");
    prop->mainVariables->setProductId(product);
    return prop;
}

// A cleared bank has an empty name and uid and -1 in both numbers, so the tests pass exactly those
// values to say that nothing is stored there.
void expectBank(const BankInfo& bank, const std::string& name, const std::string& uid, int size, int fourth)
{
    EXPECT_EQ(bank.name, name);
    EXPECT_EQ(bank.uid, uid);
    EXPECT_EQ(bank.size, size);
    EXPECT_EQ(bank.fourthNumber, fourth);
}

} // namespace

TEST(SlaveBanks, bankAndMemoryLinesOfAFirstGenerationProp)
{
    struct Case {
        std::vector<std::string> lines;
        // Expected otherUsedMemory: total less free less the bank sizes known when the memory line
        // is read. Bank first gives 900 - 100 - 300 = 500. Memory line first gives 900 - 100 =
        // 800, and the bank line after it does not correct the figure. Banks still at size -1 take
        // no part in the sum.
        int other;
    };
    const Case cases[] = {
        {{"DCR>1:0a1b 300 3 [Intro]", "DCR>M:900 100"}, 500},
        // The bank's size is not known yet when the memory line comes first.
        {{"DCR>M:900 100", "DCR>1:0a1b 300 3 [Intro]"}, 800},
    };
    for (const auto& c : cases) {
        PropRig rig;
        auto prop = activeProp(rig, "K101");
        prop->loadBanks();
        // Takes the request off the queue without answering it; the test then hands a made-up
        // reply to parseBanks() itself.
        ASSERT_EQ(rig.queue->popFront()->command, "dcmd 0x2a,sd");
        prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", c.lines));
        const auto banks = prop->mainVariables->getBanks();
        expectBank(banks[0], "Intro", "0a1b", 300, 3);
        // Bank numbers in these lines count from 1 and the list from 0, so "1:" fills banks[0] and
        // the other three must stay cleared.
        for (int i = 1; i < 4; ++i)
            expectBank(banks[static_cast<size_t>(i)], "", "", -1, -1);
        EXPECT_EQ(prop->mainVariables->totalMemory.load(), 900);
        EXPECT_EQ(prop->mainVariables->freeMemory.load(), 100);
        EXPECT_EQ(prop->mainVariables->otherUsedMemory.load(), c.other);
        EXPECT_TRUE(prop->banksLoaded);
    }
}

TEST(SlaveBanks, malformedBankLinesLeaveTheBankCleared)
{
    // A good line reads number, colon, uid, two numbers and a bracketed name. Each entry breaks
    // one thing: a colon inside the name, a missing number, no brackets, an empty name, bank
    // number 5, and no text at all.
    const std::vector<std::string> lines = {
        "1:0a1b 300 3 [In:tro]", "1:0a1b 300 [Intro]", "1:0a1b 300 3 Intro", "1:0a1b 300 3 []", "5:0a1b 1 1 [X]", "",
    };
    for (const auto& line : lines) {
        PropRig rig;
        auto prop = activeProp(rig, "K101");
        // The bank starts filled, so finding it cleared afterwards shows that the reply wiped the
        // old entry and that the bad line put nothing in its place.
        prop->mainVariables->setBank(0, {"Old", "ff", 10, 1});
        prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", {"DCR>" + line}));
        expectBank(prop->mainVariables->getBank(0), "", "", -1, -1);
    }
    // Names keep their place but not their non-ASCII bytes.
    PropRig rig;
    auto prop = activeProp(rig, "K101");
    // The two UTF-8 bytes c3 a9 become a single question mark, not one for each byte. In the
    // literal the space after \xa9 also ends the hex escape; a hex digit there would be read as
    // part of it.
    prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", {"DCR>2:01 5 6 [Caf\xc3\xa9 Noir]"}));
    EXPECT_EQ(prop->mainVariables->getBank(1).name, "Caf? Noir");
}

TEST(SlaveBanks, secondGenerationPropsOnOlderRemotesReadEveryRawLine)
{
    PropRig rig(20210416);
    auto prop = activeProp(rig, "R101");
    // The second line has no "DCR>" in front and still counts as the memory line: 100 - 20 - 40 =
    // 40 of other memory.
    prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", {"DCR>3:0c 40 1 [Loop]", "M:100 20"}));
    expectBank(prop->mainVariables->getBank(2), "Loop", "0c", 40, 1);
    EXPECT_EQ(prop->mainVariables->otherUsedMemory.load(), 40);
}

TEST(SlaveBanks, slistOfOldRemotes)
{
    // A remote with this date is asked with slist instead of dcmd. Its lines carry just an index
    // and a name, so the uid stays empty and both numbers stay -1.
    PropRig rig(20180101);
    auto prop = activeProp(rig, "K101");
    prop->loadBanks();
    ASSERT_EQ(rig.queue->popFront()->command, "slist 0x2a");
    // The index counts from 0 here, unlike the bank numbers in the dcmd reply: I:1 fills
    // getBank(1). Index 7 fits no bank checked below, and the name of I:2 is not taken because it
    // has no quotes.
    prop->parseBanks(PropRig::reply("slist 0x2a", {"SLS>I:1;N:\"Waves\"", "SLS>I:7;N:\"Far\"", "SLS>I:2;N:x"}));
    expectBank(prop->mainVariables->getBank(1), "Waves", "", -1, -1);
    EXPECT_EQ(prop->mainVariables->getBank(2).name, "");
    EXPECT_EQ(prop->mainVariables->getBank(0).name, "");
}

// A good reply sets banksLoaded, and from then on loadBanks() queues nothing. A failed reply
// clears the flag but leaves the stored banks alone, so the old list can still be shown while the
// next loadBanks() asks again.
TEST(SlaveBanks, aLoadedListIsNotAskedForAgainUntilAReadFails)
{
    PropRig rig;
    auto prop = activeProp(rig, "K101");
    prop->loadBanks();
    prop->loadBanks();
    // queuedCommands() empties the queue as it reads it, so each later check sees just what was
    // queued since the one before.
    ASSERT_EQ(rig.queuedCommands().size(), 1u) << "the duplicate check holds the second";
    prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", {"DCR>1:01 1 1 [A]"}));
    prop->loadBanks();
    EXPECT_TRUE(rig.queuedCommands().empty());
    prop->mainVariables->setBank(0, {"Kept", "01", 1, 1});
    prop->parseBanks(PropRig::reply("dcmd 0x2a,sd", {}, "CMD>Error 3"));
    EXPECT_FALSE(prop->banksLoaded);
    EXPECT_EQ(prop->mainVariables->getBank(0).name, "Kept") << "a failed read keeps the banks";
    prop->loadBanks();
    EXPECT_EQ(rig.queuedCommands(), std::vector<std::string>{"dcmd 0x2a,sd"});

    // Not in the group, or no product code yet: nothing.
    auto quiet = rig.prop("GRP>R:s;DA:2b");
    // With the product code set, the missing group state alone must hold the request back; this
    // prop never got an active report.
    quiet->mainVariables->setProductId("K101");
    quiet->loadBanks();
    EXPECT_TRUE(rig.queuedCommands().empty());
}

TEST(SlaveBanks, memoryCommandsByProductLine)
{
    struct Case {
        std::string product;
        std::vector<std::string> commands;
    };
    // The product code picks the pair of commands: K and Z codes use fsim and fsi, while R codes
    // and an empty code use fsem and fse. The first of each pair asks for the total and the second
    // for the free memory, so their order matters to the answers below.
    const Case cases[] = {
        {"K101", {"dcmd 0x2a,fsim", "dcmd 0x2a,fsi"}},
        {"Z210", {"dcmd 0x2a,fsim", "dcmd 0x2a,fsi"}},
        {"R101", {"dcmd 0x2a,fsem", "dcmd 0x2a,fse"}},
        {"", {"dcmd 0x2a,fsem", "dcmd 0x2a,fse"}},
    };
    for (const auto& c : cases) {
        PropRig rig;
        auto prop = activeProp(rig, c.product);
        prop->loadMemory();
        EXPECT_EQ(rig.queuedCommands(), c.commands) << c.product;
    }
    PropRig rig;
    auto prop = activeProp(rig, "K101");
    prop->mainVariables->setBank(0, {"A", "01", 100, 1});
    prop->loadMemory();
    // Answers go to the requests in queue order: 1000 is the total and 600 the free memory. With
    // the 100 of bank 0 that leaves 1000 - 600 - 100 = 300.
    ASSERT_TRUE(rig.answerNext({"DCR>1000"}));
    ASSERT_TRUE(rig.answerNext({"DCR>600"}));
    EXPECT_EQ(prop->mainVariables->otherUsedMemory.load(), 300);
    prop->loadMemory();
    EXPECT_EQ(rig.queuedCommands(), std::vector<std::string>{"dcmd 0x2a,fsi"}) << "the total is known";
}

TEST(SlaveBanks, uploadCallbacksCheckTheBankList)
{
    PropRig rig;
    auto prop = activeProp(rig, "K101");
    prop->uploadPending = true;
    // The bank argument counts from 0 and the message from 1, so index 1 is "Bank 2". The reply
    // still lists a show there, which means the erase failed: the pending upload is dropped, the
    // bank to check goes back to -1 and the memory is asked for again.
    prop->callbackAfterErasing(PropRig::reply("dcmd 0x2a,sd", {"DCR>2:01 5 6 [Still]"}), 1);
    EXPECT_EQ(prop->getLastMessage().text, "Bank 2 not erased");
    EXPECT_FALSE(prop->uploadPending);
    EXPECT_EQ(prop->getCheckEraseBank(), -1);
    EXPECT_EQ(rig.queuedCommands(), (std::vector<std::string>{"dcmd 0x2a,fsim", "dcmd 0x2a,fsi"}));

    // Starting an upload wipes the message left by the failed erase and puts the progress at 0.
    // The end callback below returns it to -1, so 0 means just begun and -1 means no upload.
    prop->callbackInitUpload();
    EXPECT_EQ(prop->getLastMessage().text, "");
    EXPECT_EQ(prop->uploadProgress.load(), 0);
    prop->callbackProgress(40);
    EXPECT_EQ(prop->uploadProgress.load(), 40);

    prop->uploading = true;
    // Nothing named "Finale" is in the reply, so the upload counts as failed. Index 0 is shown as
    // bank 1, and the uploading mark is cleared on this path too.
    prop->callbackLegacyEndUpload(PropRig::reply("slist 0x2a", {"DCR>2:01 5 6 [Other]"}), 0, "Finale");
    EXPECT_EQ(prop->getLastMessage().text, "Sequence \"Finale\" not uploaded to bank: 1");
    EXPECT_FALSE(prop->uploading);
    EXPECT_EQ(prop->uploadProgress.load(), -1);

    // Marks the failure message as taken. If the successful callback below set a new message, the
    // mark would be gone, so finding it still there shows that none was set.
    prop->takeLastMessage();
    prop->callbackLegacyEndUpload(PropRig::reply("slist 0x2a", {"DCR>1:01 5 6 [Finale]"}), 0, "Finale");
    EXPECT_TRUE(prop->getLastMessage().taken) << "a listed show leaves the message alone";
}

TEST(SlaveInfo, firmwareTextFromTheDateForms)
{
    struct Case {
        std::string date, text;
    };
    // The second argument comes back when no form fits, as with 10 digits or 14 digits followed by
    // x. Fourteen digits, alone or followed by d, give their first eight. With an underscore the
    // part behind it decides: "abc" is returned as it stands, while "202108031234" is cut to
    // "20210803".
    const Case cases[] = {
        {"2021080312", "old"},          {"20210803123456", "20210803"}, {"20210803123456d", "20210803"},
        {"20210803123456x", "old"},     {"2021080312345_abc", "abc"},   {"abc_202108031234", "20210803"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ks::SlaveDevice::firmwareTextOfDate(c.date, "old"), c.text) << c.date;

    PropRig rig;
    auto prop = activeProp(rig, "K101");
    prop->loadGinfo();
    // One reply fills several places: UN becomes the name, PD replaces the product code K101 set
    // above, NM goes to the factory settings as "ustr", and the eight-digit date is kept both as
    // text and as a number.
    ASSERT_TRUE(rig.answerNext({"INF>HW:RQ1-1.0;DT:20210803123456;SV:0.5.0;UN:Ann;PD:R101;NM:Bob;SZ:120"}));
    EXPECT_EQ(prop->mainVariables->getFirmwareText(), "20210803");
    EXPECT_EQ(prop->mainVariables->firmwareVersion.load(), 20210803);
    EXPECT_EQ(prop->mainVariables->getName(), "Ann");
    EXPECT_EQ(prop->mainVariables->getProductId(), "R101");
    EXPECT_EQ(prop->factorySettings->getParamText("ustr", false), "Bob");
    EXPECT_EQ(prop->getBufferSizeText(), "120");
    EXPECT_EQ(rig.queuedCommands(), std::vector<std::string>{"dcmd 0x2a,sd"}) << "the banks follow";

    // Once present, the user string stays.
    prop->clearGinfoHardware();
    prop->loadGinfo();
    ASSERT_TRUE(rig.answerNext({"INF>HW:RQ1-1.0;DT:20210803123456;NM:Eve"}));
    EXPECT_EQ(prop->factorySettings->getParamText("ustr", false), "Bob");
}

// On this remote each failed name reply counts as an inactive report in mode M, and four in a row
// take the prop out of the group. In mode G the same failures change nothing. One good name reply
// brings the prop back at once.
TEST(SlaveInfo, nameRepliesEaseTheGroupStateOnlyOnMidYearRemotes)
{
    for (const std::string mode : {"M", "G"}) {
        PropRig rig(20210416, mode);
        auto prop = rig.prop("GRP>R:s;DA:2a;LA:0");
        prop->easeStatus("IG---+");
        for (int i = 0; i < 4; ++i) {
            // Each round needs its own request, because answerNext() answers one that is waiting
            // in the queue.
            prop->loadName();
            ASSERT_TRUE(rig.answerNext({}, "CMD>Error 2"));
        }
        EXPECT_EQ(prop->isInGroup(), mode == "G") << mode;
        prop->loadName();
        ASSERT_TRUE(rig.answerNext({"UDN>NM:Zo\xc3\xab"}));
        EXPECT_EQ(prop->mainVariables->getName(), "Zo?");
        EXPECT_TRUE(prop->isInGroup());
    }
}

TEST(SlaveInfo, productCodeAndOwnListLine)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    prop->loadProductId();
    // The reply ends with an error, yet the product code in its SID line is still taken, and a Z
    // code marks the prop as zpoi.
    ASSERT_TRUE(rig.answerNext({"SID>P:Z310"}, "CMD>Error 1"));
    EXPECT_EQ(prop->mainVariables->getProductId(), "Z310");
    EXPECT_TRUE(prop->zpoiProduct);

    prop->broadcastLoadListValues();
    // The flags end in x, which is an inactive report, but the fact that the prop answered
    // outweighs them. Being active with its information still unread, it is then asked for ginfo.
    ASSERT_TRUE(rig.answerNext({"GRP>R:s;DA:2a;RSSm2s:50;RSSs2m:50;FL:IG---x"}));
    EXPECT_TRUE(prop->isInGroup()) << "an answered request leaves the prop active";
    EXPECT_EQ(rig.queuedCommands(), std::vector<std::string>{"ginfo 0x2a"});
}

TEST(SlaveInfo, renameSendsOneLineWithoutControlCharacters)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    // The literal is split after \x7f because the b that follows is a hex digit and would be read
    // into the escape. Carriage return and line feed have to go from the name, or it would break
    // the command into several lines.
    prop->setNewName("Bo\r\nb\x01\x7f" "by\t");
    EXPECT_TRUE(prop->isRenamePending());
    prop->sendNewName();
    auto sent = rig.queue->popFront();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->command, "gname 0x2a,Bobby");
    EXPECT_EQ(sent->delayAfterMs, 100);
    // A second gname without a name follows the one that carries it. The 100 ms pause belongs to
    // the first, so it falls between the two.
    EXPECT_EQ(rig.queuedCommands(), std::vector<std::string>{"gname 0x2a"});
    EXPECT_FALSE(prop->isRenamePending());
    EXPECT_EQ(prop->getNewName(), "");
}

TEST(SlaveInfo, bootLoaderSwitchCarriesTheGuard)
{
    PropRig rig;
    auto prop = rig.prop("GRP>R:s;DA:2a");
    prop->switchToBootloader();
    auto sent = rig.queue->popFront();
    ASSERT_TRUE(sent);
    // The value behind the address is part of the command text and has to be sent exactly like
    // this.
    EXPECT_EQ(sent->command, "goff 0x2a,0xB007");
    EXPECT_EQ(sent->delayAfterMs, 100);
}

TEST(SlaveInfo, stageLightInformationIsReadUntilItsSecondChipAnswers)
{
    ks::test::LogCapture log;
    PropRig rig;
    auto prop = activeProp(rig, "K407");
    EXPECT_TRUE(prop->needLoadGinfo());
    prop->loadGinfo();
    // The reply gives hardware and date but no version of the second chip, which stays at
    // -1.-1.-1. For this model the information therefore still counts as unread, and the log says
    // why.
    ASSERT_TRUE(rig.answerNext({"INF>HW:GVKD-2.0.0;DT:20221108123456"}));
    EXPECT_TRUE(prop->needLoadGinfo());
    EXPECT_TRUE(log.contains("Rq1Light returned invalid or zero version, call ginfo again. Version -1.-1.-1"));
    prop->mainVariables->loadOtaFirmware("0.5.1");
    EXPECT_FALSE(prop->needLoadGinfo());

    auto other = activeProp(rig, "K101", "2b");
    // Throws away whatever the first prop left in the queue, so that answerNext() below meets the
    // ginfo of the second one.
    rig.queuedCommands();
    other->loadGinfo();
    ASSERT_TRUE(rig.answerNext({"INF>HW:RQ1-1.0;DT:20221108123456"}));
    EXPECT_FALSE(other->needLoadGinfo()) << "another model is read once";
}

TEST(SlaveFirmware, mainFirmwareAgainstTheLibrary)
{
    struct Case {
        int remoteDate;
        std::string product;
        int version;
        bool old;
    };
    // The prop is compared with the first number of the library pair, 20210803: 20210416 is older,
    // and an equal date is not. The answer is also no when the remote is dated 20180813, when the
    // version is unknown (-1 or 0), and when the product code X101 has no entry in the library.
    const Case cases[] = {
        {20210803, "R101", 20210416, true}, {20210803, "R101", 20210803, false}, {20180813, "R101", 20210416, false},
        {20210803, "R101", -1, false},      {20210803, "R101", 0, false},        {20210803, "X101", 20000101, false},
    };
    for (const auto& c : cases) {
        PropRig rig(c.remoteDate);
        rig.firmware->rq2Firmware = {20210803, 20220101};
        auto prop = activeProp(rig, c.product);
        prop->mainVariables->firmwareVersion = c.version;
        EXPECT_EQ(prop->isFirmwareOld(), c.old) << c.remoteDate << " " << c.product << " " << c.version;
    }
}

TEST(SlaveFirmware, familyFromProductCodeAndHardware)
{
    PropRig rig;
    auto& f = *rig.firmware;
    // Every family gets its own number, so the number that comes back tells which entry was
    // chosen.
    f.rq1CubeFirmware = {1, 1};
    f.rq1nRF52Firmware = {2, 2};
    f.rq1LightFirmware = {3, 3};
    f.rq1Firmware = {4, 4};
    f.rq2Firmware = {5, 5};
    f.rqZpoiFirmware = {6, 6};
    f.rqZpoi5Firmware = {7, 7};
    struct Case {
        std::string product, hardware;
        int stable;
    };
    // The hardware text can decide against the product code: K101 with GVKD hardware is a stage
    // light, 3. K407 is one even without hardware text. Hardware alone is not enough, so an empty
    // product code gives -1, as does the unlisted Z999.
    const Case cases[] = {
        {"K206", "RQ1-2.0.0", 1}, {"D100", "RQ1-2.0.0", 2}, {"W502", "", 2},  {"K101", "GVKD-2.0.0", 3},
        {"K407", "", 3},          {"W100", "", 4},          {"R120", "", 5},  {"Z220", "", 6},
        {"Z331", "", 7},          {"Z999", "", -1},         {"", "GVKD-2.0.0", -1},
    };
    for (const auto& c : cases) {
        auto prop = activeProp(rig, c.product);
        prop->mainVariables->setHardwareText(c.hardware);
        EXPECT_EQ(prop->getLatestFirmwareVersion().first, c.stable) << c.product << " " << c.hardware;
    }
    PropRig bare;
    bare.firmware.reset();
    // Built by hand with a null second argument, this prop has no library to look in. Its versions
    // come back as -1, and unknown versions must not make it look outdated.
    auto lonely = std::make_shared<ks::SlaveDevice>(ks::RemoteCmdLine("GRP>R:s;DA:1"), nullptr, bare.queue);
    lonely->mainVariables->setProductId("K407");
    EXPECT_EQ(lonely->getLatestFirmwareVersion(), std::make_pair(-1, -1));
    EXPECT_EQ(lonely->getLibraryStmVersion().first, (std::vector<int>{-1, -1, -1}));
    EXPECT_FALSE(lonely->isStmFirmwareOld());
}

TEST(SlaveFirmware, secondChipVersionComparison)
{
    struct Case {
        std::vector<int> prop, library;
        bool older;
    };
    // The first differing part decides, so 1.3 is not older than 1.2.5. A missing part ranks below
    // 0, which makes 1.2 older than 1.2.0. A -1 on either side, or an empty library version, gives
    // no even where an earlier part would decide: 0.1.0 against 1.-1.0 is not older.
    const Case cases[] = {
        {{1, 2}, {1, 2, 0}, true},      {{1, 2, 0}, {1, 2, 0}, false}, {{1, 3}, {1, 2, 5}, false},
        {{-1, 2, 0}, {1, 2, 5}, false}, {{0, 1, 0}, {1, -1, 0}, false}, {{0, 1, 0}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ks::SlaveDevice::isStmVersionOlder(c.prop, c.library), c.older);

    PropRig rig;
    rig.firmware->rq1LightStmFirmware = {{0, 5, 1}, {0, 6, 0}};
    auto prop = activeProp(rig, "K101");
    prop->mainVariables->setHardwareText("GVKD-2.0.0");
    prop->mainVariables->loadOtaFirmware("0.5.0");
    EXPECT_TRUE(prop->isStmFirmwareOld());
    EXPECT_EQ(prop->getLibraryStmVersion().second, (std::vector<int>{0, 6, 0}));
    // Same prop, same chip version 0.5.0 against 0.5.1 in the library: changing the hardware text
    // alone moves it out of the stage light family and ends the comparison.
    prop->mainVariables->setHardwareText("RQ1-1.0");
    EXPECT_FALSE(prop->isStmFirmwareOld()) << "only the stage light has the chip";
}
