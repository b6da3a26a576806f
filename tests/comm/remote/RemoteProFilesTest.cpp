// The Zuvevu Ziv's file storage: block commands, the file table and the music upload against the
// simulated remote's file store.
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteProUploadFile.h"
#include "comm/remote/MasterHandle.h"
#include "RemoteDeviceRig.h"
#include "support/Waiting.h"
#include "utils/Base64.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::RemoteDeviceRig;
using test::waitFor;

// The folder has to exist already, since an output stream does not create one. The name is read as
// UTF-8, so a name with non-ASCII letters does not depend on the platform's narrow encoding.
fs::path writeFile(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    const fs::path path = dir / fs::u8path(name);
    // The stream is a temporary: it is flushed and closed at the semicolon, so the bytes are
    // written out before a caller opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Puts a finished answer in the remote's line form: the command echoed, the given lines, then the
// closing "CMD>OK", with CR LF after each. "pflist" with the one line "LST>F:b.mp3;S:10" gives
// "pflist\r\nLST>F:b.mp3;S:10\r\nCMD>OK\r\n".
RemoteCmdList listReply(const std::string& command, const std::vector<std::string>& lines)
{
    std::string text = command + "\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return RemoteCmdList(command, text + "CMD>OK\r\n", false);
}

// The factor 7 is odd, so the values run through 256 different bytes before they repeat. Blocks of
// 672 bytes then start with 3, 99 and 195, and a swapped or repeated block changes the data a test
// compares.
std::string bytesOf(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return bytes;
}

TEST(RemoteProUploadFile, writeCommandsAndBlocks)
{
    test::TempDataDir data;
    const fs::path dir = data.appData();
    fs::create_directories(dir);
    struct Case {
        std::string content;
        uint64_t blocks;
        std::string firstCommand;
    };
    // Contents of three, two and one bytes give the three possible Base64 endings: no padding, one
    // "=" and two. In each command the name is followed by the block's index and the number of
    // blocks.
    const std::vector<Case> cases = {
        {"abc", 1, "pfwr abc.mp3,0,1,891568578,YWJj"},
        {"ab", 1, "pfwr abc.mp3,0,1,2659403885,YWI="},
        {"a", 1, "pfwr abc.mp3,0,1,3904355907,YQ=="},
    };
    for (const auto& c : cases) {
        RemoteProUploadFile file(writeFile(dir, "abc.mp3", c.content));
        EXPECT_EQ(file.blockCount, c.blocks);
        EXPECT_EQ(file.getWriteCommand(0), c.firstCommand);
    }

    // 672 bytes fill one block exactly: 672 / 3 * 4 = 896 Base64 characters without padding. One
    // byte more has to open a second block.
    RemoteProUploadFile exact(writeFile(dir, "x.mp3", bytesOf(672)));
    EXPECT_EQ(exact.blockCount, 1u);
    const std::string whole = exact.getWriteCommand(0);
    // Base64 has no comma, so what follows the last comma is the whole payload.
    EXPECT_EQ(whole.size() - whole.rfind(',') - 1, 896u);
    RemoteProUploadFile over(writeFile(dir, "x.mp3", bytesOf(673)));
    ASSERT_EQ(over.blockCount, 2u);
    const std::string second = over.getWriteCommand(1);
    EXPECT_EQ(second.rfind("pfwr x.mp3,1,2,", 0), 0u) << second;
    // Block 1 of the 673 bytes carries just the byte at index 672, which is (672 * 7 + 3) & 0xff =
    // 99.
    EXPECT_EQ(utils::decodeBase64ToUint8(second.substr(second.rfind(',') + 1)),
              std::vector<uint8_t>{static_cast<uint8_t>(bytesOf(673).back())});

    // An empty file and a missing one both end up without data and with zero blocks, which is what
    // lets the upload stop before it sends a command.
    RemoteProUploadFile empty(writeFile(dir, "e.mp3", ""));
    EXPECT_TRUE(empty.data.empty());
    EXPECT_TRUE(empty.name.empty());
    EXPECT_EQ(empty.blockCount, 0u);
    RemoteProUploadFile missing(dir / "none.mp3");
    EXPECT_TRUE(missing.data.empty());
    EXPECT_EQ(missing.blockCount, 0u);
}

// A comma separates the fields of a command and a line break ends it, so neither may survive in a
// stored name. A run of non-ASCII bytes shrinks to one underscore: the four bytes of the second
// case become a single "_", while in the first the two-byte letter and the space after it give one
// each.
TEST(RemoteProUploadFile, storedNamesKeepCommandsWhole)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"M\xc3\xbd song.mp3", "M__song.mp3"},
        {"\xc3\x84\xc3\x96.mp3", "_.mp3"},
        {"a,b.mp3", "a_b.mp3"},
        {"a\rb\nc\x01.mp3", "a_b_c_.mp3"},
    };
    for (const auto& [name, stored] : cases)
        EXPECT_EQ(RemoteProUploadFile::storedName(fs::path("/music") / name), stored) << name;
}

