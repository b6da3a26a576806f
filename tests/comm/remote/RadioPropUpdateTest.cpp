// A radio prop's firmware update through the remote, reply by reply: the commands the updater
// queues, what it logs, how the queue, the progress and the finish report end, against a boot
// loader that rebuilds the image it is sent.
#include "comm/remote/PropUpdateRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

using Strings = std::vector<std::string>;

// The library's RQ radio prop application and its boot updater for bootloaders below 0x2C92.
const std::string appImage = propImage(300);
const std::string bootUpdaterImage = propImage(200, 99);

void addRq1Files(PropUpdateRig& rig)
{
    rig.addLibraryFile("rq1_slave-app-v1.bin", appImage);
    rig.addLibraryFile("rq1_slave-zizovi-newboot-v1.bin", bootUpdaterImage);
}

class BatchEntry : public UpdaterBatchEntry {
public:
    void log(const std::string& text, bool, bool) override { lines.push_back(text); }
    bool isLastAttempt() const override { return last; }
    utils::HexUint getUid() const override { return utils::HexUint(0x1a2bu); }
    Strings lines;
    bool last = false;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A manual run started and its prop held, waiting for the user's go.
void startManual(PropUpdateRig& rig, FakeProp& prop, int kind = 2)
{
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), kind, false);
    rig.run(prop);
}

} // namespace

TEST(RadioPropUpdate, manualRunWritesTheImageLineByLine)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    FakeProp prop;
    LogCapture log;
    startManual(rig, prop);
    EXPECT_EQ(rig.heads(), (Strings{"ufwon 10", "ufwcmd 0,0"}));
    EXPECT_EQ(rig.updater->getSlaveUidText(), "0x1a2b");
    EXPECT_TRUE(rig.queue->locked);
    EXPECT_EQ(rig.updater->getFwProgress(), 0);
    EXPECT_TRUE(log.contains("-> ufwcmd 0,0: Waiting for FW or User confirmation or Signal lost"));

    rig.sent.clear();
    rig.progress.clear();
    bool afterBoot = false;
    rig.updater->updateAndCheckBootloader([&] { afterBoot = true; });
    rig.run(prop);
    const std::string erase = "ufwcmd 7,0x1a2b," + propHex(slaveEraseValue);
    EXPECT_EQ(rig.heads(), (Strings{"ufwcmd 0,0", "ufwcmd 1,0x1a2b", "ufwcmd 6,0x1a2b", "ufwcmd 9,0x1a2b",
                                   "ufwcmd 10,0x1a2b", "ufwcmd 4,0x1a2b", erase, "ufwcmd 3,0x1a2b",
                                   "ufwcmd 8,0x1a2b,0x8000,", "ufwcmd 8,0x1a2b,0x80c0,", "ufwcmd 5,0x1a2b",
                                   "ufwcmd 6,0x1a2b", "ufwcmd 2,0x1a2b,0", "ufwoff"}));
    // Progress after the first line's reply, then after the last.
    EXPECT_EQ(rig.progress[8], 50);
    EXPECT_EQ(rig.progress[9], 100);
    EXPECT_EQ(prop.image, appImage);
    EXPECT_TRUE(prop.erased);
    ASSERT_EQ(rig.reports.texts.size(), 1u);
    EXPECT_FALSE(rig.reports.errors[0]);
    EXPECT_TRUE(contains(rig.reports.texts[0], "The update of the application has been finished!\n Status: SUCCESS."));
    EXPECT_TRUE(contains(rig.reports.texts[0], "You can now turn off the RQ device."));
    EXPECT_FALSE(afterBoot);
    EXPECT_FALSE(rig.queue->locked);
    EXPECT_EQ(rig.updater->getFwProgress(), -1);
    EXPECT_FALSE(rig.updater->isUpdateModeOn());
    EXPECT_EQ(rig.refreshed, (std::vector<std::pair<std::string, bool>>{{"0x1a2b", false}}));
    EXPECT_TRUE(log.contains("-> ufwcmd 10,: Bootloader version: 2a24"));
    // 100 ms before the first line, 70 ms between lines, 100 ms before the test and the result.
    EXPECT_EQ(std::count(rig.pauses.begin(), rig.pauses.end(), 70), 1);
}

