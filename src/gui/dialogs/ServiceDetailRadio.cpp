/*
 * Fills the detail column for a radio prop and for the remote controller. The prop's update()
 * refreshes the shared texts, then decides from the prop's group, product code and remote which
 * rows are shown, enabled or blocked. The remote's page stacks a start and a finish button for
 * each way of pairing in one place and swaps them by the remote's state and by pairingMode, which
 * the click sets. Its update() also copies the chosen frequency into the remote, so the Change
 * button needs no value of its own. Commands to the remote hold it weakly.
 */
#include "gui/dialogs/ServiceDetailRadio.h"

#include "comm/DeviceHandle.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/remote/SlaveDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "ui/AssetTexture.h"
#include "ui/Combobox.h"
#include "ui/ConfirmDialog.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <cstddef>
#include <utility>

namespace ks {

namespace {

const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA grey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA pageGrey(0.159f, 0.159f, 0.159f, 1.0f);

// Called on each update, so the setter runs only when the state really changes. A null component
// is accepted, which lets callers pass rows that the current layout does not have.
void setEnabledIfChanged(UiComponent* component, bool on)
{
    if (component && component->enabled != on)
        component->setEnabled(on);
}

// The same guard for visibility, used wherever two rows share one place and have to swap.
void setHiddenIfChanged(UiComponent* component, bool hide)
{
    if (component && component->hidden != hide)
        component->setHidden(hide);
}

AssetTexture& warningPicture()
{
    static AssetTexture picture("warning.png");
    return picture;
}

// A remote command from a button or a confirmation: the remote the page showed then, while it
// lives.
template <typename Action>
std::function<void()> onRemote(const std::shared_ptr<RemoteDevice>& remote, Action action)
{
    // Neither a button nor an open dialog keeps an unplugged remote alive this way, while the
    // locked pointer holds it for as long as the action runs.
    return [weak = std::weak_ptr<RemoteDevice>(remote), action] {
        if (auto r = weak.lock())
            action(*r);
    };
}

} // namespace

// ---- the radio prop's page ----

ServiceDetailSlave::~ServiceDetailSlave() = default;

void ServiceDetailSlave::init()
{
    // beginInit() knows only the base class's rows, so this page's own have to be dropped here.
    // This comes before the call, so they are gone even when no device is marked.
    stmButton.reset();
    remoteNoticeLabel.reset();
    memoryRow.clear();
    if (beginInit()) {
        // A plain button and not a blockable one: Unpair stays usable while the remote is too old
        // for the prop and Ping, Device Config and Switch Off are blocked.
        components.push_back(std::make_shared<Button>(
            contentRect, viewRect,
            [this] {
                if (handle)
                    handle->removeFromGroup();
            },
            topPos, serviceFormat("Unpair", false)));
        addDeviceLabel(topPos + vec2(0.0f, 30.0f));
        addHardwareLabel(topPos + vec2(0.0f, 60.0f));
        // The offset 65 is the hardware row's 60 plus the 5 that createFirmwareInfo() uses, so
        // this icon lines up with the firmware icon below it. It stays hidden until
        // updateStmButton() finds a stage light in its group.
        stmButton = makeUpdateIcon(topPos + vec2(iconOffset, 65.0f));
        stmButton->setTextColor(amber);
        stmButton->hide();
        components.push_back(stmButton);
        addFirmwareInfo(topPos + vec2(0.0f, 90.0f));
        // Remembers where the memory rows begin, so that they can be hidden together without
        // relying on how many addMemoryInfo() adds. Six components exist at this point, so the
        // slice starts at index 6.
        const size_t beforeMemory = components.size();
        addMemoryInfo(topPos + vec2(0.0f, 120.0f));
        memoryRow.assign(components.begin() + static_cast<std::ptrdiff_t>(beforeMemory), components.end());
        SimpleText::Format notice;
        notice.color = amber;
        notice.fontSize = 11.0f;
        // Wraps at 186 - 7 = 179, the width at which other labels are cut off. The notice covers
        // the place of the memory rows and is shown in their stead.
        notice.wrapWidth = usableRight - topPos.x;
        remoteNoticeLabel =
            std::make_shared<SimpleText>(contentRect, viewRect, topPos + vec2(0.0f, 126.0f), remoteNotice, notice);
        remoteNoticeLabel->hide();
        components.push_back(remoteNoticeLabel);
        addRunTimeLabel(topPos + vec2(0.0f, 180.0f));
        // Given without the usual extra 8, so the offset is the text's own. The run time,
        // temperature, battery and signal texts end up at 190, 220, 250 and 280.
        components.push_back(std::make_shared<SimpleText>(contentRect, viewRect, topPos + vec2(0.0f, 218.0f),
                                                          temperatureText, lineFormat(topPos.x)));
        addBatteryLabel(topPos + vec2(0.0f, 240.0f));
        components.push_back(
            std::make_shared<SimpleText>(contentRect, viewRect, vec2(7.0f, 280.0f), signalText, lineFormat(7.0f)));
        addEraseChipButton(bottomPos, true);
        // Inactive until updateFormatButton() knows the prop. The pointer is set here, because
        // addEraseChipButton() builds the button whenever there is a handle.
        formatButton->setEnabled(false);
        components.push_back(makeBlockableButton(
            "Switch Off",
            [this] {
                if (handle && !buttonsBlocked)
                    handle->switchOff();
            },
            bottomPos + vec2(0.0f, 30.0f), true));
        addConfigButton(bottomPos + vec2(0.0f, 60.0f), true);
        addPingButton(bottomPos + vec2(0.0f, 90.0f), true);
    }
    resize();
}

// The base update() comes last, so a changed text, hidden flag or buttonsBlocked reaches the rows
// in the same pass.
void ServiceDetailSlave::update()
{
    if (!active)
        return;
    updateDeviceText();
    updateHardwareText();
    updateStmButton();
    updateFirmwareText();
    updateMemoryText();
    updateTemperatureText();
    updateBatteryText();
    updateRunTimeText();
    updateFormatButton();
    updateRemoteNotice();
    ServiceDetailContent::update();
}

void ServiceDetailSlave::draw()
{
    drawPage();
}

// The icon needs a stage light that is in its group. The stage light test is the one
// updateHardwareText() uses, so the icon appears only on a row that reads "STM FW:". The label and
// the icon turn amber together when that firmware is old.
void ServiceDetailSlave::updateStmButton()
{
    if (!stmButton)
        return;
    const auto prop = handle ? handle->getSlaveDevice() : nullptr;
    if (!prop || !isStageLight(prop->mainVariables->getProductId(), prop->mainVariables->getHardwareText()) ||
        !prop->isInGroup()) {
        setHiddenIfChanged(stmButton.get(), true);
        return;
    }
    setHiddenIfChanged(stmButton.get(), false);
    const bool outdated = prop->isStmFirmwareOld();
    if (hardwareLabel) {
        const ColorA colour = outdated ? amber : white;
        // Compared first, so the label is marked for redraw only when the colour changes.
        if (hardwareLabel->color != colour) {
            hardwareLabel->color = colour;
            hardwareLabel->dirty = true;
        }
    }
    stmButton->setTextColor(outdated ? amber : grey);
}

// The notice text itself is the state: it is empty unless the prop needs a newer remote, and the
// blocked buttons, the notice and the memory rows all follow from that.
void ServiceDetailSlave::updateRemoteNotice()
{
    const auto prop = handle ? handle->getSlaveDevice() : nullptr;
    remoteNotice = prop && prop->needsNewerRemote() ? SlaveDevice::remoteTooOldText : "";
    const bool shown = !remoteNotice.empty();
    // Its remote cannot reach such a prop: Ping, Device Config and Switch Off would ask it in vain.
    if (buttonsBlocked != shown) {
        buttonsBlocked = shown;
        dirty = true;
    }
    // The notice and the memory rows occupy the same place, so they are always given opposite
    // states in one pass.
    setHiddenIfChanged(remoteNoticeLabel.get(), !shown);
    for (const auto& c : memoryRow)
        setHiddenIfChanged(c.get(), shown);
}

void ServiceDetailSlave::updateTemperatureText()
{
    if (!handle)
        return;
    temperatureText = "Temperature: " + handle->getTemperatureText();
    // Only a radio prop reports a signal; for another device the last text stays.
    if (auto prop = handle->getSlaveDevice())
        signalText = prop->signalText();
}

// There are three outcomes. Without a prop, outside its group or with no product code yet, the
// button is disabled. A known code outside the pixel-prop line enables it. A code of that line
// changes nothing, which leaves the button as init() made it. The empty code has to be caught
// first, or a prop not yet identified would be judged by the line test.
void ServiceDetailSlave::updateFormatButton()
{
    if (!formatButton)
        return;
    const auto prop = handle ? handle->getSlaveDevice() : nullptr;
    const std::string code = prop ? prop->mainVariables->getProductId() : std::string();
    if (!prop || !prop->isInGroup() || code.empty())
        setEnabledIfChanged(formatButton.get(), false);
    // A prop of the pixel-prop line keeps the button as it was made: inactive.
    else if (!isZpoiLineCode(code))
        setEnabledIfChanged(formatButton.get(), true);
}

// ---- the remote controller's page ----

ServiceDetailMaster::~ServiceDetailMaster() = default;

// Dropping remote also cancels a pairing question that is still open, since its answer compares
// against this member. buttonsBlocked is cleared because update() works it out again only while
// there is a remote. pairingMode is left alone, so a page rebuilt during a pairing still shows the
// matching Finish button.
void ServiceDetailMaster::clearMembers()
{
    addToGroupButton.reset();
    newPairingButton.reset();
    finishAddButton.reset();
    finishNewButton.reset();
    resetButton.reset();
    turnOffButton.reset();
    uploadAudioButton.reset();
    frequencyList.reset();
    frequencyLabel.reset();
    frequencyValueLabel.reset();
    changeButton.reset();
    customFrequencyField.reset();
    secondFirmwareLabel.reset();
    secondUpdateButton.reset();
    obsoleteButton.reset();
    remote.reset();
    buttonsBlocked = false;
}

void ServiceDetailMaster::init()
{
    clearMembers();
    // Without a remote the page keeps its layout as it was.
    if (!beginInit())
        return;
    // When the handle has no remote, the rows stay empty and update() only keeps the heading
    // current.
    remote = handle->getMasterRemote();
    if (!remote)
        return;
    const RemoteType kind = remote->getRemoteKind();

    // pairingMode is set before the command goes out, so it is already right when the remote
    // reports that it is pairing. The button itself is swapped only then, in
    // updatePairingButtons().
    addToGroupButton = makeBlockableButton(
        "Add to Group",
        [this] {
            if (!remote)
                return;
            pairingMode = 1;
            remote->groupAdd(false);
        },
        topPos, false);
    // Both Finish buttons are plain ones. Pairing sets buttonsBlocked, so a blockable button would
    // be inactive at the very time it is needed.
    finishAddButton = std::make_shared<Button>(contentRect, viewRect, onRemote(remote, [](RemoteDevice& r) { r.groupStop(); }),
                                               topPos, serviceFormat("Finish Pairing", false));
    newPairingButton = makeBlockableButton(
        "New Pairing",
        [this] {
            if (!remote)
                return;
            // The answer must find a live remote that is still the page's own. The test for null
            // comes first, because two empty pointers would compare as equal.
            std::weak_ptr<RemoteDevice> weak = remote;
            ConfirmDialog::showConfirm("\nForget all units and start a new pairing?", "Yes", [this, weak] {
                // Only while the page still shows that remote.
                if (auto r = weak.lock(); r && r == remote) {
                    // Set only after "Yes", so a cancelled question leaves the mode as it was.
                    pairingMode = 2;
                    r->groupAdd(true);
                }
            });
        },
        topPos + vec2(0.0f, 30.0f), false);
    finishNewButton = std::make_shared<Button>(contentRect, viewRect, onRemote(remote, [](RemoteDevice& r) { r.groupStop(); }),
                                               topPos + vec2(0.0f, 30.0f), serviceFormat("Finish Pairing", false));
    // Each Finish button lies exactly on its start button, so only one of the two may be visible.
    finishAddButton->hide();
    finishNewButton->hide();
    for (const auto& b : {addToGroupButton, finishAddButton, newPairingButton, finishNewButton})
        components.push_back(b);

    addFrequencyControls();
    addRemoteInfo(topPos + vec2(0.0f, 120.0f));
    // A Pro remote has no hardware row, so its first firmware row moves up into that place at 180
    // and the second chip's follows at 210. The other kinds keep the hardware row there, put their
    // single firmware row at 210 and add a battery row at 240.
    if (kind == RemoteType::Pro) {
        addFirmwareInfo(topPos + vec2(0.0f, 180.0f));
        std::tie(secondFirmwareLabel, secondUpdateButton) =
            createFirmwareInfo(topPos + vec2(0.0f, 210.0f), secondFirmwareText);
    } else {
        addFirmwareInfo(topPos + vec2(0.0f, 210.0f));
        addBatteryLabel(topPos + vec2(0.0f, 240.0f));
    }
    // A Classic remote is not offered the update; updateFirmwareRows() keeps the icon hidden from
    // then on.
    if (kind == RemoteType::Classic)
        updateButton->hide();

    // The remote is read at the click and held weakly until the question is answered, so the
    // answer goes to the remote shown when it was asked. Turn off Devices works the same way.
    resetButton = makeBlockableButton(
        "Reset Remote",
        [this] {
            if (remote)
                ConfirmDialog::showConfirm("\nReset RQ remote to factory default?", "Reset",
                                           onRemote(remote, [](RemoteDevice& r) { r.resetAndTurnOff(); }));
        },
        bottomPos, true);
    turnOffButton = makeBlockableButton(
        "Turn off Devices",
        [this] {
            if (remote)
                ConfirmDialog::showConfirm("\nTurn off all paired devices?", "Turn off",
                                           onRemote(remote, [](RemoteDevice& r) { r.groupOffAll(); }));
        },
        bottomPos + vec2(0.0f, 30.0f), true);
    components.push_back(resetButton);
    components.push_back(turnOffButton);
    // Standby and Blackout act at once without a question and are bound to the remote the page was
    // built for.
    components.push_back(makeBlockableButton("Standby", onRemote(remote, [](RemoteDevice& r) { r.stopLivePlayer(); }),
                                             bottomPos + vec2(0.0f, 60.0f), true));
    components.push_back(makeBlockableButton("Blackout", onRemote(remote, [](RemoteDevice& r) { r.muteGroup(); }),
                                             bottomPos + vec2(0.0f, 90.0f), true));
    addPingButton(bottomPos + vec2(0.0f, 120.0f), true);
    // The Zuvevu Ziv's music store; the music dialog of the live control uploads to it.
    uploadAudioButton = makeBlockableButton(
        "Upload Audio", [] { postAction(action::OpenMusic); }, bottomPos + vec2(0.0f, 150.0f), true);
    // Built for every kind and only hidden, because updateFirmwareRows() sets its visibility again
    // from the kind on each pass.
    uploadAudioButton->setHidden(kind != RemoteType::Pro);
    components.push_back(uploadAudioButton);
    resize();
}

void ServiceDetailMaster::addFrequencyControls()
{
    // The remote's own choice has to be taken over first. update() writes these two members back
    // into the remote on every pass, so without this step the choice made for an earlier remote
    // would overwrite it.
    frequencySetting = remote->selectedFrequency;
    customFrequency = remote->customFrequency;
    frequencyLabel =
        std::make_shared<SimpleText>(contentRect, viewRect, vec2(7.0f, 68.0f), std::string("Frequency:"), SimpleText::Format());
    components.push_back(frequencyLabel);

    ToolbarMenu::Format list;
    // Right-aligned like "Change" below it, clear of the caption.
    list.hAlign = 1;
    list.vAlign = 0;
    list.height = 25.0f;
    list.minWidth = 74.0f;
    list.setColorBackground(Color(0.22f, 0.22f, 0.22f)).setColorHighlight(Color(0.442f, 0.442f, 0.458f));
    frequencyList = std::make_shared<Combobox<int>>(contentRect, viewRect, vec2(46.0f, 62.0f), frequencySetting, list);
    // Negative values mark the two choices that are no frequency: -1 for Auto and -2 for Custom.
    // The entries between them are plain MHz values, and updateFrequency() tests for both marks.
    frequencyList->addOption("Auto", -1, true);
    frequencyList->addSeparator();
    for (const int mhz : remote->frequencies)
        frequencyList->addOption(std::to_string(mhz), mhz, true);
    frequencyList->addSeparator();
    frequencyList->addOption("Custom", -2, true);
    components.push_back(frequencyList);

    // This label and the input field created next share one place; updateFrequency() shows the
    // field for a custom choice and the label otherwise.
    frequencyValueLabel =
        std::make_shared<SimpleText>(contentRect, viewRect, vec2(7.0f, 98.0f), frequencyText, SimpleText::Format());
    components.push_back(frequencyValueLabel);
    TextArray::Format field;
    field.setSize(vec2(35.0f, 20.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setMaxLength(4)
        .setDefaultText("2400")
        .setTooltip("MHz")
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    // The field accepts 2400 to 2500 MHz, which fits its limit of four characters.
    customFrequencyField = std::make_shared<TextArrayNumeric<int>>(contentRect, viewRect, vec2(7.0f, 95.0f),
                                                                   customFrequency, 2400, 2500, field);
    customFrequencyField->hide();
    components.push_back(customFrequencyField);
    // The command takes no value; it relies on update() having stored the choice in the remote
    // already. The button is plain, as updateFrequency() switches it on and off directly.
    changeButton = std::make_shared<Button>(contentRect, viewRect, onRemote(remote, [](RemoteDevice& r) { r.changeFrequency(); }),
                                            vec2(46.0f, 92.0f),
                                            serviceFormat("Change", false).setAlign(1).setSize(vec2(74.0f, 25.0f)));
    components.push_back(changeButton);
}

void ServiceDetailMaster::addRemoteInfo(vec2 pos)
{
    const RemoteType kind = remote->getRemoteKind();
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), statusText, lineFormat(pos.x)));
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 38.0f), groupSizeText, lineFormat(pos.x)));
    // hardwareLabel stays null for a Pro remote, and update() does not write its text either.
    if (kind == RemoteType::Pro)
        return;
    // Left of the obsolete remote's warning icon.
    SimpleText::Format hardware = lineFormat(pos.x, kind == RemoteType::Classic ? pos.x + 91.0f : usableRight);
    // The hardware text of a Classic remote ends at 7 + 91 = 98, which leaves a gap of 4 before
    // the warning icon at 7 + 95 = 102. Other kinds use the full width up to 186.
    if (kind == RemoteType::Classic)
        hardware.color = amber;
    hardwareLabel = std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 68.0f), remoteHardwareText, hardware);
    components.push_back(hardwareLabel);
    if (kind != RemoteType::Classic)
        return;
    const auto format = Button::Format()
                            .setAlign(0)
                            .setVerticalAlign(0)
                            .setSize(vec2(18.0f, 18.0f))
                            .setColor(pageGrey)
                            .setColorHover(pageGrey)
                            .setColorPressed(pageGrey)
                            .setColorText(amber)
                            .setTooltip("Obsolete RQ Remote\nconnected, please upgrade\nto the new type.\n");
    // Null when the picture has no texture; the button and its explanation are still there.
    std::shared_ptr<DrawableBase> icon;
    if (const auto& texture = warningPicture().get())
        icon = TextureIcon::withTexture(texture);
    obsoleteButton = std::make_shared<ImgButton>(
        contentRect, viewRect,
        [] {
            ConfirmDialog::showInfo("The model of the connected RQ Remote\nis outdated, some features may not\nwork "
                                    "correctly. Please upgrade to\nversion HW: KSC-2.0.0 or newer.\n");
        },
        pos + vec2(95.0f, 65.0f), icon, format);
    components.push_back(obsoleteButton);
}

