// The firmware update manager stepped frame by frame over simulated devices: the status machine,
// the update of a pixel prop from the library and from a chosen file, the ends of an update, the
// progress and the page's change flag, and the service dialog's update icons.
#include "UpdateFwRig.h"

#include "comm/DeviceHandle.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "firmware/ZpoiForUpdate.h"
#include "sim/Rq2Sim.h"
#include "support/LogCapture.h"

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ks::test {
namespace {

using namespace std::chrono_literals;
using M = UpdateFwManager;

class UpdateFwManagerTest : public UpdateFwRig {};

const std::string successHead = "The update of the firmware has been finished!\n Status: SUCCESS.";

} // namespace

TEST_F(UpdateFwManagerTest, aKindSelectionWaitsForItsDeviceAFrameAndDoneGoesBackToItsMenu)
{
    addZpoi();
    discover();
    // Selecting sets 4 even with the device there; the next frame finds it.
    manager->selectZpoiMenu();
    EXPECT_EQ(status(), M::ZpoiMenu);
    manager->selectZpoiChip();
    EXPECT_EQ(selection(), fwkind::zpoi);
    EXPECT_EQ(status(), M::HardwareInteraction);
    frame();
    EXPECT_EQ(status(), M::FileSelection);
    // The device goes: waiting for it again.
    fw::serial::testing::removePort(zpois[0]->path());
    framesUntil([&] { return devices->getZpoiDevices().empty(); });
    EXPECT_EQ(status(), M::HardwareInteraction);

    struct Case {
        int kind;
        int menu;
    };
    const Case cases[] = {{fwkind::remote, M::RemoteMenu},  {fwkind::remotePro, M::RemoteMenu},
                          {fwkind::rq1, M::RqMenu},         {fwkind::rq1nRF52, M::RqMenu},
                          {fwkind::rq2, M::RqMenu},         {fwkind::zpoi, M::ZpoiMenu},
                          {fwkind::rqZpoi5, M::ZpoiMenu},   {fwkind::none, M::Start},
                          {12, M::Start}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        manager->selection = c.kind;
        manager->status = M::FinishedOk;
        manager->done();
        EXPECT_EQ(status(), c.menu);
        EXPECT_EQ(selection(), -1);
    }
}

TEST_F(UpdateFwManagerTest, closingTheDialogResetsOnlyAnIdleOrFinishedWizard)
{
    struct Case {
        int status;
        int kind;
        int statusAfter;
        int kindAfter;
    };
    const Case cases[] = {
        {M::FinishedOk, fwkind::zpoi, M::Start, -1},
        {M::RqMenu, -1, M::Start, -1},
        // A radio prop's run goes on: the abort does nothing while it updates.
        {M::Updating, fwkind::rq1, M::Updating, fwkind::rq1},
        {M::Updating, fwkind::remote, M::Updating, fwkind::remote},
        // Waiting for a radio prop without a remote: the wizard starts again.
        {M::HardwareInteraction, fwkind::rq2, M::Start, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        manager->status = c.status;
        manager->selection = c.kind;
        manager->onDialogClosed();
        EXPECT_EQ(status(), c.statusAfter);
        EXPECT_EQ(selection(), c.kindAfter);
    }
}

TEST_F(UpdateFwManagerTest, theRestartPageComesOnlyAfterMoreThanSixSeconds)
{
    manager->selection = fwkind::rqZpoi;
    appClock.set(20.0);
    manager->afterBootloader();
    EXPECT_EQ(status(), M::BootloaderUploaded);
    EXPECT_EQ(runsOf(manager->getFinishText()),
              "The upload of the new bootloader has been finished!\n Status: SUCCESS.| |"
              "Please wait, the device is being prepared.\nConnecting in progress...|");
    appClock.set(26.0);
    frame();
    EXPECT_EQ(status(), M::BootloaderUploaded);
    appClock.set(26.001);
    frame();
    EXPECT_EQ(status(), M::RestartDevice);
    const auto page = manager->getFinishText();
    ASSERT_EQ(page.pictures.size(), 1u);
    EXPECT_EQ(page.pictures[0].id, 10) << "the pixel prop's picture";
    // The restart page stays until the prop is seen again.
    appClock.set(60.0);
    frame();
    EXPECT_EQ(status(), M::RestartDevice);
}

TEST_F(UpdateFwManagerTest, thePageReportsAChangeFirstAndThenOnlyWhenTheProgressMoves)
{
    addZpoi();
    discover();
    const auto zpoi = zpoiOn(*zpois[0]);
    ASSERT_TRUE(zpoi);
    EXPECT_TRUE(manager->updateInstructionText());
    EXPECT_FALSE(manager->updateInstructionText());
    EXPECT_EQ(runsOf(manager->instructionText), "Firmware Update| |Select device|");
    // A new status alone is not a change.
    manager->selectRqMenu();
    EXPECT_FALSE(manager->updateInstructionText());
    EXPECT_EQ(runsOf(manager->instructionText), "RQ device firmware update| |Select RQ device|");

    // The progress counts only while an update runs (7) or the second chip is sent (12).
    zpoi->fwProgress = 5;
    manager->selection = fwkind::zpoi;
    for (int s : {M::HardwareInteraction, M::FileSelection, M::FinishedOk, M::OtaUpdate}) {
        manager->status = s;
        EXPECT_EQ(manager->getProgress(), -1) << s;
    }
    manager->status = M::Updating;
    EXPECT_EQ(manager->getProgress(), 5);
    EXPECT_TRUE(manager->updateInstructionText());
    EXPECT_FALSE(manager->updateInstructionText());
    zpoi->fwProgress = 6;
    EXPECT_TRUE(manager->updateInstructionText());
    // Without the kind's device, or without a kind, there is none.
    manager->selection = fwkind::remote;
    EXPECT_EQ(manager->getProgress(), -1);
    manager->selection = -1;
    EXPECT_EQ(manager->getProgress(), -1);
    zpoi->fwProgress = -1;
}

TEST_F(UpdateFwManagerTest, aPixelPropIsUpdatedFromTheLibraryFrameByFrame)
{
    auto& sim = addZpoi();
    discover();
    putInLibrary("zav-poi4-9.99.hex", firmwareImage(5));
    LogCapture log;
    manager->selectZpoiChip();
    frame();
    ASSERT_EQ(status(), M::FileSelection);
    // A manual update waits for the user's button.
    frame();
    EXPECT_EQ(status(), M::FileSelection);
    manager->updateFirmware();
    EXPECT_EQ(status(), M::Updating);
    ASSERT_TRUE(framesUntil([&] { return status() != M::Updating; }));
    EXPECT_EQ(status(), M::FinishedOk) << runsOf(manager->getFinishText());
    EXPECT_EQ(manager->getFinishText().runs.at(0).text, successHead);
    EXPECT_EQ(sim.bootLines().size(), 5u);
    // The list takes the end on the reporting thread just after the status.
    EXPECT_TRUE(waitFor([&] { return log.contains("The process ended outside the update list"); }));
    manager->done();
    EXPECT_EQ(status(), M::ZpoiMenu);
}

TEST_F(UpdateFwManagerTest, reportsThatArriveAfterTheManagerWentReachNothing)
{
    // The copies of the callbacks the devices keep, as a procedure takes them when it starts.
    const auto finish = manager->callbackFinishUpdate;
    const auto finishOta = manager->callbackFinishOtaUpdate;
    const auto afterBootloader = manager->callbackAfterBootloader;
    const auto check = list().checkTargetDevicesCllbck;
    // A pixel prop's update under way when the application quits: its report comes after.
    addZpoi();
    discover();
    putInLibrary("zav-poi4-9.99.hex", firmwareText(5));
    manager->selectZpoiChip();
    frame();
    manager->updateFirmware();
    ASSERT_EQ(status(), M::Updating);
    const auto zpoi = devices->getZpoiDevices().at(0);
    manager.reset();
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        devices->updateDevices();
        return !zpoi->isUpdatingFw();
    }, 60s));
    finish(FormatedText(), false);
    finishOta(FormatedText(), true);
    afterBootloader();
    int kind = fwkind::rq1;
    EXPECT_EQ(check(utils::HexUint("12AB"), kind), SlaveUidOperation::UseThis);
    EXPECT_EQ(kind, fwkind::rq1);
}