TEST(RadioPropUpdate, packetRunFillsTheHoleOfALostPacket)
{
    PropUpdateRig rig(RemoteType::New, 20241004);
    const std::string image = propImage(2000, 3);
    rig.addLibraryFile("rq2_slave-app-v1.bin", image);
    FakeProp prop;
    prop.cpuId = 0x030FC241;
    prop.capability = 0x200000;
    prop.droppedPackets = {2};
    LogCapture log;
    startManual(rig, prop, 6);
    rig.sent.clear();
    rig.updater->updateAndCheckBootloader({});
    rig.run(prop);

    const Strings heads = rig.heads();
    // No erase for this kind; the start carries the size.
    EXPECT_EQ(rig.count("ufwcmd 7,"), 0u);
    ASSERT_NE(std::find(heads.begin(), heads.end(), "ufwcmd 3,0x1a2b,0x7d0"), heads.end());
    // 512-byte packets at 0, 0x200 (lost), 0x400, 0x600; the status names the hole, which goes
    // out before the next packet in order.
    const auto firstStatus = std::find(heads.begin(), heads.end(), "ufwcmd 12,0x1a2b");
    const Strings packets(firstStatus + 1, firstStatus + 5);
    EXPECT_EQ(packets, (Strings{"ufwhsr 0x1a2b,0x0,", "ufwhsr 0x1a2b,0x200,", "ufwhsr 0x1a2b,0x400,",
                                "ufwhsr 0x1a2b,0x600,"}));
    EXPECT_TRUE(log.contains("-> ufwcmd 12,: -> Send fill 2 holes"));
    const auto fill = std::find(firstStatus + 5, heads.end(), "ufwcmd 12,0x1a2b") + 1;
    EXPECT_EQ(*fill, "ufwhsr 0x1a2b,0x200,");
    EXPECT_EQ(*(fill + 1), "ufwhsr 0x1a2b,0x200,");
    const auto save = std::find(heads.begin(), heads.end(), "ufwhsr 0x1a2b,0,");
    ASSERT_NE(save, heads.end());
    EXPECT_EQ(Strings(save + 1, heads.end()), (Strings{"ufwcmd 12,0x1a2b", "ufwcmd 5,0x1a2b", "ufwcmd 6,0x1a2b",
                                                       "ufwcmd 2,0x1a2b,0", "ufwoff"}));
    EXPECT_EQ(prop.image, image);
    EXPECT_EQ(prop.badPackets, 0);
    EXPECT_TRUE(log.contains("Device is RQ2 or V5, use big packet size: 512"));
    ASSERT_EQ(rig.reports.texts.size(), 1u);
    EXPECT_FALSE(rig.reports.errors[0]);
    EXPECT_FALSE(rig.queue->locked);
}

