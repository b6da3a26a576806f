// The Zuvevu Ziv's firmware update against the simulated remote: the Nordic chip through its boot
// loader, the Cypress image with the restart and the wait for the port, and the failure ends.
#include "comm/DeviceList.h"
#include "comm/remote/RemoteProFirmwareText.h"
#include "comm/remote/RemoteProUploadFile.h"
#include "comm/remote/RemoteProUploader.h"
#include "core/AppClock.h"
#include "firmware/UpdateFwManager.h"
#include "RemoteDeviceRig.h"
#include "support/FakeSerialDevice.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"
#include "utils/SerialUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;
using sim::RemoteSim;
using test::RemoteDeviceRig;
using test::waitFor;
using namespace std::chrono_literals;

// The end reports are compared whole, so these two texts must match the uploader's wording to the
// letter.
const std::string finished = "The update of the RQ zuvevu Ziv has been finished!";
const std::string ready = "Device is ready to use.";

// Creates the folder first, so tests can name one that does not exist yet. The stream is a
// temporary that closes at its semicolon, before the path is handed out.
fs::path writeFile(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Gives numbered lines that start with a colon and end with CR LF; the first is ":10100000AABBCC".
// As each number differs, a lost, doubled or swapped line shows when the boot loader's lines are
// compared.
std::string nordicText(size_t lines)
{
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += ":10" + std::to_string(1000 + i) + "00AABBCC\r\n";
    return text;
}

// The odd factor 13 gives 256 different bytes before the pattern repeats: 5, 18, 31 and so on.
std::string bytesOf(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + 5) & 0xff);
    return bytes;
}

// What the update manager sees: the end, every progress value and status text.
struct UpdateWatch {
    // The uploader may call this from its own thread, hence the lock. The calls are counted rather
    // than flagged, so that a test can tell one end report from two.
    void operator()(FormatedText text, bool failed)
    {
        std::lock_guard lock(mutex);
        endText = std::move(text);
        endFailed = failed;
        ++ends;
    }
    // The callback holds a plain pointer to this watch, which therefore has to outlive the update.
    RemoteProUploader::FinishCallback callback()
    {
        return [this](FormatedText text, bool failed) { (*this)(std::move(text), failed); };
    }
    // Samples progress and texts until the update ends.
    bool waitEnd(RemoteProUploader& pro, std::chrono::milliseconds limit = 60s)
    {
        // The two sets are filled on the polling thread alone and need no lock here. The lock
        // covers `ends`, which the callback writes.
        return waitFor([&] {
            progress.insert(pro.progress);
            texts.insert(pro.getUpdateStatusText());
            std::lock_guard lock(mutex);
            return ends > 0;
        }, limit);
    }
    // A progress value lasts from one answer to the next, which a test polling on a loaded
    // machine could miss: it is also read as each command starting with one of `heads` reaches
    // the remote. The watch runs on the simulator's thread: it holds copies.
    void recordProgressAt(RemoteSim& sim, std::shared_ptr<RemoteProUploader> pro, std::vector<std::string> heads)
    {
        // The lambda owns shares of the store and of the uploader instead of pointing at this
        // watch, so a late call finds both still alive.
        sim.watchCommands([seen = recorded, pro = std::move(pro),
                           heads = std::move(heads)](const std::string& command) {
            const auto startsWith = [&](const std::string& head) { return command.rfind(head, 0) == 0; };
            // Commands with other beginnings are passed over, so progress is read just at the
            // moments the test named.
            if (std::none_of(heads.begin(), heads.end(), startsWith))
                return;
            std::lock_guard lock(seen->mutex);
            seen->progress.insert(pro->progress);
        });
    }
    // What was recorded joins `progress`.
    void stopRecording(RemoteSim& sim)
    {
        // The watch is taken off before the merge, so that later commands no longer add to the
        // store.
        sim.watchCommands({});
        std::lock_guard lock(recorded->mutex);
        progress.insert(recorded->progress.begin(), recorded->progress.end());
    }
    std::mutex mutex;
    int ends = 0;
    FormatedText endText;
    bool endFailed = false;
    std::set<int> progress;
    std::set<std::string> texts;

private:
    // Has a mutex of its own, because the simulator's thread writes here while the test polls the
    // outer members.
    struct Recorded {
        std::mutex mutex;
        std::set<int> progress;
    };
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
};

