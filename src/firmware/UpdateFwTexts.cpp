// The pages of the firmware update wizard: a title, what to do with the device and its pictures,
// the running procedure's progress, or the finish report; and the two pages after a radio prop's
// boot updater was written.
#include "firmware/UpdateFwManager.h"

#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/RadioPropRun.h"

namespace ks {
namespace {

// Alignment codes as passed to the text and picture calls below.
constexpr int left = 0;
constexpr int centred = 2;

FormatedText& title(FormatedText& text, const std::string& line)
{
    return text.addLine(line, centred, 18.0f, 22.0f, 0.0f);
}

FormatedText& addAt(FormatedText& text, const std::string& line, int align, float x)
{
    return text.addLine(line, align, 13.0f, 20.0f, x);
}

// Copies the runs and pictures of other behind those of text exactly as they are. Nothing is
// moved: a gap added to text beforehand does not shift the copied parts, so each page sets its own
// positions.
FormatedText& append(FormatedText& text, const FormatedText& other)
{
    text.runs.insert(text.runs.end(), other.runs.begin(), other.runs.end());
    text.pictures.insert(text.pictures.end(), other.pictures.begin(), other.pictures.end());
    return text;
}

// True for the two kinds that reach a ZPOI device through its RQ chip. The ZPOI chip itself is a
// separate kind, fwkind::zpoi, and gives false here.
bool isZpoiRadioKind(int kind)
{
    return kind == fwkind::rqZpoi || kind == fwkind::rqZpoi5;
}

} // namespace

std::string UpdateFwManager::getDeviceNoun() const
{
    // Loaded once: a serial thread may write the selection, and the comparisons below must all
    // judge the same kind.
    const int kind = selection;
    if (isZpoiRadioKind(kind))
        return "ZPOI device";
    if (kind == fwkind::rq1Cube)
        return "LED cube";
    if (kind == fwkind::rq2)
        return "RQ2 device";
    // Also the answer for kinds without a noun of their own, including -1 for no selection, so
    // callers can always build a sentence with it.
    return "RQ device";
}

std::string UpdateFwManager::getPageTitle() const
{
    const int now = status;
    const int kind = selection;
    // The two menus are decided before the kind. Opening a menu changes only the status, so the
    // selection may still hold an earlier kind, whose title would otherwise appear above the menu.
    if (now == RqMenu)
        return "RQ device firmware update";
    if (now == ZpoiMenu)
        return "Update ZPOI firmware";
    switch (kind) {
    case fwkind::remote:
        return "RQ remote firmware update";
    case fwkind::remotePro:
        return "RQ zuvevu Ziv firmware update";
    case fwkind::rq2:
        return "RQ2 device firmware update";
    case fwkind::zpoi:
        return "ZPOI device firmware update";
    case fwkind::rqZpoi:
    case fwkind::rqZpoi5:
        return "ZPOI device RQ chip firmware update";
    case fwkind::rq1:
    case fwkind::rq1nRF52:
    case fwkind::rq1Cube:
    case fwkind::rq1Light:
        return "RQ device firmware update";
    default:
        return "Firmware Update";
    }
}

// Builds the page in two steps: the status picks the pages that are the same for every kind, then
// the kind picks the method that draws the rest. Those methods return a body without a title and
// load the status again themselves. A status they have no page for gives an empty body, which
// leaves the title alone on the page.
FormatedText UpdateFwManager::buildInstructionText() const
{
    FormatedText text;
    title(text, getPageTitle());
    text.addGap(85.0f);
    const int now = status;
    const int kind = selection;
    switch (now) {
    case ZpoiMenu:
        return text.addText("Select RQ chip then continue with ZPOI chip", centred);
    case RqMenu:
        return text.addText("Select RQ device", centred);
    case WrongFile:
        text.addText("Error, incorrect file selected.", centred);
        if (!wrongFileReason.empty())
            text.addGap(40.0f).addText(wrongFileReason, centred);
        return text;
    // The end states take their body from the stored finish text and not from the kind, so the
    // report stays readable even when the selection is back at -1.
    case FinishedError:
    case BootloaderUploaded:
    case RestartDevice:
    case FinishedOk:
        return append(text, getFinishText());
    default:
        break;
    }
    // Kinds run from 0 to 9. With the selection at -1 and the status at Start, for example, the
    // page says "Select device".
    if (kind < 0 || kind > 9)
        return text.addText("Select device", centred);
    if (kind == fwkind::remote)
        return append(text, getRemoteInstructions());
    if (kind == fwkind::remotePro)
        return append(text, getRemoteProInstructions());
    if (kind == fwkind::zpoi)
        return append(text, getZpoiInstructions());
    // The three kinds above own their device connection. What is left are the kinds updated
    // through a remote, which share one set of pages.
    return append(text, getRadioPropInstructions());
}

FormatedText UpdateFwManager::getRemoteInstructions() const
{
    FormatedText text;
    switch (status.load()) {
    case HardwareInteraction:
        text.addText("Connect the RQ remote to your computer\nand turn it ON.", centred);
        text.addPicture(0, {35.0f, 157.0f}, {233.0f, 229.0f}, centred);
        break;
    case FileSelection:
        text.addText("The RQ remote is now ready to be updated.\n\n" +
                         std::string(updateFromFile ? "Select firmware file for RQ remote." : "Press the Update button."),
                     centred);
        break;
    case Updating:
        // The lookup may find no remote, for instance after it was unplugged. The body then stays
        // empty until a later rebuild finds one again.
        if (auto remote = updateList.getRemoteForOwnUpdate())
            text = remote->updater->getUpdateText();
        break;
    default:
        break;
    }
    return text;
}

FormatedText UpdateFwManager::getRemoteProInstructions() const
{
    FormatedText text;
    switch (status.load()) {
    case HardwareInteraction:
        text.addText("Connect the RQ zuvevu Ziv to your computer\nand turn it ON.", centred);
        text.addPicture(1, {-33.0f, 175.0f}, {322.0f, 188.0f}, centred);
        break;
    case FileSelection:
        text.addText("The RQ zuvevu Ziv is now ready to be updated.\n\n" +
                         std::string(updateFromFile ? "Select firmware file for RQ remote." : "Press the Update button."),
                     centred);
        break;
    case Updating:
        if (auto remote = updateList.getRemoteProForUpdate())
            text = remote->proUploader->getUpdateText();
        break;
    default:
        break;
    }
    return text;
}

FormatedText UpdateFwManager::getZpoiInstructions() const
{
    FormatedText text;
    switch (status.load()) {
    case HardwareInteraction:
        text.addText("Turn your ZPOI device on and connect it to your computer.", centred);
        text.addPicture(9, {0.0f, 163.0f}, {294.0f, 124.0f}, centred);
        break;
    case FileSelection: {
        text.addGap(updateList.startingPoint == UpdateList::StartingPoint::Manual ? 208.0f : 104.0f);
        std::string selected;
        std::string hint = updateFromFile ? "Select firmware file for ZPOI chip." : "Press the Update button.";
        // Without a prop the selected line stays empty and only the hint is shown.
        if (auto zpoi = updateList.getZpoiForUpdate()) {
            selected = "Selected: " + zpoi->getModelName();
            // A firmware version is shown only for an identified prop. An unidentified one changes
            // the hint instead, unless the check box is set, because the hint then asks for a file
            // already.
            if (zpoi->isIdentified()) {
                selected += " firmware " + FirmwareConfig::getVersionText(zpoi->firmwareVersion);
            } else if (!updateFromFile) {
                // Its update asks for the file: no image is chosen for a model nobody knows.
                hint = "Press the Update button and choose its firmware file.";
            }
            selected += "\n";
        }
        text.addText(selected + hint, centred);
        break;
    }
    case Updating:
        // Asked before the lookup, since the status is still Updating while the prop restarts. In
        // the other order a prop that is found would show its own procedure's text instead of the
        // request to wait.
        if (zpoiRestart.isWaiting())
            text.addText("The firmware has been written.\nThe ZPOI device is restarting, please wait...", centred);
        else if (auto zpoi = updateList.getZpoiForUpdate())
            text = zpoi->getUpdateText();
        break;
    default:
        break;
    }
    return text;
}

// The pages for all kinds updated through a remote. They depend on which remote the list's lookups
// find: the one that updates the prop directly, or the one that sends over the air.
FormatedText UpdateFwManager::getRadioPropInstructions() const
{
    FormatedText text;
    const int now = status;
    // Shared by the OtaUpdate status and by Updating without a direct remote. The assignment
    // replaces the whole text, so the batch progress has to be added after it. Without an
    // over-the-air remote the text stays as it was.
    auto otaText = [&] {
        if (auto remote = updateList.getOtaRemote()) {
            text = remote->uploader->getOtaUpdatingText();
            text.addText(updateList.getBatchProgressText(), centred);
        }
    };
    if (now == HardwareInteraction) {
        // A usable remote is already there, so the page goes straight to finding the prop,
        // although the status still waits for hardware.
        if (slaveRemote())
            return getRadioPropSearchText();
        // No remote is ready for the update, but one of the new type is connected: switching it
        // off and on is enough, and the longer instructions to disconnect it are skipped.
        if (deviceList->hasNewTypeRemote()) {
            text.addText("Turn the RQ remote OFF / ON.", centred);
            text.addPicture(5, {25.0f, 163.0f}, {212.0f, 122.0f}, centred);
            return text;
        }
        text.addText("Disconnect the RQ remote from your computer,", centred);
        text.addText("turn it off and on, then connect it again.", centred);
        // Added to the reconnect instructions, so that the user sees why the connected remote is
        // not accepted.
        if (deviceList->hasClassicRemote()) {
            text.addGap(220.0f);
            text.addText("Unsupported RQ remote connected.", centred);
        }
        text.addPicture(4, {0.0f, 211.0f}, {266.0f, 136.0f}, centred);
    } else if (now == FileSelection) {
        return getRadioPropSearchText();
    } else if (now == Updating) {
        if (auto remote = slaveRemote()) {
            text = radioprop::updateText(*remote);
            text.addText(updateList.getBatchProgressText(), centred);
        } else {
            otaText();
        }
    } else if (now == OtaUpdate) {
        otaText();
    }
    return text;
}

// Picks one of four pages, and the order of the checks matters: signal lost, prop held, start not
// recent, otherwise connecting. Lost signal comes first so that a prop the remote still holds but
// cannot hear is not announced as ready. Without a remote the first two are skipped and the start
// time alone decides.
FormatedText UpdateFwManager::getRadioPropSearchText() const
{
    FormatedText text;
    const std::string noun = getDeviceNoun();
    const bool cube = selection == fwkind::rq1Cube;
    auto remote = slaveRemote();
    if (remote && radioprop::signalLost(*remote)) {
        text.addText("The " + noun + " not responding.\n\n" + "Make sure the LEDs are blinking in green color and\n" +
                         (cube ? "try moving the RQ remote closer to the master tube.\n\n"
                               : "try moving the RQ remote closer to the " + noun + ".\n\n") +
                         "Then click the Update button again.",
                     centred);
        text.addPicture(7, {0.0f, 247.0f}, {454.0f, 154.0f}, centred);
        return text;
    }
    if (remote && radioprop::holdsProp(*remote)) {
        text.addText(noun + " for update found.\n\n", centred);
        text.addText("Now you can click the Update button.", centred);
        return text;
    }
    // No search was started lately, so the user is told how to bring the prop into update mode.
    // After a recent start the waiting text below is shown instead.
    if (!updateList.isSlaveStartRecent()) {
        text.addText("First, make sure your " + noun + " is turned OFF.", centred);
        text.addGap(45.0f);
        // The text starts at x 340 to stay clear of the picture on its left: the widest one begins
        // at 0 and is 308 wide, the narrower one ends at 60 + 230 = 290.
        addAt(text,
              "Now press its button quickly, 10 times or more.\n\n"
              "The LEDs should start blinking in green color\n"
              "every second, indicating the " +
                  noun + " is ready\n" + "for the update.\n\n" +
                  (cube ? "Then place your RQ remote close to the master\ntube and click the Update button."
                        : "Then place your RQ remote close to the " + noun + "\nand click the Update button."),
              left, 340.0f);
        if (isZpoiRadioKind(selection))
            text.addPicture(11, {0.0f, 162.0f}, {308.0f, 178.0f}, left);
        else if (cube)
            text.addPicture(12, {0.0f, 162.0f}, {308.0f, 178.0f}, left);
        else
            text.addPicture(6, {60.0f, 147.0f}, {230.0f, 190.0f}, left);
        return text;
    }
    text.addText("Please wait, the device is being prepared.\n\n", centred);
    text.addText("Connecting in progress...", centred);
    return text;
}

// Stores the page asking for a restart as the finish text, which buildInstructionText shows in
// status RestartDevice. The noun and the picture are fixed at this moment: with the LED cube
// selected the first step reads "Turn the LED cube OFF and ON.", and a later change of selection
// does not alter it.
void UpdateFwManager::showRestartInstructions()
{
    const std::string noun = getDeviceNoun();
    FormatedText text;
    text.addText("The upload of the new bootloader has been finished!\nStatus: SUCCESS.\n", centred);
    text.addGap(10.0f);
    addAt(text,
          "\n1. Turn the " + noun + " OFF and ON.\n" + "2. The " + noun +
              " will blink rapidly in blue color (updating the bootloader), and restart.\n" +
              "3. If not restarted, turn it ON manually.\n",
          left, 85.0f);
    text.addPicture(isZpoiRadioKind(selection) ? 10 : 8, {0.0f, 277.0f}, {518.0f, 115.0f}, centred);
    // The text goes in before the status. In the reverse order a page built in between would show
    // the previous finish text under RestartDevice.
    setFinishText(std::move(text));
    status = RestartDevice;
}

} // namespace ks
