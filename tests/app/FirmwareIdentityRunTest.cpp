// A pixel prop is known by what it is: the batch window lists a prop whose model nobody knows (one
// found in its boot loader at start, one whose reply to "v" cannot be read) as unknown, chooses no
// image for it and updates it from a file the user chooses, once its content fits and the question
// naming file and prop is answered; a prop coming back from its restart is told by its whole USB
// serial number (or, without one, its port name) and its own name, or is the updating device
// itself when its port never went away, and a prop that shares all of these with another one that
// can be it is not taken for it; a prop back in its boot loader keeps its identity and its row
// only when it is the same prop; and closing the window during an update, or with a prop left in
// its boot loader, asks first.
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/SettingsValues.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/UpdateList.h"
#include "firmware/ZpoiForUpdate.h"
#include "gui/MainMenu.h"
#include "gui/dialogs/firmware/BatchUpdateContents.h"
#include "gui/dialogs/firmware/BatchUpdateFwDialog.h"
#include "gui/dialogs/firmware/BatchUpdateLine.h"
#include "gui/dialogs/firmware/UpdateFwContent.h"
#include "gui/dialogs/firmware/UpdateFwDialog.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/FirmwareLines.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
#include "ui/ImgButton.h"
#include "ui/Menu.h"
#include "ui/SimpleText.h"
#include "ui/ToolbarMenu.h"
#include "ui/WindowSwitch.h"
#include "fw/Dialogs.h"
#include "fw/Serial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class FirmwareIdentityRunTest : public AppFixture {
protected:
    // A library offering generation-4 props firmware 0.40; its image, and a copy the user may
    // choose, end with the end record after which the prop starts its new application.
    FirmwareIdentityRunTest()
    {
        fs::create_directories(libraryDir());
        std::ofstream(libraryDir() / "firmware.cfg") << R"({"timestamp": 1, "zpoiFirmware": 0.40})";
        std::ofstream(ports.data().root() / "zav-poi4-0.40-mine.hex", std::ios::binary) << image();
    }
    ~FirmwareIdentityRunTest() override { fw::dialogs::setRunner({}); }

    fs::path libraryDir() const { return ports.data().appData() / "firmware"; }
    fs::path chosenFile() const { return ports.data().root() / "zav-poi4-0.40-mine.hex"; }
    void writeLibraryImage() { std::ofstream(libraryDir() / "zav-poi4-0.40.hex", std::ios::binary) << image(); }
    static std::vector<std::string> imageLines()
    {
        auto lines = firmwareLines(8);
        lines.push_back(hexEndRecord);
        return lines;
    }
    // The remote's own firmware, which names the remote in its data, in a file called `name`.
    fs::path remoteImageAs(const std::string& name) const
    {
        const fs::path path = ports.data().root() / name;
        std::ofstream out(path, std::ios::binary);
        for (const auto& line : firmwareLines(8))
            out << line << "\r\n";
        out << hexRecord(0x80, 0, hexOf("KSCTRL 20200101")) << "\r\n" << hexEndRecord << "\r\n";
        return path;
    }
    static std::string image()
    {
        std::string text;
        for (const auto& line : imageLines())
            text += line + "\r\n";
        return text;
    }
    // The open-file dialog answers `answer` (empty: cancelled); every question is kept.
    void answerFileDialog(const std::string& answer)
    {
        fw::dialogs::setRunner([this, answer](const std::vector<std::string>& argv) {
            asked.push_back(argv);
            return answer.empty() ? fw::dialogs::RunResult{1, ""} : fw::dialogs::RunResult{0, answer + "\n"};
        });
    }

    UpdateFwManager& manager() { return *app->getUpdateFwManager(); }
    BatchUpdateFwDialog& batch() { return *app->getGui().batchUpdateFwDialog; }
    UpdateFwDialog& wizard() { return *app->getGui().updateFwDialog; }
    // Clicks the wizard's shown button with this caption once it is there.
    void clickWizardButton(const std::string& caption)
    {
        std::shared_ptr<Button> button;
        ASSERT_TRUE(runningFramesUntil([&] {
            button = nullptr;
            for (const auto& c : wizard().content->components)
                if (auto b = std::dynamic_pointer_cast<Button>(c); b && !b->hidden && b->label.text == caption)
                    button = b;
            return button != nullptr;
        })) << caption;
        click(button->rect.getCenter());
    }
    bool batchRunning() { return manager().updateList.startingPoint == UpdateList::StartingPoint::Batch; }
    // Frames with the clock running, so that the device list's passes come; the status line's
    // texts are kept. The clock stands while a prop restarts after its firmware, and once
    // `clockRuns` is off: what comes then is found by the passes a new or gone port starts, and
    // the time limits (the prop's return, a lost boot loader's identity) must not run out while
    // a loaded machine makes frames faster than the simulators answer.
    bool runningFramesUntil(const std::function<bool()>& done)
    {
        return framesUntil([&] {
            if (clockRuns && !manager().isZpoiRestarting())
                clock.advance(1.0 / 60.0);
            if (const std::string shown = app->getGui().statusMessageBar.visibleText(); !shown.empty())
                statusTexts.insert(shown);
            return done();
        });
    }
    void startAndOpenBatch()
    {
        start();
        runToRunning();
        moveTo(app->getGui().timelineRect.getCenter());
        dontShowUpFwIntro = true;
        const auto tools = rowLabelled(app->getGui().mainMenu->bar, "Tools");
        ASSERT_TRUE(tools);
        click(tools->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return openMenuRow("Firmware Update") != nullptr; }));
        click(openMenuRow("Firmware Update")->rect.getCenter());
        ASSERT_TRUE(framesUntil([&] { return batch().isOpen(); }));
    }
    std::vector<std::shared_ptr<BatchUpdateLine>> rows()
    {
        std::vector<std::shared_ptr<BatchUpdateLine>> out;
        for (const auto& c : batch().listContent->components)
            if (auto row = std::dynamic_pointer_cast<BatchUpdateLine>(c))
                out.push_back(row);
        return out;
    }
    // The row of the entry whose port is `port`; null when none is shown.
    std::shared_ptr<BatchUpdateLine> rowOnPort(const std::string& port)
    {
        for (const auto& row : rows())
            if (row->device->getPort() == port)
                return row;
        return nullptr;
    }
    // The row now showing `entry`: the list's rows are made again as entries come and go.
    std::shared_ptr<BatchUpdateLine> rowOf(const DeviceForUpdateRef& entry)
    {
        for (const auto& row : rows())
            if (row->device == entry)
                return row;
        return nullptr;
    }
    std::string statusOf(const DeviceForUpdateRef& entry)
    {
        const auto row = rowOf(entry);
        return row ? row->statusLabel->lastText : "no row";
    }
    static std::string textOf(const FormatedText& text)
    {
        std::string out;
        for (const auto& run : text.runs)
            out += run.text + "|";
        return out;
    }
    static std::string shown(const std::shared_ptr<BatchUpdateLine>& row)
    {
        if (!row)
            return "no row";
        return row->device->getName() + " | " + row->currentLabel->displayText + " | " +
               row->availableLabel->displayText + " | " + row->statusLabel->displayText;
    }
    // Nothing holds the props' ports.
    bool portsFree() { return !manager().deviceList->isAnyPortBusy(); }
    // The row on `port` once it reads `status` with no port held (and `also` holds); null, with a
    // failure saying what the row showed, when that never came.
    std::shared_ptr<BatchUpdateLine> settledRowOnPort(const std::string& port, const std::string& status,
                                                      const std::function<bool()>& also = [] { return true; })
    {
        std::shared_ptr<BatchUpdateLine> row;
        if (runningFramesUntil([&] {
                row = rowOnPort(port);
                return row && row->statusLabel->displayText == status && portsFree() && also();
            }))
            return row;
        ADD_FAILURE() << shown(row);
        return nullptr;
    }
    std::shared_ptr<ConfirmDialog> openQuestion()
    {
        for (const auto& open : Dialog::openDialogs())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(open); confirm && confirm->isOpen())
                return confirm;
        return nullptr;
    }
    void answer(const std::shared_ptr<ConfirmDialog>& question, const std::string& label)
    {
        for (const auto& c : question->content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label) {
                click(b->rect.getCenter());
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }
    // The title the file chooser was opened with, of its `n`th opening.
    std::string chooserTitle(size_t n) const
    {
        if (n >= asked.size())
            return "not asked";
        for (const auto& arg : asked[n])
            if (arg.rfind("--title=", 0) == 0)
                return arg.substr(8);
        return "no title";
    }

    // The entry of the row that comes on `port` reading "Out of date"; null when none came.
    DeviceForUpdateRef outOfDateEntryOn(const std::string& port)
    {
        DeviceForUpdateRef entry;
        const bool came = runningFramesUntil([&] {
            const auto row = rowOnPort(port);
            entry = row ? row->device : nullptr;
            return row && row->statusLabel->displayText == "Out of date";
        });
        return came ? entry : nullptr;
    }
    // Some frames of the manager's watch with another prop listed: the update still waits for
    // `entry` to restart.
    void expectStillRestarting(const DeviceForUpdateRef& entry)
    {
        for (int i = 0; i < 30; ++i)
            frame();
        EXPECT_EQ(manager().status.load(), UpdateFwManager::Updating);
        EXPECT_EQ(statusOf(entry), ZpoiForUpdate::restartingText);
    }
    // Once the batch ended: `entry` is done at v0.40 on the port `updated` came back on (behind
    // its fixed link when `fixedLink`), and `otherEntry` is still out of date at v0.30 on `other`'s
    // port, never restarted.
    void expectOnlyTheUpdatedOneUpdated(const DeviceForUpdateRef& entry, sim::ZpoiSim& updated,
                                        const DeviceForUpdateRef& otherEntry, sim::ZpoiSim& other,
                                        bool fixedLink = false)
    {
        ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Done"; }))
            << statusOf(entry);
        ASSERT_TRUE(updated.restartedPeer());
        EXPECT_EQ(entry->getPort(), fixedLink ? updated.path() : updated.restartedPeer()->path());
        EXPECT_EQ(rowOf(entry)->currentLabel->displayText, "v0.40");
        const auto otherRow = rowOf(otherEntry);
        ASSERT_TRUE(otherRow);
        EXPECT_EQ(otherRow->statusLabel->displayText, "Out of date") << shown(otherRow);
        EXPECT_EQ(otherRow->currentLabel->displayText, "v0.30");
        EXPECT_EQ(otherEntry->getPort(), other.path());
        EXPECT_EQ(other.countCommands("R55"), 0);
        EXPECT_EQ(rows().size(), 2u);
    }

    // Once `prop`'s row is listed: the batch window's manual step, Next, "ZPOI Device" and "2. ZPOI
    // Chip"; the wizard waits for Update.
    void openTheWizardForThePixelPropChip(sim::ZpoiSim& prop)
    {
        ASSERT_TRUE(runningFramesUntil([&] { return rowOnPort(prop.path()) && portsFree(); }));
        std::shared_ptr<WindowSwitch> manual;
        for (const auto& c : batch().headerContent->components)
            if (auto s = std::dynamic_pointer_cast<WindowSwitch>(c); s && s->index == UpdateList::modeManual)
                manual = s;
        ASSERT_TRUE(manual);
        click(manual->rect.getCenter());
        click(batch().headerContent->nextButton->rect.getCenter());
        ASSERT_TRUE(runningFramesUntil([&] { return wizard().isOpen(); }));
        clickWizardButton("ZPOI Device");
        clickWizardButton("2. ZPOI Chip");
        ASSERT_TRUE(runningFramesUntil([&] { return manager().getStatus() == UpdateFwManager::FileSelection; }));
    }
    // The row of `entry` marked by a click, "Update selected" pressed, the chooser answered with
    // the fitting file and the question about it with "Write".
    void updateSelectedWithTheFile(const DeviceForUpdateRef& entry)
    {
        ASSERT_TRUE(runningFramesUntil([&] { return portsFree() && rowOf(entry); }));
        answerFileDialog(chosenFile().string());
        click(rowOf(entry)->nameLabel->rect.getCenter());
        ASSERT_TRUE(runningFramesUntil([&] { return entry->isMarked(); }));
        click(batch().footerContent->updateSelectedButton->rect.getCenter());
        writeWhenAsked();
    }
    void writeWhenAsked()
    {
        std::shared_ptr<ConfirmDialog> question;
        ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
        answer(question, "Write");
    }
    // The batch has ended with `entry` "Done" at v0.40, the image written whole, and nothing in the
    // window says the update failed.
    void expectRescued(const DeviceForUpdateRef& entry, sim::ZpoiSim& prop)
    {
        ASSERT_TRUE(runningFramesUntil([&] {
            const std::string status = statusOf(entry);
            return !batchRunning() && (status == "Done" || status.find("rror") != std::string::npos ||
                                       status == ZpoiForUpdate::returnUnsureText);
        })) << statusOf(entry);
        EXPECT_EQ(statusOf(entry), "Done");
        ASSERT_TRUE(rowOf(entry));
        EXPECT_EQ(rowOf(entry)->currentLabel->displayText, "v0.40");
        EXPECT_EQ(bootImage(prop), imageLines());
        EXPECT_TRUE(prop.restartedPeer());
        EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedOk) << textOf(manager().getFinishText());
        const std::string footer = batch().footerContent->statusLabel->lastText;
        EXPECT_EQ(footer.find("failed"), std::string::npos) << footer;
    }
    // The last whole image the boot loaders took (a line sent again counts once).
    static std::vector<std::string> bootImage(sim::ZpoiSim& prop)
    {
        const auto lines = prop.bootLines();
        const size_t count = imageLines().size();
        return lines.size() < count ? lines : std::vector<std::string>(lines.end() - count, lines.end());
    }
    // The window's close asks first and names `name` as left in its boot loader; Escape keeps the
    // application running.
    void expectQuitNamesLeftInBootLoader(const std::string& name)
    {
        sendWindowClose();
        std::shared_ptr<ConfirmDialog> question;
        ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
        EXPECT_FALSE(app->isQuitRequested());
        EXPECT_NE(question->text.find("Left in its boot loader: " + name + "\n"), std::string::npos) << question->text;
        sendKeyPress(SDLK_ESCAPE);
        ASSERT_TRUE(runningFramesUntil([&] { return openQuestion() == nullptr; }));
        EXPECT_FALSE(app->isQuitRequested());
    }
    // The row waiting for a prop that did not restart in time: the clock runs to the end of the
    // wait and of the batch.
    void runOutTheRestartWait(const DeviceForUpdateRef& entry)
    {
        ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == ZpoiForUpdate::restartingText; }))
            << statusOf(entry);
        clock.advance(ZpoiRestartWatch::limit + 1.0);
        ASSERT_TRUE(runningFramesUntil([&] {
            const int status = manager().status.load();
            if (status == UpdateFwManager::HardwareInteraction || status == UpdateFwManager::Updating)
                clock.advance(0.5);
            return !batchRunning();
        }));
        EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    }

    // Updates a prop and plugs in a second of the same model while the first restarts; serial
    // numbers as given, or the simulators' own when empty.
    void secondPropDuringTheRestart(const std::string& updatedSerial, const std::string& secondSerial);
    // An update whose prop does not restart in time; then, for a rescue (a prop seen only in its
    // boot loader), the prop itself comes back, else a clone of it on another port.
    void lateReturn(bool rescue);

    PortSandbox ports;
    bool clockRuns = true;
    std::vector<std::vector<std::string>> asked;
    std::set<std::string> statusTexts;
};

} // namespace