TEST(RemoteProFileSystem, listsSelectAndFollowRemovals)
{
    {
        RemoteProFileSystem files;
        // The entries arrive unsorted, and the last has no name: it must not show up in the sorted
        // list below.
        files.loadFileList(listReply("pflist", {"LST>F:b.mp3;S:10", "LST>F:a.wav;S:5", "LST>F:;S:1"}));
        EXPECT_EQ(files.getFileNames({}), (std::vector<std::string>{"a.wav", "b.mp3"}));
        EXPECT_EQ(files.getAudioFileNames(), std::vector<std::string>{"b.mp3"});
        // "a.wav" sorts first, yet the first selection falls on "b.mp3", because by default the
        // choice is made among the audio files.
        EXPECT_EQ(files.getSelectedFilename(), "b.mp3");
        EXPECT_EQ(files.getFile("a.wav").size, 5);
        EXPECT_EQ(files.getFile("a.wav").extension, "wav");
        // An unknown name yields an empty record instead of an error, so size 0 can serve as the
        // sign that a file is gone.
        const RemoteProFile none = files.getFile("zz");
        EXPECT_EQ(none.size, 0);
        EXPECT_TRUE(none.banks.empty());
    }
    {
        RemoteProFileSystem files;
        files.audioOnly = false;
        files.loadFileList(listReply("pflist", {"LST>F:b.mp3;S:10", "LST>F:a.wav;S:5"}));
        EXPECT_EQ(files.getSelectedFilename(), "a.wav");
    }
    // The selection moves to the file that took the removed one's place, or to the last one.
    const std::vector<std::pair<std::string, std::string>> removals = {{"b.mp3", "c.mp3"}, {"c.mp3", "b.mp3"}};
    // With a, b and c listed, removing b leaves a and c, and the old position 1 now holds c.
    // Removing c leaves position 2 past the end, so the last file, b, is taken.
    for (const auto& [removed, expected] : removals) {
        RemoteProFileSystem files;
        files.loadFileList(listReply("pflist", {"LST>F:a.mp3;S:1", "LST>F:b.mp3;S:1", "LST>F:c.mp3;S:1"}));
        // The first file was selected on loading. It is deselected so that the file about to go is
        // the sole selection.
        files.selection("a.mp3", false);
        files.selection(removed, true);
        std::vector<std::string> left;
        for (const auto& name : files.getFileNames({}))
            if (name != removed)
                left.push_back("LST>F:" + name + ";S:1");
        files.loadFileList(listReply("pflist", left));
        EXPECT_EQ(files.getSelectedFilename(), expected) << removed;
    }
}

TEST(RemoteProFileSystem, bankLinksAndExtensions)
{
    RemoteProFileSystem files;
    files.loadFileList(listReply("pflist", {"LST>F:a.mp3;S:1", "LST>F:b.mp3;S:1"}));
    // Bank IDs count from 1, while the list of bank names counts from 0. ID 2 names a file that
    // the file list lacks, so its slot stays empty. ID 1 is claimed by both files: the slot shows
    // "a.mp3", but "b.mp3" still keeps 1 among its own banks.
    files.loadBankList(listReply("pslist", {"LST>F:b.mp3;ID:3", "LST>F:a.mp3;ID:1", "LST>F:gone.mp3;ID:2",
                                            "LST>F:b.mp3;ID:1"}));
    EXPECT_EQ(files.getBankFileNames(), (std::vector<std::string>{"a.mp3", "", "b.mp3", ""}));
    // The banks are given in the order their lines arrived, 3 before 1, not sorted.
    EXPECT_EQ(files.getFile("b.mp3").getBanksText(), "3,1");
    EXPECT_EQ(files.getFile("gone.mp3").size, 0);

    // The last non-empty piece between dots counts, with its case kept: a name without a dot is
    // returned whole, and a trailing dot is passed over.
    const std::vector<std::pair<std::string, std::string>> extensions = {
        {"song.mp3", "mp3"}, {"a.b.MP3", "MP3"}, {"noext", "noext"}, {"...", ""}, {"x.mp3.", "mp3"}};
    for (const auto& [name, ext] : extensions)
        EXPECT_EQ(RemoteProFile::extensionOf(name), ext) << name;
}

