// What the device screens of the running application show, on simulated ports: the upload
// dialog's bank rows come from the chosen device's own list (unknown when it did not tell, read
// again once it answers, never the list shown before it), Erase asks first, a double click on a device's name renames it however
// slow the frames between its presses, a failed upload to a radio prop says what failed on the
// status line, R warns of a bank that is empty on a device, live control names the props it no
// longer reaches, the service list says why the props of a remote too old for them are grey and
// offers them no action, devices that come and go while the upload dialog is open change no choice,
// and an outcome cut on the status line shows whole under a pointer resting there.
#include "app/Cursor.h"
#include "app/KsChoreon.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "gui/DeviceIndicator.h"
#include "gui/dialogs/ConfigDialog.h"
#include "gui/dialogs/LiveControlDialog.h"
#include "gui/dialogs/ServiceDetailRadio.h"
#include "gui/dialogs/ServiceDialog.h"
#include "gui/dialogs/ServiceList.h"
#include "gui/dialogs/UploadBanks.h"
#include "gui/dialogs/UploadDevices.h"
#include "gui/dialogs/UploadDialog.h"
#include "gui/dialogs/UploadTracks.h"
#include "sim/RemoteSim.h"
#include "sim/Rq2Sim.h"
#include "sim/ZpoiSim.h"
#include "support/AppFixture.h"
#include "support/LogCapture.h"
#include "support/NearProp.h"
#include "support/OneGroupShow.h"
#include "support/OpenMenus.h"
#include "support/PortSandbox.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "ui/Button.h"
#include "ui/Combobox.h"
#include "ui/ConfirmDialog.h"
#include "ui/SimpleText.h"
#include "ui/TextArray.h"
#include "upload/UploadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

class DeviceScreensRunTest : public AppFixture {
protected:
    void startRunning()
    {
        start();
        runToRunning();
        // Keys go to the window under the mouse: the timeline, away from every field.
        sendMouseMove(600, 600);
        frame();
    }

    std::shared_ptr<DeviceList> devices() { return app->getGui().uploadDialog->deviceList; }
    std::shared_ptr<UploadDialog> uploadDialog() { return app->getGui().uploadDialog; }

    // Frames, each a sixtieth of a second later, until `condition` holds; every text the status
    // line shows meanwhile is kept.
    bool framesUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s)
    {
        return waitFor(
            [&] {
                frame();
                clock.advance(1.0 / 60.0);
                if (const std::string shown = app->getGui().statusMessageBar.visibleText(); !shown.empty())
                    statusTexts.insert(shown);
                return condition();
            },
            limit);
    }

    // A press and release well apart from any press before (`apart` seconds on the clock, more
    // than a double click's).
    void clickAt(vec2 at, uint16_t mod = KMOD_NONE, double apart = 1.0)
    {
        clock.advance(apart);
        sendMouseMove(int(at.x), int(at.y), mod);
        frame();
        sendMouseDown(int(at.x), int(at.y), SDL_BUTTON_LEFT, mod);
        sendMouseUp(int(at.x), int(at.y), SDL_BUTTON_LEFT, mod);
        frame();
    }

    static bool isListed(const std::vector<DeviceHandleRef>& handles, const std::string& name)
    {
        return std::any_of(handles.begin(), handles.end(), [&](const auto& h) { return h->getName() == name; });
    }

    // The commands the remote got that start with `prefix`.
    static int countStarting(const sim::RemoteSim& remote, const std::string& prefix)
    {
        const auto commands = remote.commands();
        return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    std::shared_ptr<UploadSelectDevice> rowNamed(const std::string& name)
    {
        for (const auto& row : uploadDialog()->devicesPage->getDeviceRows())
            if (row->handle->getName() == name)
                return row;
        return nullptr;
    }

    // Offered, known and free to take an upload, with a radio prop's banks read.
    bool ready(const std::vector<std::string>& names)
    {
        for (const auto& name : names) {
            const auto row = rowNamed(name);
            if (!row || row->handle->getModelType() <= 0 || row->handle->isPortBusy() || row->handle->isBusy() ||
                row->handle->isWaiting())
                return false;
            if (row->handle->isSlaveHandle() && !row->handle->getSlaveDevice()->banksLoaded)
                return false;
        }
        return true;
    }

    // Opens the upload dialog once the devices named are listed. It chooses no device: only a
    // click does (see chooseRows).
    void openUploadDialog(const std::vector<std::string>& listed = {})
    {
        ASSERT_TRUE(framesUntil([&] {
            const auto handles = devices()->getDeviceHandles();
            return std::all_of(listed.begin(), listed.end(), [&](const std::string& name) {
                return std::any_of(handles.begin(), handles.end(), [&](const auto& h) { return h->getName() == name; });
            });
        })) << testing::PrintToString(listed);
        sendMouseMove(600, 600);
        frame();
        sendKeyPress(SDLK_u);
        ASSERT_TRUE(framesUntil([&] { return uploadDialog()->isOpen(); }));
    }

    // The performer's clicks on the rows named: the first alone, each other one added with Ctrl.
    void chooseRows(const std::vector<std::string>& names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(framesUntil([&] { return rowNamed(names[i]) != nullptr; })) << names[i];
            clickAt(rowNamed(names[i])->rect.getCenter(), i == 0 ? KMOD_NONE : KMOD_LCTRL);
        }
    }

    // Who is chosen: "s" selected, "p" primary, "." neither, per name, in row order.
    std::string choice()
    {
        std::string text;
        for (const auto& row : uploadDialog()->devicesPage->getDeviceRows())
            text += row->handle->getName() + ":" + (row->isSelected() ? "s" : ".") + (row->isPrimary() ? "p" : ".") + " ";
        return text;
    }

    // What the four bank rows show.
    std::vector<std::string> bankTexts()
    {
        std::vector<std::string> texts;
        for (const auto& row : uploadDialog()->banksPage->bankRows)
            texts.push_back(row->hidden ? "(hidden)" : row->shownText() + (row->eraseButton->hidden ? "" : " +Erase"));
        return texts;
    }

    std::shared_ptr<ConfirmDialog> openQuestion()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto question = std::dynamic_pointer_cast<ConfirmDialog>(d); question && question->isOpen())
                return question;
        return nullptr;
    }

    void answer(const std::shared_ptr<ConfirmDialog>& question, const std::string& label, double apart = 1.0)
    {
        for (const auto& c : question->content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label) {
                clickAt(b->rect.getCenter(), KMOD_NONE, apart);
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }

    PortSandbox ports;
    OneGroupShow show;
    std::set<std::string> statusTexts;
};