// A quit left the prop in its boot loader; at the next start nobody knows its model. It is listed
// in boot mode as unknown, "Update all" offers nothing for it, and its row's button asks for the
// file, then whether to write that file to that prop: Cancel writes nothing and stops the row;
// "Write" sends the lines to the boot loader at once, the prop starts its application on the port
// that never went away and, asked again, reports the new version.
TEST_F(FirmwareIdentityRunTest, aPropInItsBootLoaderAtStartIsUpdatedFromAFileTheUserChoosesOnThePortThatStays)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoaderOnOwnPort();
    prop.plugIn();
    answerFileDialog(chosenFile().string());
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());

    std::shared_ptr<BatchUpdateLine> row;
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOnPort(prop.path());
        return row && row->statusLabel->displayText == DeviceForUpdate::unidentifiedText && !row->updateButton->hidden &&
               statusTexts.count(DeviceList::bootLoaderUnidentifiedText);
    })) << shown(row) << testing::PrintToString(statusTexts);
    const DeviceForUpdateRef entry = row->device;
    EXPECT_EQ(entry->getName(), "Pixel prop in boot mode (" + fs::path(prop.path()).filename().string() + ")");
    EXPECT_EQ(row->currentLabel->displayText, "boot mode");
    EXPECT_EQ(row->availableLabel->displayText, "-");
    EXPECT_FALSE(batch().footerContent->updateAllButton->enabled) << "no image is chosen for an unknown model";
    EXPECT_TRUE(asked.empty());
    // A click marks the row; the boot loader is sent no blink, which it would take for a line.
    click(row->nameLabel->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return entry->isMarked(); }));

    ASSERT_TRUE(runningFramesUntil([&] { return portsFree(); }));
    const std::string propName = entry->getName();
    for (const std::string& reply : {std::string("Cancel"), std::string("Write")}) {
        SCOPED_TRACE(reply);
        row = rowOf(entry);
        ASSERT_TRUE(row);
        click(row->updateButton->rect.getCenter());
        std::shared_ptr<ConfirmDialog> question;
        ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; })) << shown(rowOf(entry));
        EXPECT_EQ(question->text.rfind("Write \"zav-poi4-0.40-mine.hex\" to " + propName + "?", 0), 0u)
            << question->text;
        EXPECT_NE(question->text.find("The prop did not tell its model."), std::string::npos) << question->text;
        EXPECT_NE(question->text.find("The file holds firmware that names no device, 128 bytes at "
                                      "0x00000000-0x0000007F."),
                  std::string::npos)
            << question->text;
        EXPECT_TRUE(prop.bootLines().empty()) << "nothing is written before the answer";
        answer(question, reply);
        ASSERT_TRUE(runningFramesUntil([&] {
            const std::string status = statusOf(entry);
            return (status == "Done" || status == "Error" || status == DeviceForUpdate::stoppedText) &&
                   !batchRunning() && !openQuestion();
        })) << shown(rowOf(entry));
        if (reply == "Cancel") {
            EXPECT_EQ(statusOf(entry), DeviceForUpdate::stoppedText);
            EXPECT_TRUE(prop.bootLines().empty());
            ASSERT_TRUE(runningFramesUntil([&] { return portsFree(); }));
        }
    }
    row = rowOf(entry);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusLabel->displayText, "Done") << shown(row);
    EXPECT_EQ(row->currentLabel->displayText, "v0.40");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--file-filter=*.hex"), asked[0].end())
        << testing::PrintToString(asked[0]);
    EXPECT_EQ(chooserTitle(0), "Firmware file for " + propName);
    EXPECT_EQ(prop.bootLines(), imageLines());
    EXPECT_EQ(prop.peer().received().find("l0x"), std::string::npos);
    EXPECT_EQ(prop.countCommands("R55"), 0);
    EXPECT_GE(prop.countCommands("v"), 1) << "asked once it had restarted";
    EXPECT_EQ(rows().size(), 1u);
}