TEST_F(UpdateFwManagerTest, aChosenFileMustSuitTheKindAndBeReadWhole)
{
    LogCapture log;
    const auto remoteFile = writeFile("myREMOTEfw.qhex", ":00\r\n");
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool accepted;
        bool logged;
    };
    const Case cases[] = {
        {"upper-case marker", remoteFile, true, true},
        {"lower-case name", writeFile("remote.qhex", ":00\r\n"), false, true},
        {"the remote-app- form", writeFile("x-remote-app-2.qhex", ":00\r\n"), true, true},
        {"cancelled", {}, false, false},
        {"no extension", writeFile("REMOTEfw", ":00\r\n"), false, false},
        {"missing", remoteFile.parent_path() / "REMOTE-gone.qhex", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->selection = fwkind::remote;
        manager->status = M::FileSelection;
        answerDialog(c.path);
        const int before = log.count("Selected firmware: ");
        manager->selectFile();
        // Accepted without a remote connected: nothing more happens.
        EXPECT_EQ(status(), c.accepted ? M::FileSelection : M::WrongFile);
        EXPECT_EQ(log.count("Selected firmware: ") - before, c.logged ? 1 : 0);
        if (!c.accepted) {
            manager->updateInstructionText();
            EXPECT_EQ(runsOf(manager->instructionText),
                      "RQ remote firmware update| |Error, incorrect file selected.|");
        }
    }
    EXPECT_TRUE(log.contains("Selected firmware: myREMOTEfw.qhex"));

    // The dialog's filter follows the kind.
    const std::pair<int, std::string> filters[] = {{fwkind::remote, "*.qhex"},
                                                    {fwkind::remotePro, "*.qhex *.fwu"},
                                                    {fwkind::zpoi, "*.hex"},
                                                    {fwkind::rq1Cube, "*.qbc"},
                                                    {fwkind::rqZpoi5, "*.qbc"},
                                                    {fwkind::none, "*.xyz"}};
    for (const auto& [kind, filter] : filters) {
        manager->selection = kind;
        answerDialog({});
        dialogArgs.clear();
        manager->selectFile();
        ASSERT_EQ(dialogArgs.size(), 1u);
        EXPECT_NE(std::find(dialogArgs[0].begin(), dialogArgs[0].end(), "--file-filter=" + filter),
                  dialogArgs[0].end())
            << kind;
    }
}