// A Zuvevu Ziv on the simulator with its handshake done, and the dialog answering `chosen`.
class MusicUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<RemoteDeviceRig>(RemoteSim::State{}, RemoteType::Pro);
        // The file is stored before the handshake so that the first list already holds it and
        // selects it.
        rig->sim.putFile("old.mp3", "x");
        ASSERT_TRUE(rig->handshake("pslist"));
        pro = rig->remote->proUploader;
        EXPECT_TRUE(pro->fileListRequested);
        EXPECT_EQ(pro->fileSystem.getSelectedFilename(), "old.mp3");
        // The hook stands in for the file dialog. It reads `chosen` when it is called, so a test
        // can change the answer between two uploads.
        RemoteProUploader::setOpenFileChooser([this](const fs::path& start, const std::vector<std::string>& ext) {
            ++dialogs;
            dialogStart = start;
            dialogExtensions = ext;
            return chosen;
        });
        musicDir = rig->data.appData();
        fs::create_directories(musicDir);
        // The handshake has already sent "pslist", which would satisfy the wait in waitEnd at
        // once.
        rig->sim.clearCommands();
    }
    // Waits for the upload to end and the file list read afterwards to be in.
    bool waitEnd()
    {
        // "pslist" is the last command after an upload, so its arrival shows that the whole
        // closing sequence has gone out. Settling then gives its answer time to be taken in.
        return waitFor([&] { return !pro->isUploading(); }, std::chrono::seconds(60)) &&
               waitFor([&] { return rig->sim.countCommands("pslist") > 0; }, std::chrono::seconds(20)) &&
               rig->settle();
    }
    std::vector<std::string> commandHeads()
    {
        std::vector<std::string> heads;
        // A block command is cut after the comma and one digit of its index: "pfwr r.mp3,1,3,..."
        // becomes "pfwr r.mp3,1". This holds for fewer than eleven blocks and names without a
        // comma.
        for (const auto& command : rig->sent())
            heads.push_back(command.substr(0, command.rfind("pfwr ", 0) == 0 ? command.find(',', 5) + 2
                                                                            : command.size()));
        return heads;
    }

    using RemoteSim = sim::RemoteSim;
    std::unique_ptr<RemoteDeviceRig> rig;
    std::shared_ptr<RemoteProUploader> pro;
    fs::path chosen;
    std::atomic<int> dialogs{0};
    fs::path dialogStart;
    std::vector<std::string> dialogExtensions;
};