// "ZPOI5A_160_v0.52" without the piece after the version: the prop is listed as unknown under its
// own name and says so; its row's update asks for a file, and a cancelled question sends nothing
// and leaves the row saying it stopped.
TEST_F(FirmwareIdentityRunTest, aPropWhoseReplyDoesNotTellItsModelIsListedUnknownAndGetsNoImage)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI5A_160_v0.52", 15872);
    prop.setDeviceName("My poi");
    prop.plugIn();
    answerFileDialog("");
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());

    std::shared_ptr<BatchUpdateLine> row;
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOnPort(prop.path());
        return row && row->device->getName() == "My poi (model unknown)" &&
               row->statusLabel->displayText == DeviceForUpdate::unidentifiedText && !row->updateButton->hidden &&
               statusTexts.count(DeviceList::unidentifiedZpoiText);
    })) << shown(row) << testing::PrintToString(statusTexts);
    const DeviceForUpdateRef entry = row->device;
    EXPECT_EQ(row->currentLabel->displayText, "unknown");
    EXPECT_EQ(row->availableLabel->displayText, "-");
    EXPECT_NE(batch().footerContent->statusLabel->lastText.find("did not tell its model"), std::string::npos)
        << batch().footerContent->statusLabel->lastText;
    EXPECT_FALSE(batch().footerContent->updateAllButton->enabled);

    ASSERT_TRUE(runningFramesUntil([&] { return portsFree(); }));
    row = rowOf(entry);
    ASSERT_TRUE(row);
    click(row->updateButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == DeviceForUpdate::stoppedText && !batchRunning(); }))
        << shown(rowOf(entry));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(prop.countCommands("R55"), 0);
    EXPECT_EQ(rows().size(), 1u);
}

