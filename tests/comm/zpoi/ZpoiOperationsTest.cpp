// Upload to props without the file system, bank erase, memory format and the identify flash,
// against a simulated prop.
#include "comm/zpoi/ZpoiHandle.h"
#include "ZpoiRig.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ks::ZpoiShowData;
using ks::sim::ZpoiSim;
using ks::test::ZpoiRig;
using namespace std::chrono_literals;

namespace {

// Page count and block pages get the same number, whatever the length of the text, so a test can
// claim more pages than its text would need.
ZpoiShowData legacyShow(const std::string& text, int pages)
{
    ZpoiShowData show;
    show.zpoiText = text;
    show.pageCount = pages;
    show.blockPages = pages;
    return show;
}

// Searching backwards from position 0 can only match at the very start, so a prefix later in a
// text does not count. An empty list gives false.
bool anyStartsWith(const std::vector<std::string>& texts, const std::string& prefix)
{
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.rfind(prefix, 0) == 0; });
}

} // namespace

// The device counts banks from 0 and the prop from 1: bank index 1 is written with "w2" and lands
// in the simulator's bank 2, replacing "Old".
TEST(ZpoiLegacyUpload, showTextGoesOutOnceThePropAcceptsTheBank)
{
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.sim.setLegacyBank(2, "Old", 100);
    rig.device->initialize();
    rig.sim.clearCommands();
    const std::string text = ks::sim::makeShowText(2900);
    // Keeps the text within its third KiB, which the usage check at the end depends on: about 2900
    // bytes take up 3 KiB once rounded up.
    ASSERT_GT(text.size(), 2048u);
    ASSERT_LE(text.size(), 3072u);

    // The line end in the name must not reach the prop, where it would end the command early;
    // "w2,Fire" and the stored name "Fire" show that it was cut off.
    rig.device->uploadZpoiSequence(1, "Fire\r\n", legacyShow(text, 64));
    EXPECT_EQ(rig.device->uploadProgress, 0);
    ASSERT_TRUE(rig.waitIdle());
    auto commands = rig.sim.commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], "w2,Fire");
    EXPECT_EQ(rig.sim.legacyBank(2).data, text);
    EXPECT_EQ(rig.sim.legacyBank(2).name, "Fire");
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
    EXPECT_EQ(rig.device->uploadProgress, -1);
    EXPECT_EQ(rig.device->getLastMessage(), "");
    // The bank list read at the end of the upload may have been cut short on a loaded machine: the
    // banks then read as unknown, and a discovery pass reads the prop again, as here.
    ASSERT_TRUE(ks::test::waitFor([&] {
        // Returning false after a new reading makes waitFor come back and judge that reading,
        // instead of taking the call to initialize itself as success.
        if (!rig.device->needsBankReading())
            return true;
        rig.device->initialize();
        return false;
    }));
    EXPECT_EQ(rig.device->getBankName(1), "Fire");
    EXPECT_EQ(rig.device->getBankUsage()[1], 3);
    EXPECT_FALSE(rig.device->isUploading);
}

TEST(ZpoiLegacyUpload, aShowConfirmedAfterTheFirstLookStillCounts)
{
    // The prop stores the show and says so half a second after its last byte.
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.device->initialize();
    // The trigger below counts bytes from the moment it is set. Queries from initialize that are
    // still on their way would be counted too and start the delay before the show is complete.
    ASSERT_TRUE(rig.sim.peer().waitForInputHandled(30s));
    const std::string text = ks::sim::makeShowText(500);
    const std::string command = "w1,Late\n";
    // The 8 bytes of the command line plus the whole text put the trigger on the last byte of the
    // show, so the answer to the write command is still prompt and just the confirmation is late.
    rig.sim.peer().afterReceiving(command.size() + text.size(), [&rig] { rig.sim.peer().delayReplies(500ms); });
    rig.device->uploadZpoiSequence(0, "Late", legacyShow(text, 1));
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.sim.legacyBank(1).data, text);
    EXPECT_EQ(rig.device->getLastMessage(), "");
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
}