class ProFirmware : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_unique<RemoteSim>();
        sim->useFixedLink();
        sim->setState({});
        // The address after "DA:" comes back in the reset command that the boot loader test
        // expects, "rst2boot 5e21".
        sim->setMasterLine("GRP>R:m;DA:5e21;LA:1;FL:IG---+");
        appDataDir = data.appData();
        serial = AbstractSerial::makePort(sim->path());
        remote = std::make_shared<RemoteDevice>(serial, std::make_shared<FirmwareConfig>(), RemoteType::Pro);
        remote->initialize();
        // "pslist" marks the end of the start-up commands. Without this wait and the settling,
        // late ones could land in the list a test compares.
        ASSERT_TRUE(waitFor([&] { return sim->countCommands("pslist") > 0; }, 20s));
        ASSERT_TRUE(settle());
        pro = remote->proUploader;
        sim->clearCommands();
    }
    void TearDown() override
    {
        // There may be no remote, either because SetUp stopped early or because a test has dropped
        // it.
        if (remote)
            remote->stop();
        // A test's clock can read a local variable of that test, so it must not stay installed.
        setAppClock({});
    }
    // The remote counts as quiet when it is idle and no command arrived during the last 250 ms.
    // Idle alone could be the gap between an answer and the command that follows it. After 100
    // rounds, about 25 seconds, it gives up.
    bool settle()
    {
        for (int i = 0; i < 100; ++i) {
            const size_t seen = sim->commands().size();
            std::this_thread::sleep_for(250ms);
            if (remote->isIdle() && sim->commands().size() == seen)
                return true;
        }
        return false;
    }
    // Commands with the Base64 of image blocks cut off.
    std::vector<std::string> heads()
    {
        std::vector<std::string> out;
        // Keeps one digit of the block index, so "pfwr img.fwu,2,3,..." becomes "pfwr img.fwu,2".
        // With more than ten blocks, different commands would look alike.
        for (const auto& command : sim->commands())
            out.push_back(command.rfind("pfwr ", 0) == 0 ? command.substr(0, command.find(',', 5) + 2) : command);
        return out;
    }
    // Starts the update of a `blocks`-block image and waits for the remote to announce its restart.
    void applyImage(UpdateWatch& watch, size_t bytes = 672 * 2 + 5)
    {
        const fs::path image = writeFile(data.appData(), "img.fwu", bytesOf(bytes));
        sim->peer().setLineRate(115200);
        // Each block command shows the progress reached by the blocks before it, and "pufw " shows
        // the value after the last block.
        watch.recordProgressAt(*sim, pro, {"pfwr ", "pufw "});
        pro->updateFirmwareFromFile(watch.callback(), image);
        const bool restarting = waitFor([&] {
            watch.progress.insert(pro->progress);
            return pro->getUpdateStatusText() == "Resetting device...";
        }, 60s);
        // Done before the assertion, so the watch also comes off when the restart was not
        // announced in time.
        watch.stopRecording(*sim);
        ASSERT_TRUE(restarting);
    }

    // Members are destroyed from the bottom up: the uploader, remote and port go before the
    // simulator they talk to, and the data folder goes last.
    test::TempDataDir data;
    std::unique_ptr<RemoteSim> sim;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<RemoteProUploader> pro;
};