TEST_F(DeviceScreensRunTest, everyBankRowShowsTheChosenDevicesOwnListAndUnknownForWhatItDidNotTell)
{
    // Five devices, each with a list of its own; the RQ2 device's first list does not come.
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.addShow(1, 1, "Spin", {});
    poi.plugIn();
    sim::ZpoiSim bare;
    bare.setDeviceName("Bare");
    bare.plugIn();
    sim::Rq2Sim staff;
    staff.setName("Staff");
    staff.addShow(2, "0a0b", "Kept", "0123456789");
    staff.dropReplyTo("sd", 1);
    staff.plugIn();
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(radioProp("2a", "Left", {"1:abcd1234 400 0 [Old]"}));
    remote.addProp(radioProp("2b", "Right", {}));
    remote.plugIn();
    startRunning();
    show.addTo(*app);

    openUploadDialog();
    const std::vector<std::string> names = {"Poi", "Bare", "Staff", "Left", "Right"};
    ASSERT_TRUE(framesUntil([&] { return ready(names); })) << "the devices are offered";

    // The show goes to every device's bank 3.
    clickAt(rowNamed("Poi")->rect.getCenter());
    for (const char* name : {"Bare", "Staff", "Left", "Right"})
        clickAt(rowNamed(name)->rect.getCenter(), KMOD_LCTRL);
    const auto& bank3 = uploadDialog()->banksPage->bankRows.at(2);
    // Each click makes its device blink: the upload waits until they are done.
    ASSERT_TRUE(framesUntil([&] { return bank3->isVisible() && ready(names); }));
    clickAt(bank3->labelRect.getCenter());
    ASSERT_TRUE(framesUntil([&] {
        return uploadDialog()->tracksPage->uploadManager->getRelations().empty() && poi.showOf(3).name == "Show" &&
               bare.showOf(3).name == "Show" && !staff.bankUid(3).empty() && remote.prop("0x2a")->fileBank == 3 &&
               remote.prop("0x2b")->fileBank == 3 && ready(names);
    })) << testing::PrintToString(statusTexts);

    // Each device chosen alone shows its own four banks, whatever the one before held.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"Right", {"Empty", "Empty", "Show +Erase", "Empty"}},
        {"Poi", {"Spin +Erase", "Empty", "Show +Erase", "Empty"}},
        {"Bare", {"Empty", "Empty", "Show +Erase", "Empty"}},
        {"Left", {"Old +Erase", "Empty", "Show +Erase", "Empty"}},
        {"Staff", {"Empty", "Kept +Erase", "Show +Erase", "Empty"}},
        {"Right", {"Empty", "Empty", "Show +Erase", "Empty"}},
    };
    for (const auto& [name, banks] : expected) {
        clickAt(rowNamed(name)->rect.getCenter());
        EXPECT_TRUE(framesUntil([&, &banks = banks] { return bankTexts() == banks; }, 20s))
            << name << ": " << testing::PrintToString(bankTexts());
    }
}

TEST_F(DeviceScreensRunTest, aDeviceChosenRightAfterTheDialogOpensShowsItsOwnBanksNeverThoseShownBefore)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(radioProp("2a", "Left", {"1:abcd1234 400 0 [Intro]", "3:abcd1235 400 0 [Finale]"}));
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Left"});
    chooseRows({"Left"});
    ASSERT_TRUE(framesUntil([&] { return ready({"Left"}) && rowNamed("Left")->isPrimary(); }));
    ASSERT_TRUE(framesUntil([&] { return bankTexts() == std::vector<std::string>{"Intro +Erase", "Empty", "Finale +Erase", "Empty"}; }))
        << testing::PrintToString(bankTexts());
    sendKeyPress(SDLK_4);
    ASSERT_TRUE(framesUntil([&] { return bankTexts()[3] == "Show +Erase" && ready({"Left"}); }))
        << testing::PrintToString(bankTexts());

    // Frames until `shown`; no frame may show a name of a show the chosen device does not hold.
    std::set<std::string> stale;
    const auto showsOnly = [&](const std::vector<std::string>& shown) {
        return framesUntil([&] {
            for (const auto& row : uploadDialog()->banksPage->bankRows)
                if (!row->hidden && (row->shownText() != row->fullName || row->eraseButton->hidden != row->fullName.empty()) &&
                    (row->shownText() != "Empty" && row->shownText() != "Unknown"))
                    stale.insert(row->shownText() + " for \"" + row->fullName + "\"");
            return bankTexts() == shown;
        });
    };

    // A pixel prop with nothing stored, plugged in while the dialog is closed, is chosen by the
    // first click after it opens again.
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !uploadDialog()->isOpen(); }));
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.plugIn();
    ASSERT_TRUE(framesUntil([&] {
        const auto props = devices()->getZpoiDevices();
        return props.size() == 1 && props[0]->isInitialized() && props[0]->areBanksKnown();
    }));
    openUploadDialog({"Poi"});
    // Arriving chose it not: Left, clicked before and still there, is the one chosen.
    EXPECT_EQ(choice(), "Poi:.. Left:sp ");
    chooseRows({"Poi"});
    ASSERT_TRUE(rowNamed("Poi") && rowNamed("Poi")->isPrimary());
    EXPECT_TRUE(showsOnly({"Empty", "Empty", "Empty", "Empty"})) << testing::PrintToString(bankTexts());
    EXPECT_EQ(stale, std::set<std::string>{});

    // The remote swapped for another whose eight props hold a show in bank 1 only: the first of
    // them is chosen by the first click after the dialog opens.
    clickAt(rowNamed("Left")->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return bankTexts()[3] == "Show +Erase"; })) << testing::PrintToString(bankTexts());
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(framesUntil([&] { return !uploadDialog()->isOpen(); }));
    remote.unplug();
    sim::RemoteSim other;
    other.setState({});
    for (int i = 0; i < 8; ++i)
        other.addProp(radioProp(std::to_string(40 + i), "Eight" + std::to_string(i), {"1:abcd1111 400 0 [A]"}));
    other.plugIn();
    ASSERT_TRUE(framesUntil([&] {
        const auto handles = devices()->getDeviceHandles();
        return handles.size() == 9 && std::none_of(handles.begin(), handles.end(), [](const auto& h) { return h->getName() == "Left"; });
    }));
    openUploadDialog();
    // With Left gone, nothing is chosen, and the bank page says to click.
    EXPECT_FALSE(devices()->getUploadSelectedHandle());
    EXPECT_TRUE(devices()->getSelectedHandles().empty());
    EXPECT_TRUE(framesUntil([&] { return uploadDialog()->banksPage->getShownMessage() == UploadBanks::noDeviceChosenText; }))
        << uploadDialog()->banksPage->getShownMessage();
    // The props' names come with their first answers, which may follow the opening.
    chooseRows({"Eight0"});
    ASSERT_TRUE(rowNamed("Eight0")->isPrimary());
    EXPECT_TRUE(showsOnly({"A +Erase", "Empty", "Empty", "Empty"})) << testing::PrintToString(bankTexts());
    EXPECT_EQ(stale, std::set<std::string>{});
}