TEST(ZpoiLegacyUpload, failuresSetTheMessageAndResetTheProgress)
{
    // "w" refused: no data goes out.
    ZpoiRig refused("ZPOI4_72_v0.44_x", 4096);
    refused.device->initialize();
    refused.sim.refuseWrite("E1");
    refused.sim.clearCommands();
    refused.device->uploadZpoiSequence(0, "Show", legacyShow(ks::sim::makeShowText(500), 1));
    ASSERT_TRUE(refused.waitIdle());
    EXPECT_EQ(refused.sim.peer().received().find("*G2250"), std::string::npos);
    EXPECT_NE(refused.device->getLastMessage().find("refused the show (E1)"), std::string::npos);
    EXPECT_FALSE(anyStartsWith(refused.statusTexts(), "Upload finished"));
    EXPECT_EQ(refused.device->uploadProgress, -1);
    EXPECT_EQ(ks::ZpoiHandle(refused.device).getStatus(), 206);

    // No confirmation after the data.
    ZpoiRig silent("ZPOI4_72_v0.44_x", 4096);
    silent.device->initialize();
    // The write command itself is still answered, so the data goes out and the upload fails at its
    // last step.
    silent.sim.dropReplyTo("#data");
    silent.device->uploadZpoiSequence(0, "Show", legacyShow(ks::sim::makeShowText(500), 1));
    ASSERT_TRUE(silent.waitIdle());
    EXPECT_NE(silent.device->getLastMessage().find("did not confirm the show"), std::string::npos);
    EXPECT_FALSE(anyStartsWith(silent.statusTexts(), "Upload finished"));
    EXPECT_EQ(silent.device->uploadProgress, -1);

    // Too large for the bank: nothing is sent.
    ZpoiRig small("ZPOI4_72_v0.44_x", 100);
    small.device->initialize();
    small.sim.clearCommands();
    // The text is only about 500 bytes, so it is the 256 pages that do not fit into the prop's 100
    // KiB. The message is checked without waitIdle because the call itself has to refuse.
    small.device->uploadZpoiSequence(0, "Show", legacyShow(ks::sim::makeShowText(500), 256));
    EXPECT_EQ(small.device->getLastMessage(), "Sequence is too large for upload to Bank 1");
    EXPECT_FALSE(small.device->isWaiting);
    EXPECT_EQ(small.sim.countCommands("w"), 0);

    // Early stops say why, too.
    ZpoiRig empty("ZPOI4_72_v0.44_x", 4096);
    // This rig is never initialized: the checks for data and bank come before anything that needs
    // a reading of the prop.
    empty.device->uploadZpoiSequence(0, "Show", legacyShow("", 0));
    EXPECT_NE(empty.device->getLastMessage().find("no show data"), std::string::npos);
    EXPECT_EQ(empty.device->uploadProgress, -1);
    // The text is not empty here, so the bank index is what stops the upload.
    empty.device->uploadZpoiSequence(7, "Show", legacyShow("*E\n", 0));
    EXPECT_NE(empty.device->getLastMessage().find("no such bank"), std::string::npos);
}

// Pure arithmetic on the device's fields, so neither a port nor a configuration is needed. An
// older prop with unknown total memory lets any size pass.
TEST(ZpoiLegacyUpload, spaceCheck)
{
    ks::ZpoiDevice device(nullptr, "ZPOI4_72_v0.44_x", nullptr);
    EXPECT_TRUE(device.isSpaceAvailable(100000, 0));
    device.totalMemory = 1000;
    device.bankUsage = {300, 200, -1, 0};
    // The target bank's own usage does not count, since its show is replaced: 200 + 600 fits into
    // 1000, while 200 + 900 does not. For bank index 2 both used banks count, and 300 + 200 + 600
    // is too much.
    EXPECT_TRUE(device.isSpaceAvailable(600, 0));
    EXPECT_FALSE(device.isSpaceAvailable(900, 0));
    EXPECT_FALSE(device.isSpaceAvailable(600, 2));

    ks::ZpoiDevice zpoi2(nullptr, "ZPOI5A_160_v0.52_x", nullptr);
    zpoi2.totalMemory = 1000;
    // This generation goes by free memory, not by the total: until that is set even a size of 1 is
    // refused, and afterwards a size equal to it still fits.
    EXPECT_FALSE(zpoi2.isSpaceAvailable(1, 0));
    zpoi2.freeMemory = 10;
    EXPECT_TRUE(zpoi2.isSpaceAvailable(10, 0));
}