// The wizard's "Select file..." for a pixel prop: its content is checked against the prop, read
// and looked at on a worker while the frames go on; a file that does not fit is refused once with
// why (one too large to be firmware at once, before it is read), and one that fits is written only
// once the question naming the file and the prop is answered.
TEST_F(UpdateFwManagerTest, aPixelPropsChosenFileIsCheckedAndWrittenOnlyOnceTheQuestionIsAnswered)
{
    auto& sim = addZpoi();
    discover();
    manager->selectZpoiChip();
    frame();
    ASSERT_EQ(status(), M::FileSelection);
    const auto device = zpoiOn(sim);
    ASSERT_TRUE(device);

    // A folder with a firmware file's name cannot be read whole.
    const auto folder = writeFile("x", "").parent_path() / "zav-poi4-folder.hex";
    std::filesystem::create_directories(folder);
    const auto lines = test::firmwareLines(4);
    const auto image = [&](const std::string& identity) {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        return text + test::hexRecord(0x40, 0, test::hexOf(identity)) + "\r\n" + test::hexEndRecord + "\r\n";
    };
    // A gigabyte that takes no room: a sparse file.
    const auto huge = writeFile("zav-poi4-huge.hex", "");
    std::filesystem::resize_file(huge, 1024ull * 1024 * 1024);
    struct Refused {
        const char* name;
        std::filesystem::path path;
        std::string reason;
        // Refused before anything is read: no frame needed.
        bool atOnce = false;
    };
    const Refused refused[] = {
        {"too large", huge,
         "The file is too large to be firmware: it holds 1024.0 MB, a firmware file for this device at most 4.0 MB.",
         true},
        {"a folder", folder, "The firmware file could not be read: it is not a regular file."},
        {"the remote's under a pixel prop's name", writeFile("zav-poi4-0.40.hex", image("KSCTRL 20200101")),
         "It is the firmware of an RQ Remote, not of a pixel prop."},
        {"another generation's", writeFile("zav-poi5-0.10.hex", image("ZPOI5A_160")),
         "It is for generation-5 pixel props; the prop is of generation 4."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        manager->status = M::FileSelection;
        answerDialog(r.path);
        dialogArgs.clear();
        manager->selectFile();
        EXPECT_NE(manager->isReadingFile(), r.atOnce);
        ASSERT_TRUE(framesUntil([&] { return !manager->isReadingFile(); }));
        EXPECT_EQ(status(), M::WrongFile);
        EXPECT_FALSE(manager->getFileQuestion());
        ASSERT_EQ(dialogArgs.size(), 1u) << "asked once";
        EXPECT_NE(std::find(dialogArgs[0].begin(), dialogArgs[0].end(),
                            "--title=Firmware file for " + device->getModelName()),
                  dialogArgs[0].end())
            << testing::PrintToString(dialogArgs[0]);
        manager->updateInstructionText();
        EXPECT_EQ(runsOf(manager->instructionText),
                  "ZPOI device firmware update| |Error, incorrect file selected.| |" + r.reason + "|");
        frame();
        EXPECT_EQ(dialogArgs.size(), 1u) << "no chooser opens by itself";
    }

    // Its own: the question names the file and the prop; no is no write, and the page stays.
    const std::string text = image("ZPOI4_72_v");
    answerDialog(writeFile("zav-poi4-custom.hex", text));
    manager->selectFile();
    // The question comes with a frame after the worker's read.
    EXPECT_TRUE(manager->isReadingFile());
    EXPECT_FALSE(manager->getFileQuestion());
    ASSERT_TRUE(framesUntil([&] { return manager->getFileQuestion().has_value(); }));
    EXPECT_EQ(status(), M::FileSelection);
    auto question = manager->getFileQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, "Write \"zav-poi4-custom.hex\" to " + device->getModelName() + " (" +
                                  std::filesystem::path(sim.path()).filename().string() +
                                  ")?\n\nThe file holds pixel prop firmware (generation 4), 74 bytes at "
                                  "0x00000000-0x00000049.");
    manager->answerFileQuestion(question->id, false);
    EXPECT_FALSE(manager->getFileQuestion());
    frame();
    EXPECT_EQ(status(), M::FileSelection);
    EXPECT_EQ(sim.countCommands("R55"), 0);

    manager->selectFile();
    ASSERT_TRUE(framesUntil([&] { return manager->getFileQuestion().has_value(); }));
    question = manager->getFileQuestion();
    ASSERT_TRUE(question);
    // An answer to a question no longer asked writes nothing.
    manager->answerFileQuestion(question->id - 1, true);
    EXPECT_EQ(status(), M::FileSelection);
    manager->answerFileQuestion(question->id, true);
    EXPECT_EQ(status(), M::Updating);
    ASSERT_TRUE(framesUntil([&] { return status() != M::Updating; }));
    EXPECT_EQ(status(), M::FinishedOk) << runsOf(manager->getFinishText());
    ASSERT_EQ(sim.bootLines().size(), 6u);
    EXPECT_EQ(sim.bootLines()[0] + "\r\n", text.substr(0, text.find('\n') + 1));
    EXPECT_NE(runsOf(device->getUpdateText()).find("zav-poi4-custom.hex"), std::string::npos);
}