void ServiceDetailMaster::update()
{
    if (!active)
        return;
    // Everything below uses both pointers unchecked, so a page without a remote stops here.
    if (!handle || !remote) {
        ServiceDetailContent::update();
        return;
    }
    if (handle->takeUpdateFlag())
        dirty = true;
    // The remote's state and not the last click decides whether pairing runs, so the page also
    // returns to normal when the remote ends it by itself.
    const bool pairing = remote->getStateText() == "pair";
    // Commands are blocked while the remote is out of range or pairing. This is set before the
    // base update(), so the buttons see it in the same pass.
    buttonsBlocked = !handle->isInRange() || pairing;
    // The controls edit the page's copies, and these lines pass them on. They run on every update,
    // so a choice written to the remote elsewhere is overwritten while this page is active.
    remote->selectedFrequency = frequencySetting;
    remote->customFrequency = customFrequency;
    updateFrequency(pairing);
    updatePairingButtons(pairing);
    updateFirmwareRows();
    statusText = "Status: " + handle->getStatusText();
    groupSizeText = "Group size: " + std::to_string(remote->getGroupSize());
    if (remote->getRemoteKind() != RemoteType::Pro)
        remoteHardwareText = "HW: " + remote->getHardwareText();
    updateBatteryText();
    ServiceDetailContent::update();
}