TEST(ZpoiErase, legacyPropsEraseByBankNumber)
{
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.sim.setLegacyBank(3, "Gone", 100);
    rig.device->initialize();
    rig.device->eraseBank(2);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.sim.countCommands("e3"), 1);
    EXPECT_EQ(rig.device->getBankName(2), "");
    // Index 4 is one past the last bank. The commands were not cleared, so a count of 1 is still
    // the erase of bank 3 and nothing was added.
    rig.device->eraseBank(4);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.sim.countCommands("e"), 1);
}

TEST(ZpoiErase, fileSystemPropsKeepPicturesOtherBanksUse)
{
    ZpoiRig rig;
    rig.sim.addFile({0x100, 1, 40, "own", {}, {}});
    rig.sim.addFile({0x100, 2, 40, "shared", {}, {}});
    rig.sim.addFile({0x100, 3, 40, "other", {}, {}});
    rig.sim.addShow(3, 30, "Three", {{0x100, 1}, {0x100, 2}});
    rig.sim.addShow(1, 31, "One", {{0x100, 2}, {0x100, 3}});
    rig.device->initialize();
    rig.sim.clearCommands();

    // Bank index 2 is the prop's bank 3, whose show has the number 30 (0x1e). The show goes first,
    // then picture 1; picture 2 stays because "One" uses it too. Of five files, three are left.
    rig.device->eraseBank(2);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(ks::test::startingWith(rig.sim.commands(), "e"),
              (std::vector<std::string>{"e0x01000003,0x0000001e", "e0x00000100,0x00000001"}));
    EXPECT_EQ(rig.sim.files().size(), 3u);
    EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"One", "", "", ""}));
    EXPECT_EQ(rig.device->eraseProgress, -1);
    EXPECT_EQ(rig.device->getOperationStatus(), (std::pair<bool, std::string>{false, ""}));

    // A bank with nothing of its own: no command at all.
    rig.sim.clearCommands();
    rig.device->eraseBank(3);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.sim.countCommands("e"), 0);
}

namespace {

// Bank 1 "One" uses picture 1, bank 2 "Two" uses picture 2.
void storeOneAndTwo(ZpoiSim& sim)
{
    // Two pictures and two shows: the four files that must still be there after an erase that did
    // nothing.
    sim.addFile({0x100, 1, 40, "own", {}, {}});
    sim.addFile({0x100, 2, 40, "theirs", {}, {}});
    sim.addShow(1, 30, "One", {{0x100, 1}});
    sim.addShow(2, 31, "Two", {{0x100, 2}});
}

} // namespace

TEST(ZpoiErase, anAbortedEraseSaysSoAndUnknownUsageErasesNothing)
{
    ZpoiRig rig;
    storeOneAndTwo(rig.sim);
    rig.device->initialize();
    // The first erase command of a bank is the one for its show, so refusing one command stops the
    // erase there and the show stays.
    rig.sim.refuseErase(1);
    rig.device->eraseBank(0);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_NE(rig.device->getLastMessage().find("Erasing Bank 1 aborted"), std::string::npos);
    EXPECT_TRUE(rig.sim.hasFile({0x01000001, 30}));

    // Usage unknown since the last reading, and the show of bank 1 cannot tell its pictures
    // again: nothing at all is erased.
    rig.device->fileSystem.usageKnown = false;
    rig.sim.leaveJOpen(4);
    rig.sim.clearCommands();
    rig.device->eraseBank(0);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.device->getLastMessage(),
              "Erasing Bank 1 failed: the prop did not tell which pictures its shows use");
    EXPECT_EQ(rig.sim.countCommands("e"), 0);
    EXPECT_EQ(rig.sim.files().size(), 4u);
}