TEST(RadioPropUpdate, failuresEndWithTheirDetailOnceAndUnlocked)
{
    struct Case {
        const char* name;
        std::function<void(FakeProp&, PropUpdateRig&)> setUp;
        std::string detail;
        // Sends of the failing command.
        std::string command;
        size_t sends;
    };
    const std::vector<Case> cases{
        {"bad app size", [](FakeProp& p, PropUpdateRig&) { p.testResult = "0x94"; },
         "\nUpload exited with code:\n0x94 - bad app size", "ufwcmd 6,", 2},
        {"connect refused", [](FakeProp& p, PropUpdateRig&) { p.refusedPrefix = "ufwcmd 1,"; p.refusals = -1; },
         "Can't connect to: 0x1a2b unit \nUpload exited with code:\n", "ufwcmd 1,", 11},
        {"no quick transfer behind a classic remote",
         [](FakeProp& p, PropUpdateRig&) { p.bootloader = 0x3146; },
         "Your remote control model is outdated and does not\nsupport the quick update method required.",
         "ufwcmd 4,", 0},
        {"remote silent", [](FakeProp& p, PropUpdateRig&) { p.silentPrefix = "ufwcmd 9,"; },
         "Error, remote not responding", "ufwcmd 9,", 1},
        {"line lost", [](FakeProp& p, PropUpdateRig&) { p.unfinishedPrefix = "ufwcmd 8,"; },
         "Error firmware write line", "ufwcmd 8,", 1},
        {"erase unanswered", [](FakeProp& p, PropUpdateRig&) { p.unfinishedPrefix = "ufwcmd 7,"; },
         "Erasing memory failed", "ufwcmd 7,", 11},
        {"test refused", [](FakeProp& p, PropUpdateRig&) { p.refusedPrefix = "ufwcmd 5,"; p.refusals = -1; },
         "Error test FW", "ufwcmd 5,", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropUpdateRig rig;
        addRq1Files(rig);
        FakeProp prop;
        c.setUp(prop, rig);
        startManual(rig, prop);
        rig.updater->updateAndCheckBootloader({});
        rig.run(prop);
        ASSERT_EQ(rig.reports.texts.size(), 1u);
        EXPECT_TRUE(rig.reports.errors[0]);
        EXPECT_TRUE(contains(rig.reports.texts[0], "Status: FAILED.| |" + c.detail)) << rig.reports.texts[0];
        EXPECT_FALSE(contains(rig.reports.texts[0], "SUCCESS"));
        EXPECT_EQ(rig.count(c.command), c.sends);
        EXPECT_FALSE(rig.queue->locked);
        EXPECT_EQ(rig.updater->getFwProgress(), -1);
        EXPECT_EQ(rig.sent.back(), "ufwoff");
        EXPECT_EQ(rig.notResponding, c.detail == "Error, remote not responding" ? 1 : 0);
    }
}

TEST(RadioPropUpdate, aStepThatRecoversGoesOnAndTheQuickOnlyBootloaderBelowTheLimitToo)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    FakeProp prop;
    prop.bootloader = 0x3145;
    prop.refusedPrefix = "ufwcmd 1,";
    prop.refusals = 10;
    startManual(rig, prop);
    rig.updater->updateAndCheckBootloader({});
    rig.run(prop);
    EXPECT_EQ(rig.count("ufwcmd 1,"), 11u);
    ASSERT_EQ(rig.reports.errors, std::vector<bool>{false});
    EXPECT_EQ(prop.image, appImage);
}

// A prop out of range for a moment while its image is tested, then back: the test's tries span
// seconds, so the image written is tested and the run succeeds.
TEST(RadioPropUpdate, aPropOutOfRangeForAMomentDuringTheTestIsTestedAllTheSame)
{
    for (const char* step : {"ufwcmd 5,", "ufwcmd 6,"}) {
        SCOPED_TRACE(step);
        PropUpdateRig rig;
        addRq1Files(rig);
        FakeProp prop;
        startManual(rig, prop);
        // From the first test command on, two seconds of the run's time without an answer.
        double back = -1.0;
        prop.refusedPrefix = step;
        prop.onCommand = [&](const std::string& command) {
            if (command.rfind("ufwcmd 5,", 0) == 0 && back < 0.0)
                back = rig.clock.now() + 2.0;
            prop.refusals = back >= 0.0 && rig.clock.now() < back ? 1 : 0;
        };
        rig.updater->updateAndCheckBootloader({});
        rig.run(prop);
        ASSERT_EQ(rig.reports.errors, std::vector<bool>{false}) << rig.reports.texts.at(0);
        EXPECT_EQ(prop.image, appImage);
        EXPECT_GT(rig.count(step), 2u);
        EXPECT_LE(rig.count(step), 1u + RemoteUpdater::maxRepeats);
    }
}