// While the updated prop restarts, a second prop of the same model is plugged in: it is not taken
// for the updated one, which ends the run only once it is back under its own serial number with
// the new version; the second keeps its own row, untouched.
TEST_F(FirmwareIdentityRunTest, aSecondPropOfTheSameModelPluggedInDuringTheRestartIsNotTakenForTheUpdatedOne)
{
    secondPropDuringTheRestart({}, {});
}

// The same with serial numbers that differ only after a blank: each is read whole.
TEST_F(FirmwareIdentityRunTest, aSecondPropWhoseSerialNumberDiffersOnlyAfterABlankIsNotTakenForTheUpdatedOne)
{
    secondPropDuringTheRestart("AB 12", "AB 34");
}

void FirmwareIdentityRunTest::secondPropDuringTheRestart(const std::string& updatedSerial,
                                                         const std::string& secondSerial)
{
    sim::ZpoiSim updated("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim second("ZPOI4_72_v0.30_x", 4096);
    if (!updatedSerial.empty()) {
        updated.setUsbSerial(updatedSerial);
        second.setUsbSerial(secondSerial);
    }
    updated.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    updated.holdApplicationStart(true);
    updated.useFixedLink();
    updated.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());

    // Without the library's image the row offers nothing it could not write.
    std::shared_ptr<BatchUpdateLine> row;
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOnPort(updated.path());
        return row && row->availableLabel->displayText == "no file";
    })) << shown(row);
    const DeviceForUpdateRef entry = row->device;
    EXPECT_FALSE(batch().footerContent->updateAllButton->enabled);
    writeLibraryImage();
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOf(entry);
        return row && row->availableLabel->displayText == "v0.40" && row->statusLabel->displayText == "Out of date" &&
               batch().footerContent->updateAllButton->enabled && portsFree();
    })) << shown(row);

    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == ZpoiForUpdate::restartingText; }))
        << statusOf(entry);
    second.plugIn();
    const DeviceForUpdateRef secondEntry = outOfDateEntryOn(second.path());
    ASSERT_TRUE(secondEntry);
    expectStillRestarting(entry);

    updated.holdApplicationStart(false);
    expectOnlyTheUpdatedOneUpdated(entry, updated, secondEntry, second, true);
}

// A prop unplugged mid-update comes back in its boot loader under another port: it is the same
// prop by its serial number, so it keeps its model and its row, named by its port's short name. A
// prop of another generation found in its boot loader meanwhile is nobody's: unknown, own row.
TEST_F(FirmwareIdentityRunTest, aPropBackInItsBootLoaderKeepsItsModelAndRowOnlyWhenItIsTheSameProp)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.planBootFault(sim::ZpoiSim::Fault::Vanish, 4);
    prop.plugIn();
    sim::ZpoiSim other("ZPOI5A_160_v0.52_x", 15872);
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(batch().footerContent->updateAllButton->rect.getCenter());
    clockRuns = false;
    ASSERT_TRUE(runningFramesUntil([&] { return prop.bootPeer() && prop.bootPeer()->hasVanished(); }));
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Error, in boot mode"; }))
        << statusOf(entry);

    other.plugInAgainInBootLoader();
    std::shared_ptr<BatchUpdateLine> otherRow;
    ASSERT_TRUE(runningFramesUntil([&] {
        otherRow = rowOnPort(other.bootPeer()->path());
        return otherRow && otherRow->statusLabel->displayText == DeviceForUpdate::unidentifiedText;
    })) << shown(otherRow);
    EXPECT_EQ(otherRow->device->getName(),
              "Pixel prop in boot mode (" + fs::path(other.bootPeer()->path()).filename().string() + ")");

    prop.plugInAgainInBootLoader();
    const std::string bootPort = prop.bootPeer()->path();
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOf(entry);
        return row && entry->getPort() == bootPort && entry->isConnected() && row->currentLabel->displayText == "boot mode";
    })) << shown(row);
    const auto device = manager().deviceList->getZpoiByPort(bootPort);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isIdentified());
    EXPECT_TRUE(device->isGeneration4());
    EXPECT_EQ(entry->getName(),
              device->getModelTypeName() + " in boot mode (" + fs::path(bootPort).filename().string() + ")");
    EXPECT_EQ(rows().size(), 2u) << "the re-plugged prop has one row";
}