TEST_F(MusicUpload, sendsBlocksAndReportsProgress)
{
    const std::string content = bytesOf(672 * 2 + 10);
    fs::create_directories(rig->data.appData() / "sub");
    chosen = writeFile(rig->data.appData() / "sub", "My song.mp3", content);
    // Copied beforehand, because the upload moves `musicDir` to the folder of the chosen file.
    const fs::path startedIn = musicDir;

    // The text and percent of a step are set before its block goes out and stay until the block
    // is answered: read them as each block arrives at the remote.
    std::mutex seenMutex;
    std::vector<std::string> texts;
    std::vector<int> percents;
    rig->sim.watchCommands([&](const std::string& command) {
        if (command.rfind("pfwr ", 0) != 0)
            return;
        std::lock_guard lock(seenMutex);
        texts.push_back(pro->getUploadStatusText());
        percents.push_back(pro->getProgressPercent());
    });
    pro->uploadFile();
    waitFor([&] { return !pro->isUploading(); }, std::chrono::seconds(60));
    ASSERT_TRUE(waitEnd());

    EXPECT_EQ(dialogStart, startedIn);
    EXPECT_EQ(dialogExtensions, std::vector<std::string>{"mp3"});
    EXPECT_EQ(musicDir, chosen.parent_path());
    EXPECT_EQ(commandHeads(), (std::vector<std::string>{"mecho 0", "plck m", "pfwr My_song.mp3,0", "pfwr My_song.mp3,1",
                                                         "pfwr My_song.mp3,2", "pulck", "mecho 1", "pflist", "pslist"}));
    EXPECT_EQ(rig->sim.files().at("My_song.mp3").data, content);
    // The watch refers to locals of this test, so it is taken off before they go out of scope.
    rig->sim.watchCommands({});
    {
        std::lock_guard lock(seenMutex);
        // Three blocks give 0, 100 / 3 = 33 and 200 / 3 = 66. At 0 percent the text is still
        // blank.
        EXPECT_EQ(texts, (std::vector<std::string>{"", "Uploading 33%", "Uploading 66%"}));
        EXPECT_EQ(percents, (std::vector<int>{0, 33, 66}));
    }
    EXPECT_EQ(pro->getUploadStatusText(), "Uploading DONE");
    // The percent falls back to 0 at the end, while the text keeps the result.
    EXPECT_EQ(pro->getProgressPercent(), 0);
    EXPECT_FALSE(rig->remote->cmdQueue->locked);
    EXPECT_EQ(pro->fileSystem.getSelectedFilename(), "My_song.mp3");
    EXPECT_TRUE(rig->sim.fileLock().empty());
}

TEST_F(MusicUpload, refusedBlockEndsWithError)
{
    chosen = writeFile(rig->data.appData(), "r.mp3", bytesOf(672 * 3));
    // Built from the same file to get the exact text of block 1, since the scripted refusal is
    // tied to that command.
    const RemoteProUploadFile file(chosen);
    RemoteSim::Reply refused;
    refused.echo = "";
    refused.final = "CMD>Error 3";
    rig->sim.scriptOnce(file.getWriteCommand(1), refused);

    pro->uploadFile();
    ASSERT_TRUE(waitEnd());
    // Block 2 is not sent after the refusal, but the unlock, "mecho 1" and both lists still follow
    // as after a success.
    EXPECT_EQ(commandHeads(), (std::vector<std::string>{"mecho 0", "plck m", "pfwr r.mp3,0", "pfwr r.mp3,1", "pulck",
                                                         "mecho 1", "pflist", "pslist"}));
    EXPECT_EQ(pro->getUploadStatusText(), "Uploading ERROR");
    EXPECT_FALSE(rig->remote->cmdQueue->locked);
}

TEST_F(MusicUpload, nothingSentForEmptyOrCancelled)
{
    // The three rounds are an empty file, an empty path as a cancelled dialog gives it, and a path
    // with no file behind it.
    chosen = writeFile(rig->data.appData(), "e.mp3", "");
    pro->uploadFile();
    chosen.clear();
    pro->uploadFile();
    chosen = rig->data.appData() / "missing.mp3";
    pro->uploadFile();
    ASSERT_TRUE(rig->settle());
    // Three dialogs show that no round left the uploader marked as running.
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(rig->sent().empty());
    EXPECT_FALSE(rig->remote->cmdQueue->locked);
    EXPECT_FALSE(pro->isUploading());
}

TEST_F(MusicUpload, secondStartWhileRunningIsRefused)
{
    chosen = writeFile(rig->data.appData(), "s.mp3", bytesOf(672 * 4));
    // With the loop held, the first upload cannot finish before the second call, which must then
    // be refused without opening a dialog.
    rig->holdLoop();
    pro->uploadFile();
    pro->uploadFile();
    EXPECT_EQ(dialogs, 1);
    rig->releaseLoop();
    ASSERT_TRUE(waitEnd());
    EXPECT_EQ(rig->sim.countCommands("mecho 0"), 1);
    EXPECT_EQ(pro->getUploadStatusText(), "Uploading DONE");
}