// A current frequency of -1 means that none is known: the text reads "N/A MHz", the caption turns
// grey and the controls are disabled. With 2440 known and Custom chosen, the field replaces the
// "2440 MHz" label and Change is active. With Auto chosen the label stays and Change is inactive,
// as it is for every choice while the remote is pairing.
void ServiceDetailMaster::updateFrequency(bool pairing)
{
    const int frequency = remote->getCurrentFrequency();
    const bool known = frequency != -1;
    const ColorA caption = known ? white : grey;
    if (frequencyLabel->color != caption) {
        frequencyLabel->color = caption;
        frequencyLabel->dirty = true;
    }
    const bool custom = known && frequencySetting == -2;
    frequencyText = known ? std::to_string(frequency) + " MHz" : "N/A MHz";
    setHiddenIfChanged(customFrequencyField.get(), !custom);
    // "N/A MHz" stays readable when the channel is lost while "Custom" was chosen.
    setHiddenIfChanged(frequencyValueLabel.get(), custom);
    const bool usable = known && !pairing;
    setEnabledIfChanged(frequencyList.get(), usable);
    setEnabledIfChanged(customFrequencyField.get(), usable);
    setEnabledIfChanged(changeButton.get(), usable && frequencySetting != -1);
}

// While the remote pairs in mode 1, Finish takes the place of Add to Group, and New Pairing stays
// visible but blocked; mode 2 is the reverse. When pairing ends, both conditions turn false and
// the start buttons return, so pairingMode needs no reset.
void ServiceDetailMaster::updatePairingButtons(bool pairing)
{
    const bool adding = pairing && pairingMode == 1;
    const bool renewing = pairing && pairingMode == 2;
    setHiddenIfChanged(addToGroupButton.get(), adding);
    setHiddenIfChanged(finishAddButton.get(), !adding);
    setHiddenIfChanged(newPairingButton.get(), renewing);
    setHiddenIfChanged(finishNewButton.get(), !renewing);
}