// The remote's firmware renamed to a pixel prop's file name, chosen for a prop of unknown model in
// its boot loader: its content names the remote, so it is refused before anything is written, the
// row ends saying the file was refused and the window's status line says why, and the chooser is
// not opened again by itself. The same file under its own name is refused by its name, once as
// well.
TEST_F(FirmwareIdentityRunTest, aFileOfAnotherKindUnderAPixelPropsNameIsRefusedOnceAndNothingIsWritten)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.startInBootLoaderOnOwnPort();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), DeviceForUpdate::unidentifiedText);
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;

    const fs::path files[] = {remoteImageAs("zav-poi5-0.40.hex"), remoteImageAs("ctrl2-app-v20200101.qhex")};
    const std::string reasons[] = {"It is the firmware of an RQ Remote, not of a pixel prop.",
                                   "choose its firmware file (a \"zav-poi\" file)"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].filename().string());
        answerFileDialog(files[i].string());
        row = rowOf(entry);
        ASSERT_TRUE(row);
        click(row->updateButton->rect.getCenter());
        ASSERT_TRUE(runningFramesUntil(
            [&] { return !batchRunning() && statusOf(entry) == DeviceForUpdate::fileRefusedText; }))
            << shown(rowOf(entry));
        const std::string said = entry->getName() + ": the firmware file was refused. " + entry->getRefusal();
        EXPECT_NE(said.find(reasons[i]), std::string::npos) << said;
        EXPECT_TRUE(runningFramesUntil([&] { return batch().footerContent->statusLabel->lastText == said; }))
            << batch().footerContent->statusLabel->lastText;
        EXPECT_EQ(asked.size(), i + 1) << "the chooser opened once";
        EXPECT_EQ(openQuestion(), nullptr);
        const auto log = entry->getLog();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                                [&](const std::string& line) { return line.find(reasons[i]) != std::string::npos; }))
            << testing::PrintToString(log);
        ASSERT_TRUE(runningFramesUntil([&] { return portsFree(); }));
    }
    EXPECT_TRUE(prop.bootLines().empty()) << testing::PrintToString(prop.bootLines());
    EXPECT_EQ(chooserTitle(0), "Firmware file for " + entry->getName());
}

// The wizard's own path for a prop of unknown model: its Update asks for the file; the remote's
// firmware under a pixel prop's name ends the run in error with why, once; Retry and a pixel prop's
// file bring the question, and "Write" updates the prop.
TEST_F(FirmwareIdentityRunTest, theWizardRefusesAFileOfAnotherKindAndWritesTheRightOneOnlyAfterItsQuestion)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoaderOnOwnPort();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    ASSERT_NO_FATAL_FAILURE(openTheWizardForThePixelPropChip(prop));

    answerFileDialog(remoteImageAs("zav-poi5-0.40.hex").string());
    clickWizardButton("Update");
    ASSERT_TRUE(runningFramesUntil([&] { return manager().getStatus() == UpdateFwManager::FinishedError; }));
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(openQuestion(), nullptr);
    std::string page;
    for (const auto& run : manager().instructionText.runs)
        page += run.text + "|";
    EXPECT_NE(page.find("It is the firmware of an RQ Remote, not of a pixel prop."), std::string::npos) << page;

    answerFileDialog(chosenFile().string());
    clickWizardButton("Retry");
    clickWizardButton("Update");
    std::shared_ptr<ConfirmDialog> question;
    ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(question->text.rfind("Write \"zav-poi4-0.40-mine.hex\" to Pixel prop in boot mode (", 0), 0u)
        << question->text;
    EXPECT_TRUE(prop.bootLines().empty());
    answer(question, "Write");
    ASSERT_TRUE(runningFramesUntil([&] {
        const int status = manager().getStatus();
        return status == UpdateFwManager::FinishedOk || status == UpdateFwManager::FinishedError;
    }));
    EXPECT_EQ(manager().getStatus(), UpdateFwManager::FinishedOk);
    EXPECT_EQ(prop.bootLines(), imageLines());
}

// Closing the window while a prop restarts after its firmware asks first and says what is left
// unfinished; Cancel goes on with the update. Once it is done the close quits at once.
TEST_F(FirmwareIdentityRunTest, closingTheWindowDuringAnUpdateAsksFirstAndSaysWhatIsUnfinished)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.holdApplicationStart(true);
    prop.useFixedLink();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == ZpoiForUpdate::restartingText; }));

    sendWindowClose();
    std::shared_ptr<ConfirmDialog> question;
    ASSERT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_FALSE(app->isQuitRequested());
    EXPECT_NE(question->text.find("Firmware update of " + entry->getName()), std::string::npos) << question->text;
    // Asked once, however often the close comes.
    sendWindowClose();
    frame();
    EXPECT_EQ(openQuestion(), question);
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(runningFramesUntil([&] { return openQuestion() == nullptr; }));
    EXPECT_FALSE(app->isQuitRequested());

    prop.holdApplicationStart(false);
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Done"; })) << statusOf(entry);
    sendWindowClose();
    app->processEvents();
    EXPECT_TRUE(app->isQuitRequested());
}

