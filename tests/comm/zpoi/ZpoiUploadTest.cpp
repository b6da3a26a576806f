// Show upload to a simulated file-system prop: reuse of stored pictures, erasing what no bank
// needs, progress, verification, and the ways an upload fails.
#include "core/Developer.h"
#include "comm/zpoi/ZpoiHandle.h"
#include "support/LogCapture.h"
#include "ZpoiRig.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using ks::ImageKey;
using ks::ZpoiPicture;
using ks::ZpoiPictureRef;
using ks::ZpoiShowData;
using ks::sim::ZpoiSim;
using ks::test::ZpoiRig;
using namespace std::chrono_literals;

namespace {

using ks::test::startingWith;

// The key depends on hash and line count alone, so a picture made here matches a file made by
// stored() from the same two numbers: hash 0xA2 with 24 lines gives size 96 in both. That match is
// how a test sets up a picture the prop already has.
ZpoiPictureRef picture(uint32_t hash, int lines, const std::string& name)
{
    auto p = std::make_shared<ZpoiPicture>();
    p->data = ks::sim::makePictureText(lines, 80, hash);
    p->key.set(hash, 4ull * static_cast<uint64_t>(lines));
    p->name = name;
    return p;
}

ZpoiSim::File stored(uint32_t uid, uint32_t hash, int lines, const std::string& name)
{
    return {uid, hash, 4ull * static_cast<uint64_t>(lines), name, ks::sim::makePictureText(lines, 80, hash), {}};
}

// A show description naming each picture by its file uid and hash, padded to `length` bytes.
ks::ZpoiShowDescriber describer(std::vector<ImageKey> keys, size_t length = 0)
{
    // Captured by value, because the description is asked for after the caller's list is gone. A
    // key without a uid is written as 0, so describe({}) yields a complete text with as many lines
    // as the one sent to the prop.
    return [keys, length](const std::map<ImageKey, uint32_t>& uids) {
        std::string text = "{\n\t\"ShowLen\" : 5000,\n\t\"Picts\" : [\n";
        for (size_t i = 0; i < keys.size(); ++i) {
            auto it = uids.find(keys[i]);
            text += "\t\t{\n\t\t\t\"UID1\" : " + std::to_string(it == uids.end() ? 0 : it->second) +
                    ",\n\t\t\t\"UID2\" : " + std::to_string(keys[i].hash) + "\n\t\t}" +
                    (i + 1 < keys.size() ? ",\n" : "\n");
        }
        text += "\t]\n";
        // The closing brace and its line break take 2 bytes and the break after the blanks 1, so a
        // text of 150 bytes padded to 1000 gets 847 blanks. The check keeps the unsigned
        // subtraction from wrapping; a text already long enough stays as it is.
        if (text.size() + 2 < length)
            text += std::string(length - text.size() - 3, ' ') + "\n";
        return text + "}\n";
    };
}

// Keys are copied here, in picture order, so a test that overrides a picture's key has to do so
// before this call, or the description would look up the old one.
ZpoiShowData showOf(std::vector<ZpoiPictureRef> pictures, size_t length = 0)
{
    ZpoiShowData show;
    std::vector<ImageKey> keys;
    for (const auto& p : pictures)
        keys.push_back(p->key);
    show.describe = describer(keys, length);
    show.pictures = std::move(pictures);
    return show;
}

bool anyStartsWith(const std::vector<std::string>& texts, const std::string& prefix)
{
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.rfind(prefix, 0) == 0; });
}

// Bank 1 holds "Old one" with pictures A1 (its own) and A2 (shared with bank 2); bank 2 holds
// "Second" with A2 and A3; A0 belongs to no bank.
void storeTwoBanks(ZpoiSim& sim)
{
    // Makes six files in all, four pictures and two shows. A show is stored under 0x01000000 plus
    // its bank number, so bank 1's is 0x01000001 with 40, which the erase commands write as
    // 0x00000028.
    sim.addFile(stored(0x99, 0xA0, 20, "orphan"));
    sim.addFile(stored(0x100, 0xA1, 20, "a1"));
    sim.addFile(stored(0x100, 0xA2, 24, "a2"));
    sim.addFile(stored(0x101, 0xA3, 28, "a3"));
    sim.addShow(1, 40, "Old one", {{0x100, 0xA1}, {0x100, 0xA2}});
    sim.addShow(2, 41, "Second", {{0x100, 0xA2}, {0x101, 0xA3}});
}

} // namespace