TEST_F(DeviceScreensRunTest, aBankListThatDidNotComeReadsUnknownUntilTheDeviceAnswersAgain)
{
    sim::Rq2Sim staff;
    staff.setName("Staff");
    staff.addShow(2, "0a0b", "Kept", "0123456789");
    staff.dropReplyTo("sd", 1);
    staff.plugIn();
    startRunning();
    show.addTo(*app);

    openUploadDialog({"Staff"});
    chooseRows({"Staff"});
    ASSERT_TRUE(framesUntil([&] { return rowNamed("Staff") && rowNamed("Staff")->isPrimary(); }));
    const std::vector<std::string> unknown = {"Unknown", "Unknown", "Unknown", "Unknown"};
    ASSERT_TRUE(framesUntil([&] { return bankTexts() == unknown || staff.commandsStartingWith("sd").size() > 1; }))
        << testing::PrintToString(bankTexts());
    // The open dialog's passes ask again; the device answers this time.
    EXPECT_TRUE(framesUntil([&] { return bankTexts() == std::vector<std::string>{"Empty", "Kept +Erase", "Empty", "Empty"}; }))
        << testing::PrintToString(bankTexts());
}

TEST_F(DeviceScreensRunTest, eraseAsksFirstAndOnlyAConfirmedEraseReachesThePropsThatHoldAShow)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    remote.addProp(radioProp("2b", "Right", {}));
    remote.plugIn();
    startRunning();
    show.addTo(*app);

    // Both chosen, Near last: its banks are shown.
    openUploadDialog();
    ASSERT_TRUE(framesUntil([&] { return ready({"Near", "Right"}); }));
    clickAt(rowNamed("Right")->rect.getCenter());
    clickAt(rowNamed("Near")->rect.getCenter(), KMOD_LCTRL);
    const auto& row = *uploadDialog()->banksPage->bankRows.at(0);
    ASSERT_TRUE(framesUntil([&] { return !row.hidden && row.shownText() == "Old" && !row.eraseButton->hidden; }))
        << row.shownText();
    ASSERT_TRUE(rowNamed("Right")->isSelected());

    // Asked, and turned down: nothing is sent.
    clickAt(row.eraseButton->rect.getCenter());
    auto question = openQuestion();
    ASSERT_TRUE(question) << "Erase asks first";
    EXPECT_EQ(question->text, "Erase \"Old\" from Bank 1?\n\nBank 1 is erased on every selected device.");
    answer(question, "Cancel");
    ASSERT_FALSE(openQuestion());
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(remote.countCommands("dcmd 0x2a,fd abcd1234"), 0);
    EXPECT_EQ(row.shownText(), "Old");

    // Asked again and confirmed: the show goes.
    clickAt(row.eraseButton->rect.getCenter());
    question = openQuestion();
    ASSERT_TRUE(question);
    answer(question, "Erase");
    EXPECT_TRUE(framesUntil([&] { return remote.countCommands("dcmd 0x2a,fd abcd1234") == 1; }))
        << testing::PrintToString(remote.commands());
    EXPECT_TRUE(framesUntil([&] { return row.shownText() == "Empty"; })) << row.shownText();
    // Right's list names no show in bank 1: it is asked to erase nothing, least of all a file
    // without an id.
    for (const auto& command : remote.commands())
        EXPECT_NE(command.rfind("dcmd 0x2b,fd", 0), 0u) << command;
}

TEST_F(DeviceScreensRunTest, aDoubleClickOnADevicesNameRenamesItHoweverSlowTheFramesBetweenItsPresses)
{
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog();
    ASSERT_TRUE(framesUntil([&] { return ready({"Poi"}); }));
    const auto row = rowNamed("Poi");
    const vec2 at = row->getNameField().boxRect().getCenter();
    const int x = int(at.x), y = int(at.y);
    clickAt(at);
    ASSERT_FALSE(row->isEditing());

    // Two presses the desktop counted apart reach the application in one frame: no double click.
    clock.advance(1.0);
    for (int i = 0; i < 2; ++i) {
        sendMouseDown(x, y);
        sendMouseUp(x, y);
    }
    frame();
    EXPECT_FALSE(row->isEditing());

    // A double click whose presses come a slow frame apart (half a second between them).
    clock.advance(1.0);
    sendMouseDown(x, y, SDL_BUTTON_LEFT, KMOD_NONE, 1);
    sendMouseUp(x, y, SDL_BUTTON_LEFT, KMOD_NONE, 1);
    frame();
    clock.advance(0.5);
    frame();
    sendMouseDown(x, y, SDL_BUTTON_LEFT, KMOD_NONE, 2);
    sendMouseUp(x, y, SDL_BUTTON_LEFT, KMOD_NONE, 2);
    frame();
    ASSERT_TRUE(row->isEditing()) << "the name is editable";
    for (char c : std::string("bo"))
        sendKeyPress(static_cast<SDL_Keycode>(c));
    // The prop blinks for the click first, as a user's typing gives it time to.
    ASSERT_TRUE(framesUntil([&] { return !row->handle->isPortBusy(); }));
    sendKeyPress(SDLK_RETURN);
    frame();
    EXPECT_TRUE(framesUntil([&] { return poi.deviceName() == "bo" && row->handle->getName() == "bo"; }))
        << poi.deviceName();
}

TEST_F(DeviceScreensRunTest, aFailedUploadToARadioPropSaysWhatFailedOnTheStatusLine)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    // The prop refuses every new file, as one whose memory is taken.
    remote.watchCommands([&](const std::string& command) {
        if (command.rfind("hswr 0x2a,", 0) == 0 && command.find(",b1,") != std::string::npos) {
            sim::RemoteSim::Reply refused;
            refused.final = "CMD>Error 7";
            remote.scriptOnce(command, refused);
        }
    });
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Near"});
    chooseRows({"Near"});
    ASSERT_TRUE(framesUntil([&] { return ready({"Near"}) && rowNamed("Near")->isPrimary(); }));
    sendKeyPress(SDLK_1);

    const std::string failure = "Upload to Bank 1 failed: Can't write data";
    EXPECT_TRUE(framesUntil([&] { return statusTexts.count(failure) > 0; })) << testing::PrintToString(statusTexts);
    EXPECT_EQ(uploadDialog()->banksPage->getShownMessage(), "ERROR: Can't write data");
    EXPECT_EQ(std::count_if(statusTexts.begin(), statusTexts.end(),
                            [](const std::string& t) { return t.rfind("Upload finished", 0) == 0; }),
              0);
}