// A batch whose prop vanished in its boot loader has ended in error: closing the window asks
// first and names the prop left there by the name it was given (not its model and port), also
// once it is plugged in again still in its boot loader. Once its update is done the close quits
// at once.
TEST_F(FirmwareIdentityRunTest, closingTheWindowAfterAFailedBatchNamesThePropLeftInItsBootLoader)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setDeviceName("PoiA");
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.planBootFault(sim::ZpoiSim::Fault::Vanish, 4);
    // Plugged in again, it gets its port name back, as a USB device does: the port tells it is
    // the updated prop when it comes back.
    prop.useFixedLink();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(batch().footerContent->updateAllButton->rect.getCenter());
    clockRuns = false;
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Error, in boot mode"; }))
        << statusOf(entry);

    const auto askedToQuit = [&](const std::string& name) {
        sendWindowClose();
        std::shared_ptr<ConfirmDialog> question;
        EXPECT_TRUE(runningFramesUntil([&] { return (question = openQuestion()) != nullptr; }));
        if (!question)
            return;
        EXPECT_FALSE(app->isQuitRequested());
        EXPECT_NE(question->text.find("Left in its boot loader: " + name + "\n"), std::string::npos) << question->text;
        EXPECT_EQ(question->text.find("in boot mode ("), std::string::npos) << question->text;
        EXPECT_EQ(question->text.find("Firmware update of"), std::string::npos) << question->text;
        sendKeyPress(SDLK_ESCAPE);
        EXPECT_TRUE(runningFramesUntil([&] { return openQuestion() == nullptr; }));
        EXPECT_FALSE(app->isQuitRequested());
    };
    askedToQuit("PoiA");

    prop.plugInAgainInBootLoader();
    const std::string bootPort = prop.path();
    ASSERT_TRUE(runningFramesUntil([&] {
        row = rowOf(entry);
        return row && entry->getPort() == bootPort && entry->isConnected() &&
               row->currentLabel->displayText == "boot mode" && portsFree();
    })) << shown(row);
    EXPECT_NE(entry->getName(), "PoiA") << "the row names the prop in its boot loader by model and port";
    askedToQuit("PoiA");

    clockRuns = true;
    row = rowOf(entry);
    ASSERT_TRUE(row);
    click(row->updateButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Done"; })) << statusOf(entry);
    sendWindowClose();
    app->processEvents();
    EXPECT_TRUE(app->isQuitRequested());
}

// Two props that share one serial number (cheap clones do) and the name they were given: the
// second is plugged in while the first, its image written, still sits in its boot loader. Listed
// beside it, the second is another prop, whatever it shares: the update waits for the first and
// is done with it once it is back on its own port name; the second keeps its own row and is sent
// nothing.
TEST_F(FirmwareIdentityRunTest, aClonePluggedInWhileTheUpdatedPropIsInItsBootLoaderIsNotTakenForIt)
{
    writeLibraryImage();
    sim::ZpoiSim updated("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim clone("ZPOI4_72_v0.30_x", 4096);
    for (sim::ZpoiSim* sim : {&updated, &clone})
        sim->setUsbSerial("CLONE-1");
    updated.useFixedLink();
    updated.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    updated.holdBootLoaderAfterImage(true);
    updated.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(updated.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] {
        return updated.confirmedBootLines() == static_cast<int>(imageLines().size()) &&
               statusOf(entry) == ZpoiForUpdate::restartingText;
    })) << statusOf(entry);

    clone.plugIn();
    const DeviceForUpdateRef cloneEntry = outOfDateEntryOn(clone.path());
    ASSERT_TRUE(cloneEntry);
    EXPECT_NE(cloneEntry, entry);
    expectStillRestarting(entry);

    updated.holdBootLoaderAfterImage(false);
    expectOnlyTheUpdatedOneUpdated(entry, updated, cloneEntry, clone, true);
}

// A prop is updated and, its boot loader gone, never comes back. Another like it (the same serial
// number and name, as props out of the box have, already at the new version), never listed before,
// is plugged in on a port name the updated one never had: nothing but the port could tell them
// apart, so it is not taken for the updated one. The row says it cannot tell, never "Done", and
// no prop but the updated one was restarted.
TEST_F(FirmwareIdentityRunTest, aPropOnAPortTheUpdatedOneNeverHadIsNotTakenForIt)
{
    writeLibraryImage();
    sim::ZpoiSim updated("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim clone("ZPOI4_72_v0.40_x", 4096);
    for (sim::ZpoiSim* sim : {&updated, &clone}) {
        sim->setUsbSerial("CLONE-1");
        sim->setDeviceName("PoiA");
    }
    updated.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    updated.holdApplicationStart(true);
    updated.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(updated.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(row->updateButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] {
        return updated.confirmedBootLines() == static_cast<int>(imageLines().size()) && updated.bootPeer() &&
               updated.bootPeer()->hasVanished() && statusOf(entry) == ZpoiForUpdate::restartingText;
    })) << statusOf(entry);

    clone.plugIn();
    const std::string cannotTell = ZpoiForUpdate::returnUnsureText;
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == cannotTell; }))
        << statusOf(entry);
    EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    EXPECT_NE(textOf(manager().getFinishText()).find(ZpoiRestartWatch::unsureError), std::string::npos)
        << textOf(manager().getFinishText());
    EXPECT_EQ(updated.countCommands("R55"), 1);
    EXPECT_EQ(clone.countCommands("R55"), 0);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(statusOf(entry), cannotTell);
}