TEST(ProFirmwareTexts, endReportsAndPageText)
{
    FormatedText failed = RemoteProUploader::makeFailedMessage("Error write file", "command: \"pfwr\"");
    // An end report has three runs: the message with its status, a spacer that is just a line
    // height, and the detail.
    ASSERT_EQ(failed.runs.size(), 3u);
    EXPECT_EQ(failed.runs[0].text, "Error write file\n Status: FAILED.");
    EXPECT_EQ(failed.runs[0].align, 2);
    EXPECT_EQ(failed.runs[1].lineHeight, 85.0f);
    EXPECT_EQ(failed.runs[2].text, "command: \"pfwr\"");
    ASSERT_EQ(failed.pictures.size(), 1u);
    EXPECT_EQ(failed.pictures[0], (FormatedText::Picture{3, 2, {0.0f, 167.0f}, {51.0f, 50.0f}}));

    FormatedText success = UpdateFwManager::buildSuccessText(finished, ready);
    EXPECT_EQ(success.runs[0].text, finished + "\n Status: SUCCESS.");
    EXPECT_EQ(success.runs[2].text, ready);
    EXPECT_EQ(success.pictures[0].id, 2);
    // Once both texts and the picture's id are swapped, the failed report must equal the
    // successful one, which proves that the rest of the layout is the same.
    failed.runs[0].text = success.runs[0].text;
    failed.runs[2].text = success.runs[2].text;
    failed.pictures[0].id = 2;
    EXPECT_EQ(failed, success);

    const FormatedText withFile = UpdateFwManager::makeUpdateFileText("Updating ZPOI chip...", "z.bin");
    ASSERT_EQ(withFile.runs.size(), 3u);
    EXPECT_EQ(withFile.runs[1].lineHeight, 210.0f);
    EXPECT_EQ(withFile.runs[2].text, "Update file:\n\"z.bin\"");
    // Without a file name, the spacer and the file run are left out and just the title remains.
    EXPECT_EQ(UpdateFwManager::makeUpdateFileText("T", "").runs.size(), 1u);
}

TEST(ProFirmwareTexts, applyLinesAndCheckAnswers)
{
    // Writing the image fills the last tenth of the progress: 90 + 10 * W / T, rounded down. T
    // 1349 and W 337 give 90 + 2 = 92. A written count below 0 or above the total yields no value,
    // and neither does a line with another prefix.
    const std::vector<std::pair<std::string, std::optional<int>>> lines = {
        {"UFW>T:1349;W:337\r\n", 92},
        {"UFW>T:100;W:100", 100},
        {"UFW>T:100;W:0", 90},
        // No usable total: no progress rather than a division by zero.
        {"UFW>T:0;W:5", std::nullopt},
        {"UFW>T:-4;W:2", std::nullopt},
        {"UFW>W:2", std::nullopt},
        {"UFW>T:10;W:11", std::nullopt},
        {"UFW>T:10;W:-1", std::nullopt},
        {"INF>T:10;W:5", std::nullopt},
    };
    for (const auto& [line, percent] : lines)
        EXPECT_EQ(imageApplyProgress(line), percent) << line;
    // The echoed command and the shorter line "AB" are passed over. An answer with nothing but the
    // closing line has no code.
    EXPECT_EQ(bootCheckCode("=s\r\nAB\r\n6A80\r\nCMD>OK\r\n"), "6A80");
    EXPECT_EQ(bootCheckCode("CMD>OK\r\n"), "");
}