TEST(ZpoiUpload, reusesStoredPicturesErasesUnusedOnesAndVerifiesTheShow)
{
    ZpoiRig rig;
    ks::Developer::debugZpoiOutput = true;
    storeTwoBanks(rig.sim);
    rig.device->initialize();
    rig.sim.clearCommands();

    auto show = showOf({picture(0xA2, 24, "a2"), picture(0xA3, 28, "a3"), picture(0xA4, 30, "a4"),
                        picture(0xA5, 40, "a5")});
    rig.device->uploadZpoiSequence(0, "New show", show);
    ASSERT_TRUE(rig.waitIdle());
    ks::Developer::debugZpoiOutput = false;

    const auto commands = rig.sim.commands();
    // The replaced show goes before the pictures. A1 goes because only the old show used it; A2
    // stays, since the new show and bank 2 both need it.
    EXPECT_EQ(startingWith(commands, "e"),
              (std::vector<std::string>{"e0x01000001,0x00000028", "e0x00000099,0x000000a0", "e0x00000100,0x000000a1"}));
    auto opens = startingWith(commands, "O");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_NE(opens[0].find(",0x000000a4,a4,0,"), std::string::npos);
    EXPECT_NE(opens[1].find(",0x000000a5,a5,"), std::string::npos);
    EXPECT_EQ(opens[2].rfind("O0x01000001,0x", 0), 0u);
    EXPECT_NE(opens[2].find(",New show,"), std::string::npos);
    // The last two fields are the end of the file's progress share and the bank number counted
    // from 1, while uploadZpoiSequence counts from 0.
    EXPECT_EQ(opens[2].substr(opens[2].size() - 6), ",1.0,1");
    const std::string description = show.describe({});
    // One W command goes out for each line of the description. The real uids differ from the zeros
    // used here, but the line breaks do not: 3 opening lines, 4 for each of 4 pictures and 2
    // closing ones make 21.
    EXPECT_EQ(rig.sim.countCommands("W"), static_cast<int>(std::count(description.begin(), description.end(), '\n')));
    EXPECT_EQ(commands.back(), "n");

    // The prop holds the new show, its four pictures and bank 2's show, nothing else.
    auto files = rig.sim.files();
    EXPECT_EQ(files.size(), 6u);
    for (auto key : std::vector<ZpoiSim::Key>{{0x100, 0xA2}, {0x101, 0xA3}, {0x01000002, 41}})
        EXPECT_TRUE(rig.sim.hasFile(key));
    auto newShow = rig.sim.showOf(1);
    EXPECT_EQ(newShow.name, "New show");
    ASSERT_EQ(newShow.uses.size(), 4u);
    // References follow the order of the show's pictures. Reused pictures keep their stored uids;
    // those of the new ones are not fixed by this test, so only their presence is checked.
    EXPECT_EQ(newShow.uses[0], (ZpoiSim::Key{0x100, 0xA2}));
    EXPECT_EQ(newShow.uses[1], (ZpoiSim::Key{0x101, 0xA3}));
    EXPECT_TRUE(rig.sim.hasFile(newShow.uses[2]));
    EXPECT_TRUE(rig.sim.hasFile(newShow.uses[3]));

    auto texts = rig.statusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), " sec");
    EXPECT_EQ(rig.device->getLastMessage(), "");
    EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"New show", "Second", "", ""}));
    EXPECT_EQ(rig.device->uploadProgress, -1);
    EXPECT_EQ(rig.device->eraseProgress, -1);
    EXPECT_EQ(rig.device->getOperationStatus(), (std::pair<bool, std::string>{false, ""}));
    EXPECT_FALSE(rig.device->isUploading);

    // The debug log of the run.
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(rig.data.appData() / "debugZpoi")) {
        EXPECT_EQ(entry.path().filename().string().substr(20), "Upload.log");
        std::ifstream in(entry.path());
        log.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(log.find(" Upload show started\n"), std::string::npos);
    EXPECT_NE(log.find("SET SHOW TO ERASE  - 0x01000001 0x00000028  SHOW  "), std::string::npos);
    EXPECT_NE(log.find("a2 Exist in device"), std::string::npos);
}