void ServiceDetailMaster::updateFirmwareRows()
{
    const RemoteType kind = remote->getRemoteKind();
    // A Pro remote has two chips with a version each, so both rows are written here directly and
    // the shared updateFirmwareText() is skipped. Each row gets its own check for old firmware, so
    // one can be amber while the other is white.
    if (kind == RemoteType::Pro) {
        setHiddenIfChanged(uploadAudioButton.get(), false);
        updateFirmwareInfo(firmwareLabel.get(), updateButton.get(), firmwareText,
                           "Nordic FW: " + std::to_string(remote->rqFirmware->firmwareDate.load()),
                           remote->isMainFirmwareOld());
        updateFirmwareInfo(secondFirmwareLabel.get(), secondUpdateButton.get(), secondFirmwareText,
                           "Cypres FW: " + std::to_string(remote->rqFirmware->secondChipDate.load()),
                           remote->isSecondChipFirmwareOld());
        return;
    }
    updateFirmwareText();
    setHiddenIfChanged(uploadAudioButton.get(), true);
    // The shared firmware update may recolour the icon of a Classic remote but must not bring it
    // back, so it is kept hidden here.
    if (kind == RemoteType::Classic)
        setHiddenIfChanged(updateButton.get(), true);
}

void ServiceDetailMaster::draw()
{
    drawPage();
}

} // namespace ks