TEST(RadioPropUpdate, bootUpdaterFirstThenTheApplicationAfterTheRestart)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    FakeProp prop;
    prop.bootloader = 0x2A23;
    startManual(rig, prop);
    int afterBoot = 0;
    rig.updater->updateAndCheckBootloader([&] { ++afterBoot; });
    size_t pausesBeforeReset = 0;
    // Up to the test result of the boot updater and a few searches after it.
    prop.onCommand = [&](const std::string& command) {
        if (command == "ufwcmd 2,0x1a2b,0") {
            // Still in its boot loader for three searches, then gone while it restarts.
            prop.searchAnswers = {"0x1a2b", "0x1a2b", "0x1a2b", ""};
            pausesBeforeReset = rig.pauses.size();
        }
    };
    rig.run(prop);
    EXPECT_EQ(prop.image, bootUpdaterImage);
    EXPECT_EQ(afterBoot, 1);
    EXPECT_TRUE(rig.reports.texts.empty());
    const auto reset = std::find(rig.sent.begin(), rig.sent.end(), "ufwcmd 2,0x1a2b,0");
    ASSERT_NE(reset, rig.sent.end());
    EXPECT_EQ(rig.progress[reset - rig.sent.begin() - 1], 0);
    EXPECT_TRUE(rig.queue->locked);
    // Polls while the prop is still there and while it restarts; found again, the search waits.
    EXPECT_EQ(Strings(reset + 1, rig.sent.end()), Strings(5, "ufwcmd 0,0"));
    // 500 ms before each poll and before the search stops.
    EXPECT_EQ(std::vector<int64_t>(rig.pauses.begin() + pausesBeforeReset, rig.pauses.end()),
              std::vector<int64_t>(5, 500));
    EXPECT_TRUE(rig.updater->readyAfterBootloader());
    EXPECT_EQ(rig.updater->getSlaveUidText(), "0x1a2b");

    // The prop is back with its new bootloader.
    prop.bootloader = 0x2A24;
    rig.sent.clear();
    rig.updater->updateAfterBootloader();
    rig.run(prop);
    EXPECT_EQ(rig.sent.front(), "ufwcmd 0,0");
    EXPECT_EQ(prop.image, appImage);
    ASSERT_EQ(rig.reports.errors, std::vector<bool>{false});
    EXPECT_FALSE(rig.queue->locked);
}

// The manager goes on as soon as the prop dropped out, while the search still polls: one search
// goes on, and the prop is connected and written once.
TEST(RadioPropUpdate, goingOnAfterTheRestartJoinsTheSearchUnderWay)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    FakeProp prop;
    prop.bootloader = 0x2A23;
    startManual(rig, prop);
    rig.updater->updateAndCheckBootloader({});
    bool wentOn = false;
    prop.onCommand = [&](const std::string& command) {
        if (command == "ufwcmd 2,0x1a2b,0" && !wentOn)
            prop.searchAnswers = {"0x1a2b", "", "", ""};
        if (command == "ufwcmd 0,0" && !wentOn && rig.updater->readyAfterBootloader()) {
            wentOn = true;
            prop.bootloader = 0x2A24;
            rig.sent.clear();
            rig.updater->updateAfterBootloader();
        }
    };
    rig.run(prop);
    ASSERT_TRUE(wentOn);
    EXPECT_EQ(rig.count("ufwcmd 1,"), 1u);
    EXPECT_EQ(rig.count("ufwcmd 3,"), 1u);
    EXPECT_EQ(prop.image, appImage);
    ASSERT_EQ(rig.reports.errors, std::vector<bool>{false});
    EXPECT_TRUE(rig.queue->isEmpty());
}

TEST(RadioPropUpdate, batchSwitchesThePropToItsBootLoaderSixTimesAtMost)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    auto entry = std::make_shared<BatchEntry>();
    rig.updater->setBatchEntry(entry);
    FakeProp prop;
    prop.refusedBootSwitches = 6;
    LogCapture log;
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
    rig.run(prop, 7);
    Strings expected(6, "goff 0x1a2b,0xB007");
    expected.push_back("ufwon 10");
    EXPECT_EQ(rig.sent, expected);
    EXPECT_EQ(rig.delays, (std::vector<int64_t>{0, 100, 100, 100, 100, 100, 0}));
    EXPECT_EQ(rig.pauses, (std::vector<int64_t>(5, 200)));
    EXPECT_EQ(log.count("Many attempts to switch to boot, try continue..."), 1);
    EXPECT_NE(std::find(entry->lines.begin(), entry->lines.end(), "Try switch to boot again, counter: 5 -> goff 0x1a2b,0xB007"),
              entry->lines.end());
}