// Props without serial numbers: while the updated one is between its boot loader and its
// application, another is plugged in on the port name it had. Its own name says it is another
// prop: it is neither taken for the updated one nor given its row. Unplugged again, the port name
// goes back to the updated prop, which is done.
TEST_F(FirmwareIdentityRunTest, anotherPropOnTheUpdatedPropsPortNameIsToldByItsName)
{
    writeLibraryImage();
    sim::ZpoiSim updated("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim other("ZPOI4_72_v0.30_x", 4096);
    for (sim::ZpoiSim* sim : {&updated, &other})
        sim->setUsbSerial("");
    updated.useFixedLink();
    updated.setDeviceName("PoiA");
    updated.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    updated.holdApplicationStart(true);
    updated.plugIn();
    other.setDeviceName("PoiB");
    const std::string portName = updated.path();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(portName, "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    EXPECT_EQ(entry->getName(), "PoiA");
    click(batch().footerContent->updateAllButton->rect.getCenter());
    auto listed = [](const std::string& port) {
        const auto ports = fw::serial::listPorts();
        return std::any_of(ports.begin(), ports.end(), [&](const fw::serial::PortInfo& p) { return p.port == port; });
    };
    ASSERT_TRUE(runningFramesUntil([&] {
        return updated.confirmedBootLines() == static_cast<int>(imageLines().size()) && !listed(portName) &&
               statusOf(entry) == ZpoiForUpdate::restartingText;
    })) << statusOf(entry);

    other.useLink(portName);
    other.plugIn();
    DeviceForUpdateRef otherEntry;
    ASSERT_TRUE(runningFramesUntil([&] {
        for (const auto& r : rows())
            if (r->device->getName() == "PoiB" && r->statusLabel->displayText == "Out of date")
                otherEntry = r->device;
        return otherEntry != nullptr;
    }));
    EXPECT_NE(otherEntry, entry);
    EXPECT_EQ(otherEntry->getPort(), portName);
    expectStillRestarting(entry);
    // Last seen in its boot loader, the updated prop may still carry that name: its own all the same.
    EXPECT_EQ(entry->getName().rfind("PoiA", 0), 0u) << entry->getName();

    other.unplug();
    ASSERT_TRUE(runningFramesUntil([&] { return !otherEntry->isConnected(); }));
    updated.holdApplicationStart(false);
    // On a slow machine the restart may outlast its limit: the prop is then done when it comes
    // back, and its name follows at the next look at the device.
    ASSERT_TRUE(runningFramesUntil([&] {
        return !batchRunning() && statusOf(entry) == "Done" && entry->getName() == "PoiA";
    })) << statusOf(entry) << " " << entry->getName();
    EXPECT_EQ(entry->getPort(), portName);
    EXPECT_EQ(rowOf(entry)->currentLabel->displayText, "v0.40");
    EXPECT_EQ(other.countCommands("R55"), 0);
    EXPECT_EQ(rows().size(), 1u) << "the unplugged prop's row is hidden";
}

// The updated prop and a clone of it (one serial number, one name) come back at once: either can
// be the updated one, so neither is. The row says it cannot tell, the run ends in error and the
// batch does not restart either of them for a second attempt.
TEST_F(FirmwareIdentityRunTest, whenTwoPropsThatCanBeTheUpdatedOneComeBackTheRowSaysItCannotTell)
{
    writeLibraryImage();
    sim::ZpoiSim updated("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim clone("ZPOI4_72_v0.30_x", 4096);
    for (sim::ZpoiSim* sim : {&updated, &clone})
        sim->setUsbSerial("CLONE-1");
    updated.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    updated.holdApplicationStart(true);
    updated.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(updated.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    click(batch().footerContent->updateAllButton->rect.getCenter());
    ASSERT_TRUE(runningFramesUntil([&] {
        return updated.confirmedBootLines() == static_cast<int>(imageLines().size()) &&
               statusOf(entry) == ZpoiForUpdate::restartingText && manager().deviceList->getZpoiDevices().empty();
    })) << statusOf(entry);

    // Both arrive while no frame runs: the device list finds and reads them on its own thread.
    clone.plugIn();
    updated.holdApplicationStart(false);
    ASSERT_TRUE(waitFor([&] {
        const auto found = manager().deviceList->getZpoiDevices();
        return found.size() == 2 && std::all_of(found.begin(), found.end(), [](const auto& d) { return d->isInitialized(); });
    }));
    const std::string cannotTell = ZpoiForUpdate::returnUnsureText;
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == cannotTell; }))
        << statusOf(entry);
    EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    EXPECT_NE(textOf(manager().getFinishText()).find(ZpoiRestartWatch::unsureError), std::string::npos)
        << textOf(manager().getFinishText());
    const auto log = entry->getLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("Zpoi device set to update") != std::string::npos; }),
              1);
    EXPECT_EQ(updated.countCommands("R55"), 1);
    EXPECT_EQ(clone.countCommands("R55"), 0);
    // The row keeps saying it while the user looks.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(statusOf(entry), cannotTell);
}

// A prop waiting in its boot loader at start, its serial number its own, no other device: from its
// row with "Update selected", the fitting file and "Write", the boot loader takes the image and the
// prop starts its application on a port it never had. Seen only in its boot loader, it has no
// port of its own to come back to: its serial number tells it, and the update is done.
TEST_F(FirmwareIdentityRunTest, aPropRescuedFromItsBootLoaderIsDoneInTheBatchWindow)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoader();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), DeviceForUpdate::unidentifiedText);
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;

    ASSERT_NO_FATAL_FAILURE(updateSelectedWithTheFile(entry));
    ASSERT_NO_FATAL_FAILURE(expectRescued(entry, prop));
    EXPECT_NE(entry->getPort(), prop.path()) << "back on the port of its application";
    EXPECT_EQ(rows().size(), 1u);
}

// The wizard's path for the same prop: "ZPOI Device", "2. ZPOI Chip", Update, the file, "Write".
TEST_F(FirmwareIdentityRunTest, aPropRescuedFromItsBootLoaderIsDoneInTheWizard)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoader();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    ASSERT_NO_FATAL_FAILURE(openTheWizardForThePixelPropChip(prop));
    answerFileDialog(chosenFile().string());
    clickWizardButton("Update");
    ASSERT_NO_FATAL_FAILURE(writeWhenAsked());
    ASSERT_TRUE(runningFramesUntil([&] {
        const int status = manager().getStatus();
        return status == UpdateFwManager::FinishedOk || status == UpdateFwManager::FinishedError;
    }));
    EXPECT_EQ(manager().getStatus(), UpdateFwManager::FinishedOk) << textOf(manager().getFinishText());
    EXPECT_EQ(bootImage(prop), imageLines());
    ASSERT_TRUE(prop.restartedPeer());
    clickWizardButton("Done");
}

// A rescue whose boot loader is unplugged at the fourth line and plugged in again under another
// port name: its row follows it by its serial number, and its update button finishes it.
TEST_F(FirmwareIdentityRunTest, aRescueUnpluggedMidWriteAndBackInItsBootLoaderUnderAnotherNameIsDone)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoader();
    prop.peer().planFault(sim::ZpoiSim::Fault::Vanish, 4);
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), DeviceForUpdate::unidentifiedText);
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    const std::string firstPort = prop.path();
    ASSERT_NO_FATAL_FAILURE(updateSelectedWithTheFile(entry));
    ASSERT_TRUE(runningFramesUntil([&] { return prop.peer().hasVanished(); }));
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Error, in boot mode"; }))
        << statusOf(entry);

    prop.plugInAgainInBootLoader();
    ASSERT_TRUE(runningFramesUntil([&] {
        return prop.bootPeer() && entry->getPort() == prop.bootPeer()->path() && entry->isConnected() && portsFree();
    })) << statusOf(entry) << " on " << entry->getPort();
    EXPECT_NE(entry->getPort(), firstPort);
    answerFileDialog(chosenFile().string());
    click(rowOf(entry)->updateButton->rect.getCenter());
    ASSERT_NO_FATAL_FAILURE(writeWhenAsked());
    ASSERT_NO_FATAL_FAILURE(expectRescued(entry, prop));
    EXPECT_EQ(rows().size(), 1u);
}