// A zuvevu Ziv's chosen file is read on the worker too, never on the frames' thread: a path that
// is no regular file (a FIFO would wait for a writer forever) is refused without being opened, with
// why; a ".fwu" image larger than its chip holds is refused at once, by its own kind's limit; and one
// that fits is read while the frames go on, then its write starts.
TEST_F(UpdateFwManagerTest, aZuvevuZivsChosenFileIsReadOnTheWorkerWithinItsChipsLimit)
{
    addRemote(RemoteType::Pro);
    discover();
    ASSERT_TRUE(list().getRemoteProForUpdate());
    const auto fifo = writeFile("x", "").parent_path() / "rqremotepro_fifo.fwu";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    manager->selection = fwkind::remotePro;
    manager->status = M::FileSelection;
    answerDialog(fifo);
    // Were it opened for reading, this writer would let it go, so that the test ends either way.
    std::atomic<bool> chosen{false};
    std::atomic<bool> opened{false};
    std::thread writer([&] {
        while (!chosen) {
            if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                ::close(fd);
                opened = true;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    manager->selectFile();
    ASSERT_TRUE(framesUntil([&] { return !manager->isReadingFile(); }));
    chosen = true;
    writer.join();
    EXPECT_FALSE(opened.load());
    EXPECT_EQ(status(), M::WrongFile);
    manager->updateInstructionText();
    EXPECT_NE(runsOf(manager->instructionText).find("The firmware file could not be read: it is not a regular file."),
              std::string::npos)
        << runsOf(manager->instructionText);

    // Larger than a pixel prop's file may be is no matter: over the chip's own 1 MiB it is refused.
    const auto large = writeFile("rqremotepro_large.fwu", "");
    std::filesystem::resize_file(large, 1536ull * 1024);
    manager->status = M::FileSelection;
    answerDialog(large);
    manager->selectFile();
    EXPECT_FALSE(manager->isReadingFile());
    EXPECT_EQ(status(), M::WrongFile);
    manager->updateInstructionText();
    EXPECT_NE(runsOf(manager->instructionText)
                  .find("The file is too large to be firmware: it holds 1.5 MB, a firmware file for this device at "
                        "most 1.0 MB."),
              std::string::npos)
        << runsOf(manager->instructionText);

    manager->status = M::FileSelection;
    answerDialog(writeFile("rqremotepro_good.fwu", std::string(2000, 'x')));
    manager->selectFile();
    EXPECT_TRUE(manager->isReadingFile());
    EXPECT_EQ(status(), M::FileSelection);
    ASSERT_TRUE(framesUntil([&] { return !manager->isReadingFile(); }));
    EXPECT_EQ(status(), M::Updating);
    EXPECT_TRUE(list().getRemoteProForUpdate()->proUploader->isUpdating());
}

TEST_F(UpdateFwManagerTest, anUpdateWithoutAKindEndsAtOnceWithAnError)
{
    LogCapture log;
    recordReports();
    manager->status = M::FileSelection;
    manager->updateFirmware();
    EXPECT_EQ(status(), M::FinishedError);
    EXPECT_EQ(runsOf(manager->getFinishText()), "ERROR Firmware file|");
    // Told like any other end of a run.
    ASSERT_EQ(reportsSoFar().size(), 1u);
    EXPECT_TRUE(reportsSoFar()[0].error);
    EXPECT_EQ(reportsSoFar()[0].text, "ERROR Firmware file|");
    EXPECT_TRUE(log.contains("The process ended outside the update list"));
    manager->updateInstructionText();
    EXPECT_EQ(runsOf(manager->instructionText), "Firmware Update| |ERROR Firmware file|");
    // Retry does nothing without a kind; Cancel leaves the status.
    manager->retry();
    manager->abort();
    EXPECT_EQ(status(), M::FinishedError);
}

TEST_F(UpdateFwManagerTest, theServiceIconsMarkTheDeviceAndOpenTheFirmwareUpdate)
{
    auto& zpoiSim = addZpoi();
    sim::Rq2Sim rq2;
    rq2.plugIn();
    discover();
    ASSERT_TRUE(waitFor(
        [&] {
            devices->checkDevices();
            return !devices->getRq2Devices().empty();
        },
        60s));
    frame();
    std::shared_ptr<DeviceHandle> zpoiHandle, rq2Handle;
    for (const auto& handle : devices->getDeviceHandles()) {
        if (handle->getZpoiDevice())
            zpoiHandle = handle;
        else if (!handle->getMasterRemote() && !handle->getSlaveDevice())
            rq2Handle = handle;
    }
    ASSERT_TRUE(zpoiHandle && rq2Handle);
    LogCapture log;
    pendingActions().clear();

    // An RQ2 device has no entry: nothing is marked, the update opens all the same.
    manager->setUpdateFromServiceDialog(rq2Handle);
    EXPECT_TRUE(log.contains("Legacy update"));
    EXPECT_EQ(list().getMarkedDevice(), nullptr);
    EXPECT_TRUE(takeAction(action::OpenBatchFirmwareUpdate));

    list().setMode(UpdateList::modeRadio);
    manager->setUpdateFromServiceDialog(zpoiHandle);
    EXPECT_EQ(list().mode, UpdateList::modeUsb);
    ASSERT_TRUE(list().getMarkedDevice());
    EXPECT_EQ(list().getMarkedDevice(), list().findZpoi(zpoiSim.path()));
    EXPECT_TRUE(log.contains("Service update zpoi"));
    EXPECT_TRUE(takeAction(action::OpenBatchFirmwareUpdate));
    EXPECT_FALSE(takeAction(action::OpenBatchFirmwareUpdate));

    manager->setUpdateFromServiceDialog(nullptr);
    EXPECT_TRUE(log.contains("Device handle not found"));
    EXPECT_TRUE(takeAction(action::OpenBatchFirmwareUpdate));
}

} // namespace ks::test

namespace ks::test {

// A stage light's main chip done in a batch goes on to its second chip over the air, started
// once; the same report in the wizard ends the update.
TEST_F(UpdateFwManagerTest, aStageLightDoneInABatchGoesOnOverTheAirOnce)
{
    addRemote(RemoteType::New, {{"2c", "K407", "GVKD-2.0.0"}});
    discover();
    const auto entry = list().findSlave(utils::HexUint(0x2cu));
    ASSERT_TRUE(entry);
    const auto remote = remoteOn(*remotes[0]);
    ASSERT_TRUE(remote);

    // From the wizard: no batch target, so the update ends.
    manager->selection = fwkind::rq1Light;
    manager->status = M::Updating;
    manager->finishUpdate(FormatedText{}.addText("done"), false);
    EXPECT_EQ(status(), M::FinishedOk);

    LogCapture log;
    entry->setSelected(true);
    entry->setState(updstate::updating);
    list().startingPoint = UpdateList::StartingPoint::Batch;
    manager->selection = fwkind::rq1Light;
    // The main chip's run still holds the remote's update mode.
    remote->updater->prepareUpdateSlaveFw({}, fwkind::rq1Light, false);
    ASSERT_TRUE(waitFor([&] { return remote->updater->isUpdateModeOn(); }, std::chrono::seconds(60)));
    manager->status = M::Updating;
    manager->finishUpdate(FormatedText{}.addText("done"), false);
    EXPECT_EQ(status(), M::OtaUpdate);
    EXPECT_EQ(entry->getState(), updstate::updating) << "the entry waits for the second chip";
    for (int i = 0; i < 3; ++i)
        manager->update();
    EXPECT_EQ(log.count("Wait for ota update"), 3);
    EXPECT_EQ(log.count("Ready to ota update"), 0);
    remote->updater->endOfUpdateSlaveFw(false);
    ASSERT_TRUE(waitFor([&] { return !remote->updater->isUpdateModeOn(); }, std::chrono::seconds(60)));
    for (int i = 0; i < 5; ++i)
        manager->update();
    EXPECT_EQ(log.count("Wait for ota update"), 3);
    EXPECT_EQ(log.count("Ready to ota update"), 1);
    // Its report ends the entry (the library here holds no second-chip image: an error).
    ASSERT_TRUE(framesUntil([&] { return status() != M::OtaUpdate; }));
    EXPECT_EQ(status(), M::FinishedError) << runsOf(manager->getFinishText());
    EXPECT_EQ(entry->getState(), updstate::error);
    EXPECT_EQ(log.count("Ready to ota update"), 1);
    list().startingPoint = UpdateList::StartingPoint::Manual;
}

} // namespace ks::test