TEST_F(DeviceScreensRunTest, anUploadTheRemoteFallsSilentInSaysSoOnTheStatusLineAndTheIndicatorFollowsTheSilence)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Near"});
    chooseRows({"Near"});
    ASSERT_TRUE(framesUntil([&] { return ready({"Near"}) && rowNamed("Near")->isPrimary(); }));
    const auto& indicator = *uploadDialog()->banksPage->deviceIndicator;
    const auto& bar = app->getGui().statusMessageBar;
    const auto finished = [&] { return bar.visibleText().rfind("Upload finished ", 0) == 0; };
    sendKeyPress(SDLK_1);
    ASSERT_TRUE(framesUntil([&] { return finished() && ready({"Near"}); })) << testing::PrintToString(statusTexts);
    const std::string answering = indicator.getText();

    // The next upload: the remote answers nothing from its first command on. The indicator says
    // so while the upload's retries go on, and the last outcome stays until the new one comes.
    remote.peer().dropReplies(1000000);
    sendKeyPress(SDLK_2);
    ASSERT_TRUE(framesUntil([&] { return indicator.getText() != answering; }, 120s)) << indicator.getText();
    EXPECT_TRUE(finished()) << bar.visibleText();
    const auto failed = [&] { return bar.visibleText().rfind("Upload to Bank 2 failed: ", 0) == 0; };
    ASSERT_TRUE(framesUntil(failed, 180s)) << bar.visibleText() << " / " << testing::PrintToString(statusTexts);
    EXPECT_EQ(bar.visibleText(), "Upload to Bank 2 failed: " + uploadDialog()->banksPage->getShownMessage().substr(7));
    // Read long after, the line still names the failure.
    for (int i = 0; i < 600; ++i)
        frame();
    EXPECT_TRUE(failed()) << bar.visibleText();
    EXPECT_NE(indicator.getText(), answering);
}

TEST_F(DeviceScreensRunTest, aBankLeftUnknownByASilentRemoteIsReadAgainOnceItAnswers)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearPropWithAShow());
    // Silent from the moment the show's last block is written: the bank list is not read.
    std::atomic<bool> struck = false;
    remote.watchCommands([&](const std::string& command) {
        if (!struck && command.rfind("hswr 0x2a,h", 0) == 0) {
            struck = true;
            remote.peer().dropReplies(1000000);
        }
    });
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Near"});
    chooseRows({"Near"});
    const auto& row = *uploadDialog()->banksPage->bankRows.at(1);
    ASSERT_TRUE(framesUntil([&] { return ready({"Near"}) && rowNamed("Near")->isPrimary() && !row.hidden; }));
    sendKeyPress(SDLK_2);
    ASSERT_TRUE(framesUntil([&] { return struck.load(); }));
    ASSERT_TRUE(framesUntil([&] { return row.shownText() == "Unknown"; }, 180s)) << row.shownText();

    // The remote answers again: the bank list is read again, and the bank tells what it holds.
    remote.peer().dropReplies(0);
    EXPECT_TRUE(framesUntil([&] { return row.shownText() == "Show"; })) << row.shownText();
}

TEST_F(DeviceScreensRunTest, runningTheShowOnTheDevicesWarnsOfABankThatIsEmptyOnOne)
{
    sim::ZpoiSim poi;
    poi.setDeviceName("Poi");
    poi.addShow(1, 1, "Spin", {});
    poi.plugIn();
    sim::ZpoiSim bare;
    bare.setDeviceName("Bare");
    bare.plugIn();
    startRunning();
    show.addTo(*app);
    ASSERT_TRUE(framesUntil([&] {
        const auto props = devices()->getZpoiDevices();
        return props.size() == 2 && std::all_of(props.begin(), props.end(), [](const auto& p) {
                   return p->isInitialized() && p->areBanksKnown() && !p->getDeviceName().empty();
               });
    }));

    currentBank = 0;
    sendMouseMove(600, 600);
    sendKeyPress(SDLK_r);
    const std::string warning = "Bank 1 is empty on Bare: nothing plays there";
    // Read while the show runs, in place of "Show running".
    const auto& bar = app->getGui().statusMessageBar;
    EXPECT_TRUE(framesUntil([&] { return isPlaying && bar.visibleText() == warning && bar.showsOverShow(); }))
        << testing::PrintToString(statusTexts);
    sendKeyPress(SDLK_s);
    frame();
}

TEST_F(DeviceScreensRunTest, liveControlNamesTheRadioPropsItNoLongerReaches)
{
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(radioProp("2a", "Left", {}));
    remote.addProp(radioProp("2b", "Right", {}));
    remote.plugIn();
    startRunning();
    const auto inGroup = [&](const std::string& name) {
        const auto remotes = devices()->getRemoteDevices();
        if (remotes.empty())
            return false;
        for (const auto& prop : remotes.front()->slaveList->getSlaves(false))
            if (prop->mainVariables->getName() == name)
                return prop->isInGroup();
        return false;
    };
    ASSERT_TRUE(framesUntil([&] { return inGroup("Left") && inGroup("Right"); }));
    clock.advance(DeviceList::idleCheckInterval + 1.0);

    sendMouseMove(600, 600);
    sendKeyPress(SDLK_j);
    const auto live = app->getGui().liveControlDialog;
    ASSERT_TRUE(framesUntil([&] { return live->isOpen(); }));
    EXPECT_EQ(live->noticeText(), "");

    // Right drops out of range: it stops answering, and the remote's passes find it gone.
    remote.editProp("0x2b", [](sim::RemoteSim::Prop& prop) {
        prop.listLine = "GRP>R:s;DA:2b;FL:IG----";
        prop.outOfRange = true;
    });
    int asked = remote.countCommands("glist 0x2b");
    EXPECT_TRUE(framesUntil([&] {
        const auto remotes = devices()->getRemoteDevices();
        // The next pass once the one before has had its answers.
        if (remote.countCommands("glist 0x2b") != asked && !remotes.empty() && remotes.front()->isIdle()) {
            asked = remote.countCommands("glist 0x2b");
            clock.advance(DeviceList::idleCheckInterval + 1.0);
        }
        return live->noticeText() == "Out of range: Right";
    })) << live->noticeText();
    EXPECT_TRUE(inGroup("Left"));
}