TEST(RadioPropUpdate, batchSearchGivesUpAfterItsLimitAndSendsOtherPropsAway)
{
    PropUpdateRig rig;
    addRq1Files(rig);
    auto entry = std::make_shared<BatchEntry>();
    rig.updater->setBatchEntry(entry);
    std::vector<std::string> checked;
    rig.updater->setCallbackCheckTarget([&](utils::HexUint uid, int&) {
        checked.push_back(uid.toString());
        return uid.value == 0x11 ? SlaveUidOperation::SwitchToApp : SlaveUidOperation::TurnOff;
    });
    rig.updater->searchCounter = 0;
    FakeProp prop;
    prop.searchAnswers = {"11", "22"};
    prop.searchAnswers.insert(prop.searchAnswers.end(), 11, "");
    prop.searchAnswers.push_back("0x1a2b");
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
    rig.run(prop);
    const Strings heads = rig.heads();
    EXPECT_EQ(Strings(heads.begin(), heads.begin() + 7),
              (Strings{"goff 0x1a2b,0xB007", "ufwon 10", "ufwcmd 0,0", "ufwcmd 2,0x11,0", "ufwcmd 0,0",
                       "ufwcmd 2,0x22,0x0FF", "ufwcmd 0,0"}));
    EXPECT_EQ(checked, (Strings{"0x11", "0x22"}));
    EXPECT_EQ(std::count(rig.pauses.begin(), rig.pauses.end(), 2000), 2);
    // 11 "Device not found", then the found prop's reply is too late.
    EXPECT_EQ(rig.count("ufwcmd 0,0"), 2u + 12u);
    ASSERT_EQ(rig.reports.texts.size(), 1u);
    EXPECT_TRUE(contains(rig.reports.texts[0], "Search limit exceeded, device not found"));
    EXPECT_EQ(rig.updater->searchCounter, -1);
    EXPECT_FALSE(rig.queue->locked);
    EXPECT_EQ(rig.count("ufwcmd 1,"), 0u);
}

TEST(RadioPropUpdate, aManualSearchNeverGivesUpAndRejectsWrongUids)
{
    PropUpdateRig rig;
    FakeProp prop;
    prop.searchAnswers = {"0", "ffffff00", "zz"};
    prop.searchAnswers.insert(prop.searchAnswers.end(), 30, "");
    prop.inBoot = false;
    LogCapture log;
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
    rig.run(prop, 40);
    EXPECT_EQ(rig.count("ufwcmd 0,0"), 39u);
    EXPECT_EQ(log.count("-> ufwcmd 0,0: Wrong uid: "), 3);
    EXPECT_TRUE(rig.reports.texts.empty());
    EXPECT_EQ(rig.count("ufwcmd 1,"), 0u);
}

// Mended: the run's ends that the user must see as failures, and ends that must not hang.
TEST(RadioPropUpdate, wrongDeviceAndMissingImageAreFailuresAndThePropGoesBack)
{
    for (const bool wrongDevice : {true, false}) {
        SCOPED_TRACE(wrongDevice ? "wrong device" : "no image");
        PropUpdateRig rig;
        FakeProp prop;
        if (wrongDevice) {
            addRq1Files(rig);
            prop.cpuId = 0x030FC241;
        }
        startManual(rig, prop);
        rig.updater->updateAndCheckBootloader({});
        rig.run(prop);
        ASSERT_EQ(rig.reports.texts.size(), 1u);
        EXPECT_TRUE(rig.reports.errors[0]);
        EXPECT_TRUE(contains(rig.reports.texts[0], wrongDevice ? "Wrong selected device" : "ERROR Can't load firmware"));
        EXPECT_EQ(prop.backToApp, Strings{"ufwcmd 2,0x1a2b,0"});
        EXPECT_FALSE(rig.queue->locked);
        // The prop kept its firmware: its version is not taken as updated.
        EXPECT_EQ(rig.refreshed, (std::vector<std::pair<std::string, bool>>{{"0x1a2b", true}}));
    }
}

TEST(RadioPropUpdate, anEmptyFileOfTheUserEndsTheRun)
{
    PropUpdateRig rig;
    FakeProp prop;
    startManual(rig, prop);
    rig.sent.clear();
    rig.updater->selectSlaveFirmwareFile("", "empty.bin");
    rig.run(prop);
    ASSERT_EQ(rig.reports.texts.size(), 1u);
    EXPECT_TRUE(rig.reports.errors[0]);
    EXPECT_TRUE(contains(rig.reports.texts[0], "Error, firmware file is empty"));
    EXPECT_EQ(rig.count("ufwcmd 0,0"), 0u);
    EXPECT_FALSE(rig.queue->locked);
    EXPECT_EQ(rig.updater->getFwProgress(), -1);
}