// A prop listed on its own port, left in its boot loader by a cable pulled mid-write and plugged in
// again in its boot loader under another name: its row follows it, and its retry is done when the
// prop comes back on the port its application had before, which the row remembers.
TEST_F(FirmwareIdentityRunTest, aRetryOfAPropListedOnItsOwnPortIsDoneWhenItComesBackThere)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    prop.setDeviceName("PoiA");
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.planBootFault(sim::ZpoiSim::Fault::Vanish, 4);
    prop.useFixedLink();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    const std::string ownPort = prop.path();
    click(batch().footerContent->updateAllButton->rect.getCenter());
    clockRuns = false;
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == "Error, in boot mode"; }))
        << statusOf(entry);

    prop.plugInAgainInBootLoaderUnderAnotherName();
    ASSERT_TRUE(runningFramesUntil([&] {
        return prop.bootPeer() && entry->getPort() == prop.bootPeer()->path() && entry->isConnected() && portsFree();
    })) << statusOf(entry) << " on " << entry->getPort();
    clockRuns = true;
    click(rowOf(entry)->updateButton->rect.getCenter());
    ASSERT_NO_FATAL_FAILURE(expectRescued(entry, prop));
    EXPECT_EQ(entry->getPort(), ownPort);
    EXPECT_EQ(entry->getName(), "PoiA");
}

// A rescue while a clone of the prop (its serial number, listed on a port of its own) is plugged
// in before the prop starts its application: the serial number no longer tells the prop that
// comes back, so the run cannot tell which one it is; neither is taken, the clone keeps its row
// and is sent nothing.
TEST_F(FirmwareIdentityRunTest, aRescueWithACloneSeenInTheRunCannotBeTold)
{
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim clone("ZPOI4_72_v0.40_x", 4096);
    for (sim::ZpoiSim* sim : {&prop, &clone})
        sim->setUsbSerial("CLONE-1");
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.startInBootLoader();
    prop.holdBootLoaderAfterImage(true);
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row = settledRowOnPort(prop.path(), DeviceForUpdate::unidentifiedText);
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    ASSERT_NO_FATAL_FAILURE(updateSelectedWithTheFile(entry));
    ASSERT_TRUE(runningFramesUntil([&] {
        return prop.confirmedBootLines() == static_cast<int>(imageLines().size()) &&
               statusOf(entry) == ZpoiForUpdate::restartingText;
    })) << statusOf(entry);

    clone.plugIn();
    DeviceForUpdateRef cloneEntry;
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto r = rowOnPort(clone.path());
        cloneEntry = r ? r->device : nullptr;
        return cloneEntry && r->currentLabel->displayText == "v0.40";
    }));
    EXPECT_NE(cloneEntry, entry);
    prop.holdBootLoaderAfterImage(false);
    const std::string cannotTell = ZpoiForUpdate::returnUnsureText;
    ASSERT_TRUE(runningFramesUntil([&] { return !batchRunning() && statusOf(entry) == cannotTell; }))
        << statusOf(entry);
    EXPECT_EQ(manager().status.load(), UpdateFwManager::FinishedError);
    EXPECT_EQ(bootImage(prop), imageLines());
    EXPECT_NE(statusOf(cloneEntry), "Done");
    EXPECT_EQ(cloneEntry->getPort(), clone.path());
    EXPECT_EQ(clone.countCommands("R55"), 0);
}

// After an update ends "did not restart", a prop like the updated one comes back. A clone of a prop
// seen running its application (its serial number and name, already at the new version), plugged
// in on a port that prop never had once it is unplugged, is not taken for it: it gets a row of its
// own, the errored row stays and the quit still names the prop left in its boot loader.
TEST_F(FirmwareIdentityRunTest, aCloneBackAfterTheRunGaveUpIsNotTakenForThePropLeftInItsBootLoader)
{
    lateReturn(false);
}

// A prop rescued from its boot loader that comes back late, with its own serial number, is done.
TEST_F(FirmwareIdentityRunTest, aRescuedPropBackAfterTheRunGaveUpIsDone)
{
    lateReturn(true);
}

void FirmwareIdentityRunTest::lateReturn(bool rescue)
{
    writeLibraryImage();
    sim::ZpoiSim prop("ZPOI4_72_v0.30_x", 4096);
    sim::ZpoiSim clone("ZPOI4_72_v0.40_x", 4096);
    for (sim::ZpoiSim* sim : {&prop, &clone}) {
        sim->setUsbSerial("CLONE-1");
        sim->setDeviceName("PoiA");
    }
    prop.setInfoAfterUpdate("ZPOI4_72_v0.40_x");
    prop.holdApplicationStart(true);
    if (rescue)
        prop.startInBootLoader();
    else
        prop.useFixedLink();
    prop.plugIn();
    ASSERT_NO_FATAL_FAILURE(startAndOpenBatch());
    std::shared_ptr<BatchUpdateLine> row =
        settledRowOnPort(prop.path(), rescue ? DeviceForUpdate::unidentifiedText : "Out of date");
    ASSERT_TRUE(row);
    const DeviceForUpdateRef entry = row->device;
    if (rescue)
        ASSERT_NO_FATAL_FAILURE(updateSelectedWithTheFile(entry));
    else
        click(row->updateButton->rect.getCenter());
    ASSERT_NO_FATAL_FAILURE(runOutTheRestartWait(entry));
    ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == "Error, in boot mode"; })) << statusOf(entry);

    if (rescue) {
        prop.holdApplicationStart(false);
        ASSERT_TRUE(runningFramesUntil([&] { return statusOf(entry) == "Done"; })) << statusOf(entry);
        EXPECT_EQ(rowOf(entry)->currentLabel->displayText, "v0.40");
        EXPECT_EQ(bootImage(prop), imageLines());
        EXPECT_EQ(rows().size(), 1u);
        return;
    }
    prop.unplug();
    clone.plugIn();
    DeviceForUpdateRef cloneEntry;
    ASSERT_TRUE(runningFramesUntil([&] {
        const auto r = rowOnPort(clone.path());
        cloneEntry = r ? r->device : nullptr;
        return cloneEntry && r->currentLabel->displayText == "v0.40" && portsFree();
    }));
    EXPECT_NE(cloneEntry, entry);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(statusOf(entry), "Error, in boot mode");
    EXPECT_NE(statusOf(cloneEntry), "Done");
    ASSERT_NO_FATAL_FAILURE(expectQuitNamesLeftInBootLoader("PoiA"));
    EXPECT_EQ(clone.countCommands("R55"), 0);
}

} // namespace ks::test