TEST_F(DeviceScreensRunTest, theServiceListSaysWhyThePropsOfARemoteTooOldForThemAreGrey)
{
    sim::RemoteSim remote;
    sim::RemoteSim::State state;
    state.date = "20180101120000";
    remote.setState(state);
    remote.addProp(radioProp("2a", "Near", {}));
    remote.plugIn();
    startRunning();
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    const auto propLine = [&]() -> std::shared_ptr<ServiceListLine> {
        for (const auto& line : service->listContent->lines())
            if (line->handle->isSlaveHandle())
                return line;
        return nullptr;
    };
    ASSERT_TRUE(framesUntil([&] { return service->isOpen() && propLine() && propLine()->handle->getName() == "Near"; }));
    const auto line = propLine();
    tooltipRequest = TooltipRequest();
    sendMouseMove(int(line->rect.x1) + 200, int(line->rect.y1) + 8);
    frame();
    EXPECT_EQ(Cursor::get()->getTooltipText(), std::string("Near\n") + SlaveDevice::remoteTooOldText);

    // Its page says it too, clear of the page's buttons.
    clickAt(vec2(line->rect.x1 + 200.0f, line->rect.y1 + 8.0f));
    const auto page = service->slavePage;
    // The text as drawn, its wrapped lines joined again.
    const auto shownNotice = [&] {
        std::string text = page->remoteNoticeLabel ? page->remoteNoticeLabel->displayText : "";
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    ASSERT_TRUE(framesUntil([&] {
        return page->active && page->handle && page->handle->getName() == "Near" &&
               shownNotice() == SlaveDevice::remoteTooOldText;
    })) << shownNotice();
    // In the place of the memory row, which the remote cannot read, clear of the rows around it.
    const Rectf notice = page->remoteNoticeLabel->rect;
    EXPECT_GT(notice.getHeight(), 20.0f) << "wrapped";
    for (const auto& c : page->components) {
        if (c != page->remoteNoticeLabel && !c->hidden && c->rect.getHeight() > 0.0f) {
            EXPECT_FALSE(notice.intersects(c->rect)) << c->rect.y1 << "-" << c->rect.y2 << " vs " << notice.y1 << "-"
                                                     << notice.y2;
        }
    }

    // Nothing on the page asks the prop for what its remote cannot carry to it.
    const auto button = [&](const std::string& label) -> std::shared_ptr<Button> {
        for (const auto& c : page->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label)
                return b;
        return nullptr;
    };
    const int pings = remote.countCommands("gping 0x2a");
    for (const char* label : {"Ping", "Device Config", "Switch Off"}) {
        const auto b = button(label);
        ASSERT_TRUE(b) << label;
        EXPECT_TRUE(b->isInactive()) << label;
        clickAt(b->rect.getCenter());
    }
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_EQ(remote.countCommands("gping 0x2a"), pings);
    const auto commands = remote.commands();
    EXPECT_TRUE(std::none_of(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("goff", 0) == 0; }))
        << testing::PrintToString(commands);
    EXPECT_FALSE(openQuestion()) << "no password asked for the configurator";
    EXPECT_FALSE(app->getGui().configDialog->isOpen());
}

TEST_F(DeviceScreensRunTest, devicesThatComeAndGoWhileTheUploadDialogIsOpenChangeNoChoice)
{
    sim::ZpoiSim pix;
    pix.setDeviceName("Pix");
    pix.plugIn();
    sim::RemoteSim first;
    first.setState({});
    first.addProp(radioProp("2a", "PoiL", {}));
    first.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog();
    ASSERT_TRUE(framesUntil([&] { return ready({"Pix", "PoiL"}); })) << "the devices are offered";

    // PoiL clicked; the show goes to its bank 4.
    clickAt(rowNamed("PoiL")->rect.getCenter());
    ASSERT_TRUE(framesUntil([&] { return ready({"PoiL"}); }));
    sendKeyPress(SDLK_4);
    ASSERT_TRUE(framesUntil([&] { return first.prop("0x2a")->fileBank == 4 && ready({"PoiL"}); }))
        << testing::PrintToString(statusTexts);

    // A second remote and another pixel prop arrive; the pixel prop takes a row above PoiL's.
    sim::RemoteSim second;
    second.setState({});
    second.addProp(radioProp("40", "NewA", {}));
    second.addProp(radioProp("41", "NewB", {}));
    second.plugIn();
    sim::ZpoiSim late;
    late.setDeviceName("Late");
    late.plugIn();
    ASSERT_TRUE(framesUntil([&] { return ready({"Pix", "Late", "PoiL", "NewA", "NewB"}); })) << choice();
    for (int i = 0; i < 120; ++i)
        frame();
    EXPECT_EQ(choice(), "Pix:.. Late:.. PoiL:sp NewA:.. NewB:.. ");
    EXPECT_TRUE(uploadDialog()->banksPage->primary && uploadDialog()->banksPage->primary->getName() == "PoiL");

    // Bank 2 goes to PoiL alone.
    sendKeyPress(SDLK_2);
    ASSERT_TRUE(framesUntil([&] { return first.prop("0x2a")->fileBank == 2 && ready({"PoiL"}); }))
        << testing::PrintToString(statusTexts);
    for (const char* address : {"0x40", "0x41"})
        EXPECT_EQ(second.prop(address)->fileBank, -1) << address;
    EXPECT_TRUE(pix.showOf(2).name.empty());
    EXPECT_TRUE(late.showOf(2).name.empty());

    // The prop that leaves takes the choice with it, and a device leaving chooses no other.
    first.unplug();
    ASSERT_TRUE(framesUntil([&] { return !rowNamed("PoiL") && ready({"Pix", "Late", "NewA", "NewB"}); })) << choice();
    EXPECT_EQ(choice(), "Pix:.. Late:.. NewA:.. NewB:.. ");
    statusTexts.clear();
    sendKeyPress(SDLK_3);
    EXPECT_TRUE(framesUntil([&] {
        return statusTexts.count("No device selected, or the selected ones are busy: nothing was uploaded.") > 0;
    })) << testing::PrintToString(statusTexts);
    for (const char* address : {"0x40", "0x41"})
        EXPECT_EQ(second.prop(address)->fileBank, -1) << address;
    EXPECT_TRUE(pix.showOf(3).name.empty());
    EXPECT_TRUE(late.showOf(3).name.empty());
}