TEST(ZpoiErase, aDamagedFileListErasesNothingAndOneBadReadingIsReadPast)
{
    using Damage = ZpoiSim::ListDamage;
    const std::pair<const char*, Damage> damages[] = {{"cut", Damage::Cut},
                                                      {"show bank flipped", Damage::ShowBankFlipped},
                                                      {"signed size", Damage::SignedSize},
                                                      {"garbled", Damage::Garbled}};
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        ZpoiRig rig;
        storeOneAndTwo(rig.sim);
        // Set before initialize and for far more readings than an erase makes, so no reading is
        // ever sound and repeating it cannot help.
        rig.sim.damageFileList(damage, 1000);
        rig.device->initialize();
        rig.sim.clearCommands();
        rig.device->eraseBank(0);
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_EQ(rig.device->getLastMessage(), "Erasing Bank 1 failed: the prop's file list is damaged or incomplete");
        EXPECT_EQ(rig.sim.countCommands("e"), 0);
        EXPECT_EQ(rig.sim.files().size(), 4u);
        EXPECT_NE(rig.device->getOperationStatus().second, "Erasing done");
    }

    // Damaged once: the next readings agree, and bank 1 goes with only its own picture.
    ZpoiRig rig;
    storeOneAndTwo(rig.sim);
    rig.device->initialize();
    // Set after initialize, so the device already holds a sound reading and the damage hits the
    // one made for the erase. Trusting that single list could assign a show to the wrong bank.
    rig.sim.damageFileList(Damage::ShowBankFlipped, 1);
    rig.device->eraseBank(0);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.device->getLastMessage(), "");
    EXPECT_FALSE(rig.sim.hasFile({0x01000001, 30}));
    EXPECT_FALSE(rig.sim.hasFile({0x100, 1}));
    EXPECT_TRUE(rig.sim.hasFile({0x100, 2}));
    EXPECT_TRUE(rig.sim.hasFile({0x01000002, 31}));
    EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"", "Two", "", ""}));
}

TEST(ZpoiErase, aMisreadHeldReadingIsReadAgainBeforeErasing)
{
    // The answer to "J" for show 1 comes only after the device gave up on it, together with the
    // answer to the retry: the retry takes the first, the question about show 2 the second. The
    // reading looks sound, with picture 1 in banks 1 and 2 and picture 2 in none; an erase of bank
    // 1 planned from it would take bank 2's picture and keep bank 1's.
    ZpoiRig rig;
    storeOneAndTwo(rig.sim);
    auto& peer = rig.sim.peer();
    const std::string askShowOne = "J0x01000001,";
    // Counts how often the prop was asked about show 1. A second question means that the device
    // gave up waiting for the first answer.
    auto asked = [&] {
        const std::string text = peer.received();
        int count = 0;
        for (size_t at = text.find(askShowOne); at != std::string::npos; at = text.find(askShowOne, at + 1))
            ++count;
        return count;
    };
    // "d" comes first; the replies are held from the first question about show 1 on.
    peer.afterReceiving(std::string("d\n").size() + 1, [&peer] { peer.holdReplies(true); });
    // initialize blocks until the prop is read, so it runs on its own thread while this one
    // watches the questions and decides when to let the answers go.
    std::thread reading([&] { rig.device->initialize(); });
    const bool askedAgain = ks::test::waitFor([&] { return asked() >= 2; }, 30s);
    peer.holdReplies(false);
    // The join comes before the assertion: a failed ASSERT leaves the test, and destroying a
    // thread that is still joinable ends the whole program. Releasing the replies first lets the
    // reading finish even if the second question never came.
    reading.join();
    ASSERT_TRUE(askedAgain);
    const auto& held = rig.device->fileSystem;
    // Makes sure the wrong reading really is in place. With a correct one the erase below would
    // pass without proving anything.
    ASSERT_TRUE(held.usageKnown);
    ASSERT_EQ(held.files.size(), 4u);
    ASSERT_EQ(held.files.at({0x100, 1})->banks, (std::set<int>{1, 2}));
    ASSERT_TRUE(held.files.at({0x100, 2})->banks.empty());

    // Lets late questions and answers run out first, so that none is taken for an answer to the
    // erase or recorded among its commands.
    ASSERT_TRUE(peer.waitForInputHandled(30s));
    ASSERT_TRUE(peer.waitForOutputSent(30s));
    rig.sim.clearCommands();
    rig.device->eraseBank(0);
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_EQ(rig.device->getLastMessage(), "");
    std::vector<std::string> erases;
    for (const auto& command : rig.sim.commands())
        if (command.rfind("e", 0) == 0)
            erases.push_back(command);
    // Show 1 (30 is 0x1e) and its picture 1, nothing else. A plan from the held reading would have
    // named picture 2 instead.
    EXPECT_EQ(erases, (std::vector<std::string>{"e0x01000001,0x0000001e", "e0x00000100,0x00000001"}));
    EXPECT_TRUE(rig.sim.hasFile({0x100, 2}));
    EXPECT_TRUE(rig.sim.hasFile({0x01000002, 31}));
    EXPECT_FALSE(rig.sim.hasFile({0x100, 1}));
}