TEST_F(ProFirmware, nordicFileRunsTheBootLoader)
{
    const fs::path file = writeFile(data.appData(), "nordic.lhex", nordicText(3));
    UpdateWatch watch;
    // Before the update, the remote must not claim a port, not even its own.
    EXPECT_FALSE(remote->isReconnectPort(sim->path()));
    sim->peer().setLineRate(115200);
    watch.recordProgressAt(*sim, pro, {":", "=t"});
    pro->updateFirmwareFromFile(watch.callback(), file);
    // The lock is already held when the call returns, so no other command can slip in before the
    // update's first one.
    EXPECT_TRUE(remote->cmdQueue->locked);
    FormatedText page = pro->getUpdateText();
    ASSERT_EQ(page.runs.size(), 3u);
    EXPECT_EQ(page.runs[0].text, "Updating RQ zuvevu Ziv...");
    EXPECT_EQ(page.runs[2].text, "Switching to boot mode...");
    ASSERT_TRUE(watch.waitEnd(*pro));
    watch.stopRecording(*sim);
    ASSERT_TRUE(settle());

    const std::vector<std::string> lines = utils::split(nordicText(3), "\r\n");
    // The order matters: lock, reset to the boot loader, "=s" to open it, the file's lines, "=t",
    // "=s" again as the closing check, "=r" to leave the boot loader, and the unlock last.
    std::vector<std::string> expected = {"plck f", "rst2boot 5e21", "=s"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    expected.insert(expected.end(), {"=t", "=s", "=r", "pulck"});
    EXPECT_EQ(sim->commands(), expected);
    EXPECT_EQ(sim->bootLines(), lines);
    EXPECT_FALSE(sim->inBootLoader());
    EXPECT_FALSE(watch.endFailed);
    EXPECT_EQ(watch.endText, utils::buildSuccessText(finished, ready));
    // Two of three lines answered give 66. The value 100 must not appear, although the command
    // after the last line is watched too.
    EXPECT_TRUE(watch.progress.count(66)) << watch.progress.size();
    EXPECT_FALSE(watch.progress.count(100));
    EXPECT_TRUE(watch.texts.count("Update file:\n\"nordic.lhex\""));
    // -1 means that no update is running.
    EXPECT_EQ(pro->progress, -1);
    EXPECT_FALSE(remote->cmdQueue->locked);
    EXPECT_FALSE(pro->isUpdating());
}

TEST_F(ProFirmware, closingCheckAndRefusedOpens)
{
    const fs::path file = writeFile(data.appData(), "nordic.lhex", nordicText(2));
    // Two refusals are outlived; a failed check takes the chip out of its boot loader first.
    sim->refuseBootOpens(2);
    sim->setBootCheck("6A80");
    UpdateWatch watch;
    pro->updateFirmwareFromFile(watch.callback(), file);
    ASSERT_TRUE(watch.waitEnd(*pro));
    ASSERT_TRUE(settle());
    const auto sent = sim->commands();
    // Two refused opens, one that succeeds and the closing check make four.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "=s"), 4);
    ASSERT_GE(sent.size(), 3u);
    // The failed check is still followed by "=r" and the unlock, so the chip is not left in its
    // boot loader.
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()), (std::vector<std::string>{"=s", "=r", "pulck"}));
    EXPECT_TRUE(watch.endFailed);
    EXPECT_EQ(watch.endText,
              RemoteProUploader::makeFailedMessage("Error verifying data, command: \"=s\"", "code: \"6A80\""));
    EXPECT_FALSE(remote->cmdQueue->locked);

    // A boot loader that never opens is given up on.
    sim->clearCommands();
    // Far more refusals than the uploader retries, so the limit ends the attempt and not the
    // simulator.
    sim->refuseBootOpens(1000);
    UpdateWatch stubborn;
    pro->updateFirmwareFromFile(stubborn.callback(), file);
    ASSERT_TRUE(stubborn.waitEnd(*pro));
    // The first attempt comes on top of the retries.
    EXPECT_EQ(sim->countCommands("=s"), RemoteProUploader::maxOpenRetries + 1);
    EXPECT_TRUE(stubborn.endFailed);
    EXPECT_EQ(stubborn.endText, RemoteProUploader::makeFailedMessage("Error verifying data", "command: \"=s\""));
    EXPECT_FALSE(remote->cmdQueue->locked);
}