// However the dialog opens (U, the menu bar's Upload), and whatever window was open while they
// came, devices that arrive while the upload dialog is closed are chosen by no opening: the choice
// stays with the prop the performer clicked, and the bank keys write into it alone. Without it,
// nothing is chosen.
TEST_F(DeviceScreensRunTest, aDeviceThatArrivesWhileTheUploadDialogIsClosedIsChosenByNoOpening)
{
    sim::RemoteSim second;
    second.setState({});
    second.useFixedLink();
    second.addProp(radioProp("40", "NewA", {}));
    second.addProp(radioProp("41", "NewB", {}));
    second.plugIn();
    sim::RemoteSim first;
    first.setState({});
    first.useFixedLink();
    first.addProp(radioProp("2a", "PoiL", {}));
    sim::ZpoiSim pix;
    pix.setDeviceName("PxC");
    startRunning();
    show.addTo(*app);

    const auto byKey = [&] {
        sendMouseMove(600, 600);
        frame();
        sendKeyPress(SDLK_u);
    };
    const auto byMenu = [&] { clickAt(app->getGui().mainMenu->uploadButton->rect.getCenter()); };
    const auto openWith = [&](const std::function<void()>& opener, const std::vector<std::string>& listed) {
        ASSERT_TRUE(framesUntil([&] { return !uploadDialog()->isOpen(); }));
        ASSERT_TRUE(framesUntil([&] {
            const auto handles = devices()->getDeviceHandles();
            return std::all_of(listed.begin(), listed.end(), [&](const std::string& name) { return isListed(handles, name); });
        })) << testing::PrintToString(listed);
        opener();
        ASSERT_TRUE(framesUntil([&] { return uploadDialog()->isOpen() && ready(listed); })) << choice();
    };
    const auto closeUpload = [&] {
        sendKeyPress(SDLK_ESCAPE);
        ASSERT_TRUE(framesUntil([&] { return !uploadDialog()->isOpen(); }));
    };
    // Another window open while a device comes: its key opens it, Escape closes it.
    const auto whileOpen = [&](SDL_Keycode key, const std::shared_ptr<Dialog>& dialog, const std::function<void()>& arrive) {
        sendMouseMove(600, 600);
        frame();
        sendKeyPress(key);
        ASSERT_TRUE(framesUntil([&] { return dialog->isOpen(); }));
        arrive();
        sendKeyPress(SDLK_ESCAPE);
        ASSERT_TRUE(framesUntil([&] { return !dialog->isOpen(); }));
    };

    // The first opening chooses nothing; NewA is clicked.
    ASSERT_NO_FATAL_FAILURE(openWith(byKey, {"NewA", "NewB"}));
    EXPECT_EQ(choice(), "NewA:.. NewB:.. ");
    EXPECT_TRUE(framesUntil([&] { return uploadDialog()->banksPage->getShownMessage() == UploadBanks::noDeviceChosenText; }));
    chooseRows({"NewA"});
    ASSERT_EQ(choice(), "NewA:sp NewB:.. ");
    ASSERT_NO_FATAL_FAILURE(closeUpload());

    // A pixel prop plugged in with no window open; the menu bar's Upload opens the dialog.
    pix.plugIn();
    ASSERT_NO_FATAL_FAILURE(openWith(byMenu, {"PxC", "NewA", "NewB"}));
    EXPECT_EQ(choice(), "PxC:.. NewA:sp NewB:.. ");
    ASSERT_NO_FATAL_FAILURE(closeUpload());

    // A remote plugged in while the service dialog is open.
    ASSERT_NO_FATAL_FAILURE(whileOpen(SDLK_d, app->getGui().serviceDialog, [&] {
        first.plugIn();
        ASSERT_TRUE(framesUntil([&] { return first.countCommands("dcmd 0x2a,sd") > 0; }));
    }));
    ASSERT_NO_FATAL_FAILURE(openWith(byKey, {"PxC", "NewA", "NewB", "PoiL"}));
    EXPECT_EQ(choice(), "PxC:.. NewA:sp NewB:.. PoiL:.. ");
    ASSERT_NO_FATAL_FAILURE(closeUpload());

    // The same remote plugged in again while live control is open.
    ASSERT_NO_FATAL_FAILURE(whileOpen(SDLK_j, app->getGui().liveControlDialog, [&] {
        const int read = first.countCommands("dcmd 0x2a,sd");
        first.unplug();
        ASSERT_TRUE(framesUntil([&] { return !isListed(devices()->getDeviceHandles(), "PoiL"); }));
        first.plugInAgain();
        ASSERT_TRUE(framesUntil([&] { return first.countCommands("dcmd 0x2a,sd") > read; }));
    }));
    ASSERT_NO_FATAL_FAILURE(openWith(byMenu, {"PxC", "NewA", "NewB", "PoiL"}));
    EXPECT_EQ(choice(), "PxC:.. NewA:sp NewB:.. PoiL:.. ");

    // Bank 2 goes into NewA alone.
    sendKeyPress(SDLK_2);
    ASSERT_TRUE(framesUntil([&] { return second.prop("0x40")->fileBank == 2 && ready({"NewA"}); }))
        << testing::PrintToString(statusTexts);
    EXPECT_EQ(second.prop("0x41")->fileBank, -1);
    EXPECT_EQ(first.prop("0x2a")->fileBank, -1);
    EXPECT_TRUE(pix.showOf(2).name.empty());
    ASSERT_NO_FATAL_FAILURE(closeUpload());

    // NewA's remote leaves while the dialog is closed: the next opening chooses none, and a bank
    // key writes nowhere.
    second.unplug();
    ASSERT_TRUE(framesUntil([&] { return !isListed(devices()->getDeviceHandles(), "NewA"); }));
    ASSERT_NO_FATAL_FAILURE(openWith(byKey, {"PxC", "PoiL"}));
    EXPECT_EQ(choice(), "PxC:.. PoiL:.. ");
    statusTexts.clear();
    sendKeyPress(SDLK_3);
    EXPECT_TRUE(framesUntil([&] {
        return statusTexts.count("No device selected, or the selected ones are busy: nothing was uploaded.") > 0;
    })) << testing::PrintToString(statusTexts);
    EXPECT_EQ(first.prop("0x2a")->fileBank, -1);
    EXPECT_TRUE(pix.showOf(3).name.empty());
}

TEST_F(DeviceScreensRunTest, aCutOutcomeShowsWholeUnderAPointerThatRestsOnTheStatusLine)
{
    sim::ZpoiSim poi("ZPOI4_72_v0.44_x", 4096);
    poi.setDeviceName("Poi");
    poi.refuseWrite("E1: Can't write data");
    poi.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Poi"});
    chooseRows({"Poi"});
    ASSERT_TRUE(framesUntil([&] { return ready({"Poi"}) && rowNamed("Poi")->isPrimary(); }));

    // The pointer rests on the status line before the outcome comes, and does not move again.
    sendMouseMove(60, 790);
    frame();
    const auto& bar = app->getGui().statusMessageBar;
    sendKeyPress(SDLK_2);
    ASSERT_TRUE(framesUntil([&] { return bar.visibleText().rfind("Upload to Bank 2 failed: ", 0) == 0; }))
        << testing::PrintToString(statusTexts);
    const std::string outcome = bar.visibleText();
    EXPECT_NE(outcome.find("Can't write data"), std::string::npos) << outcome;
    EXPECT_TRUE(framesUntil([&] { return Cursor::get()->getTooltipText() == outcome; }))
        << Cursor::get()->getTooltipText();
}