TEST(ZpoiFormat, olderPropsStayFormattingAndRefuseEverythingElse)
{
    ZpoiRig rig("ZPOI4_72_v0.44_x", 4096);
    rig.device->initialize();
    // On a loaded machine a query the device stopped waiting for is read by the prop late: only
    // what comes after it counts.
    ASSERT_TRUE(rig.sim.peer().waitForInputHandled(30s));
    ASSERT_TRUE(rig.sim.peer().waitForOutputSent(30s));
    rig.sim.clearCommands();
    ks::ZpoiHandle handle(rig.device);
    handle.formatMemory();
    ASSERT_TRUE(rig.sim.peer().waitForReceived("e0\n", 60s));
    ASSERT_TRUE(rig.waitIdle());
    // The worker has ended, yet the port stays busy on purpose. That is why waitIdle compares the
    // busy flag with isFormatting instead of expecting it to be clear.
    EXPECT_TRUE(rig.device->isFormatting);
    EXPECT_TRUE(rig.serial->busy);
    EXPECT_EQ(handle.getStatus(), 204);

    handle.ping();
    rig.device->eraseBank(0);
    rig.device->playShow();
    rig.device->uploadZpoiSequence(0, "Show", legacyShow("*E\n", 1));
    ASSERT_TRUE(rig.waitIdle());
    // Anything wrongly sent must have been read by the prop before the commands are compared, or
    // it would be missed.
    ASSERT_TRUE(rig.sim.peer().waitForInputHandled(30s));
    EXPECT_EQ(rig.sim.commands(), (std::vector<std::string>{"e0"}));
}

TEST(ZpoiFormat, generation5FormatsConfirmedAndHoldsThePortASecondLonger)
{
    for (const std::string info : {"ZPOI5A_160_v0.52_x", "ZPOI_160_v0.52_x"}) {
        SCOPED_TRACE(info);
        ZpoiRig rig(info);
        rig.sim.addShow(1, 30, "One", {});
        rig.device->initialize();
        rig.sim.clearCommands();
        rig.device->formatMemory();
        ASSERT_TRUE(rig.sim.peer().waitForReceived("e0,0\n", 60s));
        // The clock starts once the prop has the command. Noticing that late can only shorten the
        // measured time, hence 900 ms as the limit for a hold of one second.
        auto start = std::chrono::steady_clock::now();
        while (rig.serial->busy)
            std::this_thread::sleep_for(2ms);
        EXPECT_FALSE(rig.device->isFormatting);
        // Blocks until the worker has let go of the port's lock, so the time taken next includes
        // the whole hold. The outcome is read only after that.
        std::lock_guard lock(rig.device->portMutex);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
        EXPECT_EQ(rig.device->getOperationStatus(), (std::pair<bool, std::string>{false, ""}));
        EXPECT_TRUE(rig.sim.files().empty());
    }
}