TEST(ZpoiUpload, progressFollowsTheShareOfEachFile)
{
    ZpoiRig rig;
    rig.device->initialize();
    // Keys of 1000 and 3000 bytes sent in one and three pieces, and a description of 1000 bytes.
    auto first = picture(0xB1, 60, "one");
    // Shares are reckoned from key sizes, not from the text sent: 1000 + 3000 + 1000 for the
    // description make 5000, giving shares of 0.2, 0.6 and 0.2. The number of pieces follows the
    // data, which the asserts hold to one and three blocks of 1024 bytes.
    first->key.set(0xB1, 1000);
    auto second = picture(0xB2, 200, "two");
    second->key.set(0xB2, 3000);
    ASSERT_LE(first->data.size(), 1024u);
    ASSERT_GT(second->data.size(), 2048u);
    ASSERT_LE(second->data.size(), 3072u);
    auto show = showOf({first, second}, 1000);
    ASSERT_EQ(show.describe({}).size(), 1000u);

    rig.sim.peer().setLineRate(115200);
    rig.sim.clearCommands();
    rig.device->uploadZpoiSequence(0, "Timed", show);
    // Starts at 0 and records changes only. As -1 stands last in the expected list, reading it
    // before the upload's own values would make the next one fail, so the device has to set its
    // progress before the first sample.
    std::vector<int> seen{0};
    auto sample = [&] {
        int p = rig.device->uploadProgress;
        if (seen.back() != p)
            seen.push_back(p);
    };
    while (rig.serial->busy || rig.device->isUploading) {
        sample();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(rig.waitIdle());
    // One more look once the worker is idle catches the final -1, which the loop may end without
    // seeing.
    sample();
    // A pseudo-terminal takes a piece at once, so values between two samples may pass unseen;
    // what is seen follows the order of the shares: 0, 20, 40, 60 per piece, 100 when closed.
    const std::vector<int> expected{0, 20, 40, 60, 100, -1};
    auto at = expected.begin();
    for (int value : seen) {
        // The search resumes where the last one stopped, so values may be skipped but may not step
        // back: 0, 40, 60 passes and 0, 40, 20 fails. 80, where the second picture's share ends,
        // is not in the list and would fail too.
        at = std::find(at, expected.end(), value);
        ASSERT_NE(at, expected.end()) << value;
    }
    for (int value : {60, 100, -1})
        EXPECT_NE(std::find(seen.begin(), seen.end(), value), seen.end()) << value;
    auto opens = startingWith(rig.sim.commands(), "O");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_NE(opens[0].find(",one,0,0.2,1"), std::string::npos);
    EXPECT_NE(opens[1].find(",two,0.2,0.8,1"), std::string::npos);
    EXPECT_NE(opens[2].find(",Timed,0.8,1.0,1"), std::string::npos);
}

TEST(ZpoiUpload, storedPicturesOnlyNamesAndALateShowFile)
{
    ZpoiRig rig;
    rig.sim.addFile(stored(0x100, 0xA2, 24, "a2"));
    rig.sim.addShow(1, 40, "One", {{0x100, 0xA2}});
    rig.device->initialize();
    rig.sim.clearCommands();
    // The new show stays out of the file list for three reads. Each of them logs a failed try and
    // the next one finds the show, so the log must hold three such lines and no try 4.
    rig.sim.hideNewShows(3);
    ks::test::LogCapture log;

    rig.device->uploadZpoiSequence(2, "Show, with comma\r\n", showOf({picture(0xA2, 24, "a2")}));
    ASSERT_TRUE(rig.waitIdle());
    auto commands = rig.sim.commands();
    EXPECT_TRUE(startingWith(commands, "e").empty());
    auto opens = startingWith(commands, "O");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].rfind("O0x01000003,0x", 0), 0u);
    // With no picture to send, the show file takes the whole share from 0 to 1.0. The show's name
    // keeps its comma and loses only its line end.
    EXPECT_EQ(opens[0].substr(opens[0].size() - 25), ",Show, with comma,0,1.0,3");
    EXPECT_EQ(log.count("ERROR load filesystem, try: "), 3);
    EXPECT_EQ(log.count("ERROR load filesystem, try: 4"), 0);
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
    EXPECT_EQ(rig.device->getBankName(2), "Show, with comma");
    EXPECT_EQ(rig.device->getBankName(0), "One");

    // Picture names lose their commas and are cut to 32 characters.
    rig.sim.clearCommands();
    rig.device->uploadZpoiSequence(3, "Names", showOf({picture(0xC1, 10, "a,b,c"),
                                                       picture(0xC2, 10, std::string(40, 'n'))}));
    ASSERT_TRUE(rig.waitIdle());
    opens = startingWith(rig.sim.commands(), "O");
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_NE(opens[0].find(",0x000000c1,abc,"), std::string::npos);
    EXPECT_NE(opens[1].find(",0x000000c2," + std::string(32, 'n') + ","), std::string::npos);
}