// Five radio props behind one slow remote take one bank key's show one after another: "Upload
// finished" comes once, when all five hold it, and a page action refused while they are written
// says so at once.
TEST_F(DeviceScreensRunTest, anUploadToSeveralRadioPropsSaysUploadFinishedOnceAndARefusalMeanwhileAtOnce)
{
    LogCapture log;
    sim::RemoteSim remote;
    remote.setState({});
    const std::vector<std::string> ids = {"2a", "2b", "2c", "2d", "2e"};
    std::vector<std::string> names;
    for (const auto& id : ids) {
        names.push_back("Prop" + id);
        remote.addProp(radioProp(id, names.back(), {}));
    }
    // Once armed, the next show command to a prop other than the last waits until the test lets
    // the remote's answers go: the upload is then surely in the middle.
    std::atomic<bool> armed = false;
    std::atomic<bool> held = false;
    remote.watchCommands([&](const std::string& command) {
        if (armed && !held && command.rfind("hswr 0x2", 0) == 0 && command.rfind("hswr 0x2e", 0) != 0) {
            remote.peer().holdReplies(true);
            held = true;
        }
    });
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog(names);
    ASSERT_TRUE(framesUntil([&] { return ready(names); }));
    chooseRows(names);
    ASSERT_TRUE(framesUntil([&] { return ready(names); }));

    const auto holds = [&](const std::string& address) {
        const auto prop = remote.prop(address);
        return prop && prop->fileClosed && prop->fileBank == 1;
    };
    const auto allHold = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return holds("0x" + id); });
    };
    const auto& bar = app->getGui().statusMessageBar;
    // Frames on a clock that stands still, and clicks half a second apart: the slow remote's
    // transfer never seems stalled. Every frame that shows "Upload finished" must find all five
    // written.
    constexpr double kApart = 0.5;
    bool finishedEarly = false;
    const auto watch = [&](const std::function<bool()>& condition) {
        return waitFor([&] {
            frame();
            if (bar.visibleText().rfind("Upload finished", 0) == 0 && !allHold())
                finishedEarly = true;
            return condition();
        });
    };
    // Slow enough that the props are still written while the performer goes to the remote's page.
    remote.peer().setLineRate(2400);
    sendKeyPress(SDLK_1);
    ASSERT_TRUE(watch([&] { return countStarting(remote, "hswr 0x2a,o") > 0; }));

    // Meanwhile the remote's page: Turn off Devices.
    sendKeyPress(SDLK_ESCAPE);
    ASSERT_TRUE(watch([&] { return !uploadDialog()->isOpen(); }));
    sendMouseMove(600, 600);
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    std::shared_ptr<ServiceListLine> remoteLine;
    ASSERT_TRUE(watch([&] {
        for (const auto& line : service->listContent->lines())
            if (line->handle->isMasterHandle())
                remoteLine = line;
        return service->isOpen() && remoteLine;
    }));
    clickAt(remoteLine->rect.getUpperLeft() + vec2(300.0f, 15.0f), KMOD_NONE, kApart);
    const auto page = service->masterPage;
    ASSERT_TRUE(watch([&] { return page->turnOffButton && !page->turnOffButton->isInactive(); }));
    clickAt(page->turnOffButton->rect.getCenter(), KMOD_NONE, kApart);
    const auto question = openQuestion();
    ASSERT_TRUE(question);
    armed = true;
    ASSERT_TRUE(watch([&] { return held.load(); })) << "the upload was over before the question was answered";
    ASSERT_FALSE(holds("0x2e"));
    answer(question, "Turn off", kApart);
    // Refused, and said at once: an outcome shown already gives way after its second (61 frames).
    int frames = 0;
    watch([&] { return bar.visibleText() == RemoteDevice::busyText || ++frames > 61; });
    EXPECT_EQ(bar.visibleText(), RemoteDevice::busyText);
    EXPECT_FALSE(holds("0x2e"));
    EXPECT_EQ(log.count("Status: Upload finished"), 0);

    remote.peer().holdReplies(false);
    remote.peer().setLineRate(0);
    ASSERT_TRUE(watch([&] { return allHold() && uploadDialog()->tracksPage->uploadManager->getRelations().empty(); }))
        << testing::PrintToString(statusTexts);
    ASSERT_TRUE(watch([&] { return bar.visibleText().rfind("Upload finished ", 0) == 0; })) << bar.visibleText();
    EXPECT_FALSE(finishedEarly);
    EXPECT_EQ(log.count("Status: Upload finished"), 1);
    EXPECT_EQ(countStarting(remote, "goff"), 0);
    remote.watchCommands(nullptr);
}