TEST(RadioPropUpdate, aUserFileIsWrittenWithoutReadingTheBootloader)
{
    PropUpdateRig rig;
    FakeProp prop;
    prop.bootloader = 0x2A23;
    startManual(rig, prop);
    const std::string image = propImage(500, 11);
    rig.updater->selectSlaveFirmwareFile(image, "mine.bin");
    rig.run(prop);
    EXPECT_EQ(rig.count("ufwcmd 10,"), 0u);
    EXPECT_EQ(prop.image, image);
    ASSERT_EQ(rig.reports.errors, std::vector<bool>{false});
}

TEST(RadioPropUpdate, theEndWithoutAPropSendsNoPropCommand)
{
    PropUpdateRig rig;
    FakeProp prop;
    prop.inBoot = false;
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
    rig.run(prop, 3);
    rig.sent.clear();
    // The user aborts while the search polls; the search's reply in flight is dropped.
    rig.updater->endOfUpdateSlaveFw(false);
    rig.run(prop);
    EXPECT_EQ(rig.sent, (Strings{"ufwcmd 0,0", "ufwoff"}));
    // Nothing was tested: the prop list keeps the version it had.
    EXPECT_EQ(rig.refreshed, (std::vector<std::pair<std::string, bool>>{{"", true}}));
    EXPECT_FALSE(rig.queue->locked);
}

// The user aborts while the search pauses on the serial thread: nothing of the run goes out after.
// An abort while the serial thread pauses (the search's pause, or a batch's before it switches
// the prop to its boot loader again) ends the run for good: nothing of it goes out afterwards.
TEST(RadioPropUpdate, anAbortDuringAPauseEndsTheRunForGood)
{
    struct Case {
        bool batch;
        Strings sent;
    };
    const Case cases[] = {{false, {"ufwon 10", "ufwcmd 0,0", "ufwoff"}},
                          {true, {"goff 0x1a2b,0xB007", "ufwoff"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch ? "batch" : "manual");
        PropUpdateRig rig;
        if (c.batch)
            rig.updater->setBatchEntry(std::make_shared<BatchEntry>());
        FakeProp prop;
        prop.inBoot = false;
        prop.refusedBootSwitches = 1;
        rig.updater->pauseFunction = [&](int64_t) {
            if (rig.updater->getFwProgress() != -1)
                rig.updater->endOfUpdateSlaveFw(false);
        };
        rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
        rig.run(prop);
        EXPECT_EQ(rig.sent, c.sent);
        EXPECT_FALSE(rig.queue->locked);
        EXPECT_TRUE(rig.reports.texts.empty());
    }
}

TEST(RadioPropUpdate, theStartNeedsAPlainHexadecimalRemoteId)
{
    for (const std::string id : {"", "10 r", "10\nufwoff", "0x"}) {
        SCOPED_TRACE(id);
        PropUpdateRig rig;
        rig.masterId = id;
        rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
        EXPECT_TRUE(rig.queue->isEmpty());
        EXPECT_FALSE(rig.queue->locked);
        EXPECT_EQ(rig.updater->getFwProgress(), -1);
        ASSERT_EQ(rig.reports.texts.size(), 1u);
        EXPECT_TRUE(contains(rig.reports.texts[0], "Error, remote uid is empty"));
    }
    PropUpdateRig rig;
    rig.masterId = "0x7f3A";
    rig.updater->prepareUpdateSlaveFw(rig.reports.callback(), 2, false);
    EXPECT_EQ(rig.queue->popFront()->command, "ufwon 0x7f3A");
}

TEST(RadioPropUpdate, theExitTextNamesTheFirstKnownCode)
{
    EXPECT_EQ(RemoteUpdater::getBootloaderErrorText("0x94"), " - bad app size");
    EXPECT_EQ(RemoteUpdater::getBootloaderErrorText("0x99,0x91"), " - IRQ checksum failed");
    EXPECT_EQ(RemoteUpdater::getBootloaderErrorText("0x90"), "");
    EXPECT_EQ(RemoteUpdater::getBootloaderErrorText(""), "");
}

} // namespace ks::test