TEST_F(MusicUpload, faultsEndFailedAndUnlocked)
{
    enum class Fault { Drop, Corrupt, Stall, Vanish };
    for (const Fault fault : {Fault::Drop, Fault::Corrupt, Fault::Stall, Fault::Vanish}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // The first round uses the rig made by the fixture. Later ones start on a new one, so that
        // no fault carries over into the next.
        if (fault != Fault::Drop) {
            rig.reset();
            SetUp();
        }
        chosen = writeFile(rig->data.appData(), "f.mp3", bytesOf(672 * 3));
        rig->sim.clearCommands();
        auto& peer = rig->sim.peer();
        // The fault strikes the first command after the lock, on the simulator's own thread: a
        // test that polled for the lock could strike after a quick transfer had ended.
        auto locked = std::make_shared<std::atomic<bool>>(false);
        // Both flags are shared and copied into the watch, which runs on another thread and must
        // not depend on locals of this round.
        auto struck = std::make_shared<std::atomic<bool>>(false);
        rig->sim.watchCommands([&peer, fault, locked, struck](const std::string& command) {
            // The lock command itself is let through: the return also applies to the call that
            // sets the flag.
            if (!*locked) {
                *locked = command.rfind("plck m", 0) == 0;
                return;
            }
            if (struck->exchange(true))
                return;
            switch (fault) {
            case Fault::Drop: peer.dropReplies(1); break;
            case Fault::Corrupt: peer.corruptReplies(1); break;
            case Fault::Stall: peer.stall(true); break;
            case Fault::Vanish: peer.vanish(); break;
            }
        });
        pro->uploadFile();
        ASSERT_TRUE(waitFor([&] { return struck->load(); }, std::chrono::seconds(20)));
        // The upload lets go of its file a moment before it unlocks the queue: the end is both.
        ASSERT_TRUE(waitFor([&] { return !pro->isUploading(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(waitFor([&] { return !rig->remote->cmdQueue->locked.load(); }, std::chrono::seconds(30)));
        EXPECT_NE(pro->getUploadStatusText(), "Uploading DONE");
        rig->sim.watchCommands({});
        // A stall lasts until it is lifted, unlike the faults that hit a single reply.
        if (fault == Fault::Stall)
            peer.stall(false);
    }
}

TEST_F(MusicUpload, fileCommandsGuardTheirNames)
{
    rig->sim.putFile("a,b.mp3", "x");
    rig->sim.putFile("ok.mp3", "x");
    pro->fileList();
    ASSERT_TRUE(waitFor([&] { return rig->sim.countCommands("pslist") > 0; }, std::chrono::seconds(20)));
    ASSERT_TRUE(rig->settle());
    rig->sim.clearCommands();

    // With nothing selected, erasing and mapping must send nothing.
    pro->fileSystem.selection("old.mp3", false);
    pro->eraseFile();
    pro->mapFile(1);
    // The comma would split this name into two command fields, so both commands are held back.
    pro->fileSystem.selection("a,b.mp3", true);
    pro->eraseFile();
    pro->mapFile(2);
    ASSERT_TRUE(rig->settle());
    EXPECT_TRUE(rig->sent().empty());

    // On a loaded machine the list that follows a command may answer after the remote stopped
    // waiting for it ("NOT RESPONDING"): the list is asked for again once the remote is quiet.
    const auto listShows = [&](const std::function<bool()>& shown) {
        for (int again = 0; again < 5; ++again) {
            if (waitFor(shown, std::chrono::seconds(20)))
                return true;
            rig->settle();
            pro->fileList();
        }
        return shown();
    };
    pro->fileSystem.selection("a,b.mp3", false);
    pro->fileSystem.selection("ok.mp3", true);
    pro->mapFile(2);
    // Bank 2 is at index 1 of the names.
    ASSERT_TRUE(listShows([&] { return pro->fileSystem.getBankFileNames()[1] == "ok.mp3"; }));
    EXPECT_EQ(MasterHandle(rig->remote, 1).getBankNames(), (std::vector<std::string>{"", "ok.mp3", "", ""}));
    pro->eraseFile();
    // The file was stored with one byte, so size 0 can only come from the empty record of an
    // unknown name.
    ASSERT_TRUE(listShows([&] { return pro->fileSystem.getFile("ok.mp3").size == 0; }));
    EXPECT_EQ(rig->sim.files().count("ok.mp3"), 0u);
}

} // namespace
} // namespace ks