// With two remotes, the one that does not answer is named; its words, like every outcome, stay on
// the line until the next message. A channel change it does not answer says so too, each time.
TEST_F(DeviceScreensRunTest, theRemotesPageNamesTheSilentOneOfTwoRemotesAndTheWordsStayUntilTheNextMessage)
{
    LogCapture log;
    sim::RemoteSim first;
    first.setState({});
    first.addProp(nearProp());
    first.plugIn();
    startRunning();
    ASSERT_TRUE(framesUntil([&] { return first.countCommands("dcmd 0x2a,sd") > 0; }));
    sim::RemoteSim second;
    second.setState({});
    second.addProp(radioProp("40", "Far", {}));
    second.plugIn();
    ASSERT_TRUE(framesUntil([&] { return second.countCommands("dcmd 0x40,sd") > 0 && devices()->getRemoteDevices().size() == 2; }));

    sendMouseMove(600, 600);
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    const auto silentRemote = devices()->getRemoteDevices().at(1);
    const auto silentLine = [&]() -> std::shared_ptr<ServiceListLine> {
        for (const auto& line : service->listContent->lines())
            if (line->handle->isMasterHandle() && line->handle->getMasterRemote() == silentRemote)
                return line;
        return nullptr;
    };
    ASSERT_TRUE(framesUntil([&] { return service->isOpen() && silentLine() && silentLine()->handle->isInRange(); }));
    clickAt(silentLine()->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    const auto page = service->masterPage;
    ASSERT_TRUE(framesUntil([&] {
        return page->remote == silentRemote && !page->resetButton->isInactive() && silentRemote->isIdle();
    }));

    // From Reset Remote on, the second remote answers nothing.
    second.watchCommands([&](const std::string& command) {
        if (command.rfind("mset ureset", 0) == 0)
            second.peer().dropReplies(1000000);
    });
    const std::string silent = "Remote control 2 did not answer";
    const auto& bar = app->getGui().statusMessageBar;
    clickAt(page->resetButton->rect.getCenter());
    const auto question = openQuestion();
    ASSERT_TRUE(question);
    answer(question, "Reset");
    ASSERT_TRUE(framesUntil([&] { return bar.visibleText() == silent; })) << testing::PrintToString(statusTexts);
    EXPECT_GT(second.countCommands("mset ureset,1"), 0);
    EXPECT_EQ(countStarting(first, "mset ureset"), 0);
    // Ten seconds on, nothing else said: the words are still there.
    for (int i = 0; i < 600; ++i) {
        frame();
        clock.advance(1.0 / 60.0);
    }
    EXPECT_EQ(bar.visibleText(), silent);

    // A channel and Change, twice: each unanswered change says so.
    for (const char* channel : {"2443", "2449"}) {
        SCOPED_TRACE(channel);
        const int told = log.count("Status: " + silent);
        clickAt(page->frequencyList->rect.getCenter());
        const auto row = openMenuRow(channel);
        ASSERT_TRUE(row);
        clickAt(row->rect.getCenter());
        ASSERT_EQ(silentRemote->selectedFrequency, std::stoi(channel));
        ASSERT_TRUE(framesUntil([&] { return !page->changeButton->isInactive(); }));
        clickAt(page->changeButton->rect.getCenter());
        EXPECT_TRUE(framesUntil([&] { return log.count("Status: " + silent) > told; }))
            << testing::PrintToString(statusTexts);
        EXPECT_GT(second.countCommands(std::string("mset rfreq,") + channel), 0);
        EXPECT_EQ(bar.visibleText(), silent);
    }
    EXPECT_EQ(countStarting(first, "mset rfreq"), 0);
    second.watchCommands(nullptr);
    second.peer().dropReplies(0);
}

// Closing the window while a show is on its way to a pixel prop and a radio prop asks first and
// names each by the name it told; once both hold the show, the close quits at once.
TEST_F(DeviceScreensRunTest, theQuitQuestionDuringAnUploadNamesEachDeviceItIsOnItsWayTo)
{
    sim::ZpoiSim pix;
    pix.setDeviceName("Pix");
    pix.plugIn();
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    remote.plugIn();
    startRunning();
    show.addTo(*app);
    openUploadDialog({"Pix", "Near"});
    chooseRows({"Pix", "Near"});
    ASSERT_TRUE(framesUntil([&] { return ready({"Pix", "Near"}); }));

    // The close comes in the frame of the bank key.
    sendKeyPress(SDLK_2);
    sendWindowClose();
    std::shared_ptr<ConfirmDialog> question;
    ASSERT_TRUE(framesUntil([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_FALSE(app->isQuitRequested());
    EXPECT_NE(question->text.find("A show upload to Pix\n"), std::string::npos) << question->text;
    EXPECT_NE(question->text.find("A show upload to Near\n"), std::string::npos) << question->text;
    EXPECT_EQ(question->text.find("An upload of a show"), std::string::npos) << question->text;
    answer(question, "Cancel");
    ASSERT_TRUE(framesUntil([&] { return openQuestion() == nullptr; }));

    ASSERT_TRUE(framesUntil([&] {
        const auto prop = remote.prop("0x2a");
        return pix.showOf(2).name == "Show" && prop && prop->fileClosed && prop->fileBank == 2 &&
               uploadDialog()->tracksPage->uploadManager->getRelations().empty() && ready({"Pix", "Near"});
    })) << testing::PrintToString(statusTexts);
    EXPECT_FALSE(app->isQuitRequested());
    sendWindowClose();
    app->processEvents();
    EXPECT_TRUE(app->isQuitRequested());
}

TEST_F(DeviceScreensRunTest, theRemotePagesActionsThatGoUnansweredOrAreRefusedSayItOnTheStatusLine)
{
    LogCapture log;
    sim::RemoteSim remote;
    remote.setState({});
    remote.addProp(nearProp());
    remote.plugIn();
    startRunning();
    sendKeyPress(SDLK_d);
    const auto service = app->getGui().serviceDialog;
    const auto remoteLine = [&]() -> std::shared_ptr<ServiceListLine> {
        for (const auto& line : service->listContent->lines())
            if (line->handle->isMasterHandle())
                return line;
        return nullptr;
    };
    ASSERT_TRUE(framesUntil([&] { return service->isOpen() && remoteLine() && remoteLine()->handle->isInRange(); }));
    clickAt(remoteLine()->rect.getUpperLeft() + vec2(300.0f, 15.0f));
    const auto page = service->masterPage;
    const auto sent = [&](const std::string& prefix) {
        const auto commands = remote.commands();
        return std::count_if(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    };
    // The page's buttons are there to press, and the remote has had its say.
    const auto answering = [&] {
        const auto remotes = devices()->getRemoteDevices();
        return service->shownPage() == ServiceDialog::masterPageIndex && page->addToGroupButton &&
               !page->addToGroupButton->isInactive() && !page->resetButton->isInactive() && remotes.size() == 1 &&
               remotes.front()->isIdle();
    };
    // Each time the line shows the words, it logs them: the same words again count as news.
    const std::string silence = std::string("Status: ") + RemoteDevice::liveSilenceText;
    int toldBefore = 0;
    const auto told = [&] { return log.count(silence) > toldBefore; };
    ASSERT_TRUE(framesUntil(answering));

    // While an upload or update holds the remote, Turn off Devices is not sent, and the status
    // line says so.
    const auto queue = devices()->getRemoteDevices().front()->cmdQueue;
    queue->lock();
    statusTexts.clear();
    clickAt(page->turnOffButton->rect.getCenter());
    const auto offQuestion = openQuestion();
    ASSERT_TRUE(offQuestion);
    answer(offQuestion, "Turn off");
    EXPECT_TRUE(framesUntil([&] { return statusTexts.count(RemoteDevice::busyText) > 0; }))
        << testing::PrintToString(statusTexts);
    queue->unlock();
    EXPECT_EQ(sent("goff"), 0);
    ASSERT_TRUE(framesUntil(answering));

    // Reset Remote's replies come cut; later the remote falls silent as Add to Group reaches it.
    remote.watchCommands([&](const std::string& command) {
        if (command.rfind("mset ureset", 0) == 0)
            remote.peer().corruptReplies(1000000, [](std::string& reply) { reply.resize(reply.size() / 2); });
        if (command.rfind("gadd", 0) == 0)
            remote.peer().dropReplies(1000000);
    });
    toldBefore = log.count(silence);
    clickAt(page->resetButton->rect.getCenter());
    const auto question = openQuestion();
    ASSERT_TRUE(question);
    answer(question, "Reset");
    EXPECT_TRUE(framesUntil(told)) << testing::PrintToString(statusTexts);
    EXPECT_GT(sent("mset ureset,1"), 0);

    // The replies come whole again; the words stay on the line, as nothing else was said. Then
    // Add to Group.
    remote.peer().corruptReplies(0);
    const auto& bar = app->getGui().statusMessageBar;
    ASSERT_TRUE(framesUntil(answering));
    EXPECT_EQ(bar.visibleText(), RemoteDevice::liveSilenceText);
    toldBefore = log.count(silence);
    clickAt(page->addToGroupButton->rect.getCenter());
    EXPECT_TRUE(framesUntil(told)) << testing::PrintToString(statusTexts);
    EXPECT_GT(sent("gadd"), 0);
    remote.watchCommands(nullptr);
    remote.peer().dropReplies(0);
}

} // namespace
} // namespace ks::test