TEST(ZpoiUpload, aDeviceDroppedMidUploadTakesItsWorkerAlong)
{
    ZpoiRig rig;
    rig.device->initialize();
    rig.sim.clearCommands();
    // The prop leaves the first picture unanswered: the worker sits waiting for its confirmation.
    rig.sim.dropReplyTo("O0x", 1);
    rig.device->uploadZpoiSequence(0, "Dropped", showOf({picture(0xD1, 40, "d1"), picture(0xD2, 40, "d2")}));
    // Waits until the open command has arrived, so the device is dropped while its worker is in
    // the middle of the upload and not before it has begun.
    ASSERT_TRUE(rig.sim.peer().waitForReceived("O0x", 60s));
    EXPECT_EQ(rig.device->workerCount(), 1u);

    // A weak pointer does not keep the device alive, yet it can tell after the reset whether a
    // worker still holds a reference.
    std::weak_ptr<ks::ZpoiDevice> left = rig.device;
    // The checks below follow without any wait, so releasing the device has to stop and finish the
    // worker before it returns.
    rig.device.reset();
    // Nothing of the device is left behind: no worker keeps it, the port is free, the upload
    // ended as failed and nothing more reaches the prop.
    EXPECT_TRUE(left.expired());
    EXPECT_FALSE(rig.serial->busy);
    auto texts = rig.statusTexts();
    EXPECT_TRUE(anyStartsWith(texts, "Upload to Bank 1 failed: ")) << ::testing::PrintToString(texts);
    EXPECT_FALSE(anyStartsWith(texts, "Upload finished"));
    const auto commands = rig.sim.commands();
    // Gives a surviving worker time to send something: the second picture and the show were still
    // to come, yet the command list must not grow.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.sim.commands(), commands);
    EXPECT_EQ(startingWith(commands, "O").size(), 1u);
}

struct Fault {
    std::string name;
    std::function<void(ZpoiRig&)> arrange;
    // Needs to be only a part of the device's last message, so a case may leave out what varies;
    // "failed" is enough for vanishes.
    std::string message;
    // False adds two checks: no erase command was sent and bank 1's old show is still stored. True
    // asserts nothing about erasing, because the old show may already be gone when the fault
    // strikes.
    bool erases = true;
    // Arranged before the device reads the prop.
    bool beforeInit = false;
};

// googletest finds this by argument-dependent lookup, so it must stand in Fault's namespace;
// otherwise the parameter would be printed as raw bytes.
void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class ZpoiUploadFault : public ::testing::TestWithParam<Fault> {};