TEST_F(ProFirmware, unusableFilesSendNothing)
{
    const fs::path dir = data.appData() / "picked";
    struct Case {
        std::string name;
        std::string content;
    };
    // The extension is matched with its case, so "upper.LHEX" is refused although its lines are
    // good. The last three files have the right extension but a line without a colon, a control
    // character or non-ASCII bytes. The literal in "control.lhex" is split because "\x01" would
    // otherwise take in the two zeros as further hex digits.
    const std::vector<Case> cases = {
        {"upper.LHEX", nordicText(2)},
        {"other.bin", nordicText(2)},
        {"noextension", nordicText(2)},
        {"empty.lhex", ""},
        {"empty.fwu", ""},
        {"nocolon.lhex", ":1000\r\nGARBAGE\r\n"},
        {"control.lhex", ":1000\r\n:10\x01" "00\r\n"},
        {"binary.lhex", ":10\xc3\xa4\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateWatch watch;
        pro->updateFirmwareFromFile(watch.callback(), writeFile(dir, c.name, c.content));
        // Read without waiting: a refused file reports its end before the call returns.
        EXPECT_EQ(watch.ends, 1);
        EXPECT_TRUE(watch.endFailed);
        EXPECT_EQ(watch.endText, RemoteProUploader::makeFailedMessage("Error, firmware file", ""));
        EXPECT_FALSE(remote->cmdQueue->locked);
        EXPECT_EQ(pro->progress, -1);
    }
    // The library has no Nordic firmware.
    UpdateWatch library;
    pro->updateFirmware(library.callback());
    EXPECT_EQ(library.endText, RemoteProUploader::makeFailedMessage("Error, firmware file is empty", ""));
    // Another procedure holds the remote: refused, and its lock stays.
    remote->cmdQueue->lock();
    UpdateWatch held;
    pro->updateFirmwareFromFile(held.callback(), writeFile(dir, "good.lhex", nordicText(2)));
    EXPECT_EQ(held.endText, RemoteProUploader::makeFailedMessage("Error, the remote is busy", ""));
    // The refused update did not take this lock, so it must not release it either.
    EXPECT_TRUE(remote->cmdQueue->locked);
    EXPECT_FALSE(pro->isUpdating());
    remote->cmdQueue->unlock();
    // Commands go out later than the calls above, so an empty list proves something only after the
    // remote has become quiet.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(sim->commands().empty());
    EXPECT_FALSE(remote->cmdQueue->locked);
}

TEST_F(ProFirmware, imageRestartAndReconnect)
{
    UpdateWatch watch;
    applyImage(watch);
    // 672 * 2 + 5 bytes make three blocks, the last with 5 bytes. The apply command follows
    // directly, with no unlock before the restart.
    EXPECT_EQ(heads(), (std::vector<std::string>{"mecho 0", "plck f", "pfwr img.fwu,0", "pfwr img.fwu,1",
                                                 "pfwr img.fwu,2", "pufw img.fwu"}));
    EXPECT_EQ(sim->files().at("img.fwu").data, bytesOf(672 * 2 + 5));
    // The upload fills the first 90 percent, so each of the three blocks adds 30.
    for (int percent : {30, 60, 90})
        EXPECT_TRUE(watch.progress.count(percent)) << percent;
    // The image's "UFW" lines: a quarter, half and three quarters written.
    EXPECT_EQ(pro->progress, 97);
    const std::string name = sim->path();

    EXPECT_TRUE(remote->isWaitingForPort());
    EXPECT_FALSE(serial->isOpen());
    EXPECT_TRUE(remote->isWaitingForPort());
    // Another port's name is turned away, and the remote goes on waiting for its own.
    EXPECT_FALSE(remote->isReconnectPort(name + "x"));
    // The port can be reopened once the simulator has restarted. Commands from before that are
    // cleared, so the list below starts with the reconnect.
    ASSERT_TRUE(waitFor([&] { return sim->restarts() == 1; }, 20s));
    sim->clearCommands();
    // Accepting the port reopens the same serial object and moves progress to 100 before the
    // closing commands have run.
    EXPECT_TRUE(remote->isReconnectPort(name));
    EXPECT_TRUE(serial->isOpen());
    EXPECT_EQ(serial->getPortName(), name);
    EXPECT_EQ(pro->progress, 100);
    ASSERT_TRUE(watch.waitEnd(*pro));
    ASSERT_TRUE(settle());
    // The file list is read before the erase, because the image is removed just when the remote
    // still has it.
    EXPECT_EQ(sim->commands(), (std::vector<std::string>{"pinfo", "pvfw", "pflist", "pfrem img.fwu"}));
    EXPECT_FALSE(watch.endFailed);
    EXPECT_EQ(watch.endText, utils::buildSuccessText(finished, ready));
    EXPECT_EQ(sim->files().count("img.fwu"), 0u);
    EXPECT_EQ(pro->progress, -1);
    EXPECT_FALSE(remote->cmdQueue->locked);
    EXPECT_FALSE(remote->isWaitingForPort());
    // With the update over, the port is no longer claimed, even under the right name.
    EXPECT_FALSE(remote->isReconnectPort(name));
}

TEST_F(ProFirmware, imageAlreadyGoneEndsWithoutErase)
{
    // The simulated remote deletes the image itself. The list then lacks it, so "pfrem" is left
    // out and the update still counts as a success.
    sim->setApplyRemovesImage(true);
    UpdateWatch watch;
    applyImage(watch, 10);
    EXPECT_TRUE(remote->isWaitingForPort());
    ASSERT_TRUE(waitFor([&] { return sim->restarts() == 1; }, 20s));
    sim->clearCommands();
    EXPECT_TRUE(remote->isReconnectPort(sim->path()));
    ASSERT_TRUE(watch.waitEnd(*pro));
    ASSERT_TRUE(settle());
    EXPECT_EQ(sim->commands(), (std::vector<std::string>{"pinfo", "pvfw", "pflist"}));
    EXPECT_FALSE(watch.endFailed);
}

TEST_F(ProFirmware, portThatNeverComesBackTimesOut)
{
    // The clock stands still at 1000 until the test moves it, so the time the upload takes does
    // not count towards the wait.
    std::atomic<double> now{1000.0};
    setAppClock([&] { return now.load(); });
    UpdateWatch watch;
    applyImage(watch, 10);
    EXPECT_TRUE(remote->isWaitingForPort());
    // After 49 seconds the remote still waits; at 50.5 it has given up. The limit lies between the
    // two.
    now = now + 49.0;
    EXPECT_TRUE(remote->isWaitingForPort());
    now = now + 1.5;
    // This call does more than ask: it notices that the time is up and ends the update, so the
    // report can be read on the next line.
    EXPECT_FALSE(remote->isWaitingForPort());
    EXPECT_EQ(watch.ends, 1);
    EXPECT_TRUE(watch.endFailed);
    EXPECT_EQ(watch.endText, RemoteProUploader::makeFailedMessage("Error, connection lost", ""));
    EXPECT_FALSE(remote->cmdQueue->locked);
    EXPECT_FALSE(remote->isWaitingForPort());
    // The port coming back late is a new device's.
    ASSERT_TRUE(waitFor([&] { return sim->restarts() == 1; }, 20s));
    EXPECT_FALSE(remote->isReconnectPort(sim->path()));
    setAppClock({});
}

TEST_F(ProFirmware, faultsEndFailedAndUnlocked)
{
    enum class Fault { Drop, Corrupt, Stall, Vanish };
    enum class Stage { Lines, Blocks };
    for (const Stage stage : {Stage::Lines, Stage::Blocks}) {
        for (const Fault fault : {Fault::Drop, Fault::Corrupt, Fault::Stall, Fault::Vanish}) {
            SCOPED_TRACE(std::to_string(int(stage)) + "/" + std::to_string(int(fault)));
            // The old remote is stopped and dropped first, because SetUp replaces the simulator
            // before it makes a new remote.
            TearDown();
            remote.reset();
            SetUp();
            UpdateWatch watch;
            if (stage == Stage::Lines) {
                // 400 lines, or 60 blocks in the other stage, are enough to leave the transfer
                // under way when the fault strikes. Waiting for the first few to arrive makes sure
                // that it has begun.
                pro->updateFirmwareFromFile(watch.callback(), writeFile(data.appData(), "n.lhex", nordicText(400)));
                ASSERT_TRUE(waitFor([&] { return sim->bootLines().size() >= 3; }, 60s));
            } else {
                pro->updateFirmwareFromFile(watch.callback(), writeFile(data.appData(), "i.fwu", bytesOf(672 * 60)));
                ASSERT_TRUE(waitFor([&] {
                    // Works on a local map and looks for the name first, since the index operator
                    // would add a missing entry.
                    auto files = sim->files();
                    return files.count("i.fwu") && std::count(files["i.fwu"].blocks.begin(),
                                                               files["i.fwu"].blocks.end(), true) >= 2;
                }, 60s));
            }
            auto& peer = sim->peer();
            switch (fault) {
            case Fault::Drop: peer.dropReplies(1); break;
            case Fault::Corrupt: peer.corruptReplies(1); break;
            case Fault::Stall: peer.stall(true); break;
            case Fault::Vanish: peer.vanish(); break;
            }
            ASSERT_TRUE(watch.waitEnd(*pro, 60s));
            EXPECT_TRUE(watch.endFailed);
            // One fault must give one report, even if several commands were still outstanding.
            EXPECT_EQ(watch.ends, 1);
            EXPECT_FALSE(remote->cmdQueue->locked);
            EXPECT_EQ(pro->progress, -1);
            if (fault == Fault::Stall)
                peer.stall(false);
        }
    }
}

TEST(ProFirmwareDiscovery, restartedRemoteIsHandedItsPortBack)
{
    test::PortSandbox ports;
    test::FakeDeviceMakers fakes;
    appDataDir = ports.data().appData();
    RemoteSim sim;
    sim.useFixedLink();
    sim.setState({});
    sim.plugInPro();
    DeviceList::Options options;
    options.makers = fakes.makers();
    // The other makers are fakes, but the remote's is the built-in one, so real remote code talks
    // to the simulator.
    options.makers.remote = DeviceMakers::builtIn().remote;
    // Without polling, the list changes just when the test calls checkDevices.
    options.startPolling = false;
    DeviceList list(std::move(options));
    list.checkDevices();
    ASSERT_EQ(list.getRemoteDevices().size(), 1u);
    const auto remote = list.getRemoteDevices().front();
    ASSERT_TRUE(waitFor([&] { return remote->isInitialized() && sim.countCommands("pslist") > 0; }, 30s));
    ASSERT_EQ(remote->getRemoteKind(), RemoteType::Pro);

    UpdateWatch watch;
    // 700 bytes make two blocks, 672 and 28.
    const fs::path image = writeFile(ports.data().appData(), "d.fwu", bytesOf(700));
    remote->proUploader->updateFirmwareFromFile(watch.callback(), image);
    ASSERT_TRUE(waitFor([&] { return remote->proUploader->getUpdateStatusText() == "Resetting device..."; }, 60s));
    // Passes while the remote is gone keep it; the pass that lists its port again hands it back.
    bool handedBack = false;
    ASSERT_TRUE(waitFor([&] {
        list.checkDevices();
        // The spelling is that of the log line and has to stay the same as there. Once found, the
        // result is kept for the passes that follow.
        handedBack = handedBack || list.getSerialLog().find("reconected as zuvevu ziv") != std::string::npos;
        return handedBack;
    }, 30s));
    EXPECT_NE(list.getSerialLog().find("\t device: " + sim.path() + " "), std::string::npos);
    ASSERT_TRUE(watch.waitEnd(*remote->proUploader));
    EXPECT_FALSE(watch.endFailed);
    list.checkDevices();
    ASSERT_EQ(list.getRemoteDevices().size(), 1u);
    // It must be the same object, not a new device on the same port: the running update and its
    // callback belong to it.
    EXPECT_EQ(list.getRemoteDevices().front(), remote);
    EXPECT_EQ(remote->getSerial()->getPortName(), sim.path());
}

} // namespace
} // namespace ks