TEST_P(ZpoiUploadFault, endsWithAMessageAndLeavesOtherBanksAlone)
{
    const Fault& fault = GetParam();
    ZpoiRig rig;
    storeTwoBanks(rig.sim);
    if (fault.beforeInit)
        fault.arrange(rig);
    rig.device->initialize();
    if (!fault.beforeInit)
        fault.arrange(rig);
    rig.sim.clearCommands();

    // A3 is already stored, so A4 is the first picture sent, which is why the messages about
    // failed pictures name a4. A3 also belongs to bank 2 and has to survive the failure.
    auto show = showOf({picture(0xA3, 28, "a3"), picture(0xA4, 40, "a4"), picture(0xA5, 40, "a5"),
                        picture(0xA6, 40, "a6")});
    rig.device->uploadZpoiSequence(0, "New show", show);
    ASSERT_TRUE(rig.waitIdle());

    EXPECT_NE(rig.device->getLastMessage().find(fault.message), std::string::npos) << rig.device->getLastMessage();
    auto texts = rig.statusTexts();
    EXPECT_FALSE(anyStartsWith(texts, "Upload finished"));
    EXPECT_TRUE(anyStartsWith(texts, rig.device->getLastMessage()));
    EXPECT_EQ(rig.device->uploadProgress, -1);
    EXPECT_EQ(rig.device->eraseProgress, -1);
    EXPECT_FALSE(rig.serial->busy);
    EXPECT_FALSE(rig.device->isUploading);
    ks::ZpoiHandle handle(rig.device);
    EXPECT_EQ(handle.getStatus(), 206);
    // Bank 2 keeps its show and both its pictures.
    for (auto key : std::vector<ZpoiSim::Key>{{0x100, 0xA2}, {0x101, 0xA3}, {0x01000002, 41}})
        EXPECT_TRUE(rig.sim.hasFile(key)) << std::hex << key.first << "," << key.second;
    if (!fault.erases) {
        EXPECT_EQ(rig.sim.countCommands("e"), 0);
        EXPECT_TRUE(rig.sim.hasFile({0x01000001, 40}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZpoiUploadFault,
    ::testing::Values(
        Fault{"pictureOpenUnanswered", [](ZpoiRig& r) { r.sim.dropReplyTo("O0x", 1); },
              "did not create the picture a4"},
        Fault{"pictureDataUnconfirmed", [](ZpoiRig& r) { r.sim.dropReplyTo("#data", 1); },
              "did not confirm the picture a4"},
        Fault{"pictureDamaged", [](ZpoiRig& r) { r.sim.corruptNextPicture(); }, "did not confirm the picture a4"},
        Fault{"eraseRefused", [](ZpoiRig& r) { r.sim.refuseErase(1); }, "did not confirm erasing Old one"},
        Fault{"jStaysOpen", [](ZpoiRig& r) { r.sim.leaveJOpen(1000); },
              "did not tell which pictures its shows use", false, true},
        // Nothing free: erasing frees 3 blocks, the show needs 4.
        Fault{"tooFull", [](ZpoiRig& r) { r.sim.setTotalKiB(r.sim.totalKiB() - r.sim.freeKiB()); },
              "Sequence is too large for upload to Bank 1", false, true},
        Fault{"showNeverListed", [](ZpoiRig& r) { r.sim.hideNewShows(1000); }, "the new show file is not on the prop"},
        // A damaged list reads damaged again: nothing is erased.
        Fault{"listCut", [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::Cut, 1000); },
              "the prop's file list is damaged or incomplete", false, true},
        Fault{"listShowBankFlipped",
              [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::ShowBankFlipped, 1000); },
              "the prop's file list is damaged or incomplete", false, true},
        Fault{"listSignedSize", [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::SignedSize, 1000); },
              "the prop's file list is damaged or incomplete", false, true},
        Fault{"listGarbled", [](ZpoiRig& r) { r.sim.damageFileList(ZpoiSim::ListDamage::Garbled, 1000); },
              "the prop's file list is damaged or incomplete", false, true},
        // Silent from the upload on: not taken for a damaged list.
        Fault{"fallsSilent", [](ZpoiRig& r) { r.sim.peer().dropReplies(1000000); }, "failed: the prop does not answer",
              false},
        Fault{"vanishes", [](ZpoiRig& r) { r.sim.peer().vanishAfterReceiving(r.sim.peer().received().size() + 250); },
              "failed"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

TEST(ZpoiUpload, aFileListDamagedOnceIsReadAgainBeforeAnythingIsErased)
{
    using Damage = ZpoiSim::ListDamage;
    const std::pair<const char*, Damage> damages[] = {{"cut", Damage::Cut},
                                                      {"show bank flipped", Damage::ShowBankFlipped},
                                                      {"signed size", Damage::SignedSize},
                                                      {"garbled", Damage::Garbled}};
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        ZpoiRig rig;
        storeTwoBanks(rig.sim);
        rig.device->initialize();
        // Only one reading of the list is damaged, whereas the fault cases above damage 1000, so
        // the repeat succeeds. Setting it after initialize makes sure the reading that suffers is
        // the upload's own.
        rig.sim.damageFileList(damage, 1);
        rig.sim.clearCommands();
        // The new show does not use A2, yet A2 must stay because bank 2 does; only an intact list
        // tells the device so.
        rig.device->uploadZpoiSequence(0, "New show", showOf({picture(0xA3, 28, "a3"), picture(0xA4, 30, "a4")}));
        ASSERT_TRUE(rig.waitIdle());
        // Bank 1's show, its own picture and the orphan go; bank 2 keeps what it uses.
        EXPECT_EQ(startingWith(rig.sim.commands(), "e"),
                  (std::vector<std::string>{"e0x01000001,0x00000028", "e0x00000099,0x000000a0",
                                            "e0x00000100,0x000000a1"}));
        for (auto key : std::vector<ZpoiSim::Key>{{0x100, 0xA2}, {0x101, 0xA3}, {0x01000002, 41}})
            EXPECT_TRUE(rig.sim.hasFile(key));
        EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
        EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"New show", "Second", "", ""}));
    }
}

TEST(ZpoiUpload, aStepThatThrowsEndsTheUploadWithItsMessageNotTheApplication)
{
    struct Case {
        const char* name;
        // Runs inside describe, which the device calls during the upload. The second case throws
        // an int, which has no what(), so the message falls back to "unknown error".
        std::function<void()> raise;
        std::string message;
    };
    const Case cases[] = {
        {"exception", [] { throw std::runtime_error("description broke"); },
         "Upload to Bank 2 failed: description broke"},
        {"anything else", [] { throw 7; }, "Upload to Bank 2 failed: unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZpoiRig rig;
        storeTwoBanks(rig.sim);
        rig.device->initialize();
        rig.sim.clearCommands();
        auto show = showOf({picture(0xA4, 30, "a4")});
        // The return type is written out because the empty braces give nothing to deduce it from.
        // The callback holds its own copy of raise and so does not depend on the case table.
        show.describe = [raise = c.raise](const std::map<ImageKey, uint32_t>&) -> std::string {
            raise();
            return {};
        };
        rig.device->uploadZpoiSequence(1, "Thrown", show);
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_EQ(rig.device->getLastMessage(), c.message);
        auto texts = rig.statusTexts();
        EXPECT_EQ(texts, std::vector<std::string>{c.message});
        EXPECT_EQ(rig.sim.countCommands("e"), 0);
        // Four pictures and two shows, just as stored: the description is produced before anything
        // on the prop is erased or added.
        EXPECT_EQ(rig.sim.files().size(), 6u);
        EXPECT_EQ(rig.device->uploadProgress, -1);
        EXPECT_EQ(rig.device->getOperationStatus(), (std::pair<bool, std::string>{false, ""}));

        // The prop takes the next upload.
        rig.device->uploadZpoiSequence(1, "Next", showOf({picture(0xA4, 30, "a4")}));
        ASSERT_TRUE(rig.waitIdle());
        EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
        EXPECT_EQ(rig.device->getBankName(1), "Next");
    }
}

TEST(ZpoiUpload, theDebugLogIsOnDiskBeforeThePortIsFree)
{
    ZpoiRig rig;
    rig.device->initialize();
    ks::Developer::debugZpoiOutput = true;
    rig.device->uploadZpoiSequence(0, "Logged", showOf({picture(0xE1, 20, "e1")}));
    // Copied at once, because the next upload may reset the logger; the path therefore has to be
    // set before uploadZpoiSequence returns.
    const std::filesystem::path file = rig.device->debugLogger.file;
    // The moment the port is free a new upload may start and reset the log: this run's log must
    // be complete on disk by then.
    const auto until = std::chrono::steady_clock::now() + 60s;
    // Spins without sleeping to catch the first moment of a free port; a pause would give a late
    // log time to appear and hide the error. The deadline keeps a port that stays busy from
    // hanging the test.
    while (rig.serial->busy && std::chrono::steady_clock::now() < until) {
    }
    const bool saved = std::filesystem::exists(file);
    rig.device->uploadZpoiSequence(1, "Next", showOf({picture(0xE2, 20, "e2")}));
    ASSERT_TRUE(rig.waitIdle());
    ks::Developer::debugZpoiOutput = false;
    EXPECT_TRUE(saved);
    EXPECT_TRUE(anyStartsWith(rig.statusTexts(), "Upload finished "));
    EXPECT_EQ(rig.device->getBankNames(), (std::vector<std::string>{"Logged", "Next", "", ""}));
}
