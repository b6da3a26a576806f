/*
 * Builds and refreshes the detail column for the marked device. A page's init() calls beginInit(),
 * which drops the old rows and takes the marked handle, then adds labels and buttons at offsets
 * from topPos and bottomPos and ends in resize(). A page's update() rewrites the strings its
 * labels are bound to and then calls the base update(), which keeps the heading equal to the
 * device name and updates the rows. Clicks go to the handle, the firmware manager or a posted
 * action, with a password or confirmation where the step calls for it.
 */
#include "gui/dialogs/ServiceDetail.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/RqFactorySettings.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/rq2/UsbFactorySettings.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ActionIds.h"
#include "core/AppClock.h"
#include "core/Actions.h"
#include "core/Developer.h"
#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "firmware/UpdateFwManager.h"
#include "gui/MemoryIndicator.h"
#include "ui/AssetTexture.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"

#include <cmath>
#include <sstream>
#include <tuple>
#include <utility>

namespace ks {

// The heading is held as a plain pointer to the caller's string, so that string must outlive the
// page. The resize() call runs the version of this class even for a derived page, since virtual
// calls in a constructor do not reach further down; no rows exist yet, so it only sets the
// rectangles.
ServiceDetailContent::ServiceDetailContent(Rectf& contentRect_, Rectf& windowRect_,
                                           std::shared_ptr<DeviceList> deviceList_,
                                           std::shared_ptr<UpdateFwManager> updateFwManager_, std::string& pageTitle_)
    : Content(contentRect_, windowRect_), deviceList(std::move(deviceList_)),
      updateFwManager(std::move(updateFwManager_)), pageTitle(&pageTitle_)
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    resize();
}

ServiceDetailContent::~ServiceDetailContent() = default;

// Derived pages call this last, after writing their texts, so the rows update against the strings
// of the same pass.
void ServiceDetailContent::update()
{
    if (!active)
        return;
    // The heading follows a rename, made here or anywhere else.
    if (handle)
        if (std::string name = handle->getName(); name != *pageTitle) {
            *pageTitle = std::move(name);
            // Set only when the name differs, so an unchanged name costs one comparison and no
            // redraw.
            dirty = true;
        }
    for (const auto& c : components)
        c->update();
}

void ServiceDetailContent::resize()
{
    // The rows were built over contentRect, so it has to be current before they are asked to lay
    // themselves out.
    contentRect = viewRect;
    startPos = contentRect.getUpperLeft() + vec2(7.0f, 20.0f);
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void ServiceDetailContent::draw()
{
}

void ServiceDetailContent::init()
{
}

void ServiceDetailEmpty::init()
{
    // Dropping the handle keeps an idle page from holding a device alive. The heading has to be
    // cleared here, because the base update() leaves it alone without a handle.
    handle.reset();
    components.clear();
    pageTitle->clear();
    dirty = true;
}

void ServiceDetailEmpty::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    const float width = Draw::textWidth(text, 13.0f).x;
    // Centres the text in a column 200 wide: a text 80 wide starts at (200 - 80) / 2 = 60.
    Draw::text(text, contentRect.getUpperLeft() + vec2((200.0f - width) / 2.0f, 250.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f),
               0, 13.0f);
}

} // namespace ks

// ---- rows shared by the pages ----

namespace ks {

namespace {

const std::string formatTooltip =
    "Complete format of chip memory.\nUse when experiencing upload or\nplayback issues.";

const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA iconGrey(0.442f, 0.442f, 0.458f, 1.0f);

// A local static is built on the first call and not at program start, and the update icons then
// share the one picture.
AssetTexture& updatePicture()
{
    static AssetTexture picture("bUpdate.png");
    return picture;
}

} // namespace

Button::Format ServiceDetailContent::serviceFormat(const std::string& label, bool bottom)
{
    return Button::Format()
        .setText(label)
        .setAlign(0)
        .setVerticalAlign(bottom ? 1 : 0)
        .setSize(vec2(147.0f, 25.0f))
        .setColor(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHover(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressed(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f));
}

// The button is handed buttonsBlocked along with its click, so update() can block rows that are
// already built. The Ping, Device Config and Format Memory clicks test the flag once more
// themselves.
std::shared_ptr<Button> ServiceDetailContent::makeBlockableButton(const std::string& label, std::function<void()> click,
                                                                  vec2 pos, bool bottom)
{
    return std::make_shared<Button>(contentRect, viewRect, std::move(click), pos, buttonsBlocked,
                                    serviceFormat(label, bottom));
}

// The developer switch wins over everything. Otherwise the product code of a radio prop or an RQ2
// device decides; a device of another kind leaves the code empty, and openConfiguration() does not
// ask for those.
bool ServiceDetailContent::isFreelyConfigurable(DeviceHandle& device)
{
    if (Developer::advancedRqConfig)
        return true;
    std::string code;
    if (auto prop = device.getSlaveDevice())
        code = prop->mainVariables->getProductId();
    else if (auto rq2 = device.getRq2Device())
        code = rq2->mainVariables->getProductId();
    return isOpenConfigProductCode(code);
}

std::string ServiceDetailContent::configurationPassword()
{
    return configPassword.empty() ? std::string(defaultConfigPassword) : configPassword;
}

void ServiceDetailContent::openConfiguration()
{
    if (!handle)
        return;
    // Only a radio prop or an RQ2 device with a code that is not open needs the password. A pixel
    // prop, which is neither, goes straight to the configurator.
    const bool asks = (handle->getSlaveDevice() || handle->getRq2Device()) && !isFreelyConfigurable(*handle);
    if (!asks) {
        postAction(action::OpenConfiguration);
        return;
    }
    // The callback captures nothing, so it stays valid if the page is rebuilt while the dialog is
    // open.
    ConfirmDialog::showSetPassword("Enter password to allow device config.", configurationPassword(),
                                   [] { postAction(action::OpenConfiguration); });
}

// Each page's init() has to start here. The named pointers are reset together with components,
// because they share ownership of the rows and the update functions take a null one to mean that
// the row does not exist. Without a marked handle the page stays empty and the heading is left as
// it was.
bool ServiceDetailContent::beginInit()
{
    components.clear();
    hardwareLabel.reset();
    firmwareLabel.reset();
    updateButton.reset();
    formatButton.reset();
    configButton.reset();
    handle = deviceList ? deviceList->getMarkedHandle() : nullptr;
    if (!handle)
        return false;
    // Base offsets that the pages add to without changing them. Bottom rows count upwards, so
    // offsets 0, 30 and 60 give rows 2, 32 and 62 above the lower edge.
    topPos = vec2(7.0f, 2.0f);
    bottomPos = vec2(7.0f, 2.0f);
    *pageTitle = handle->getName();
    return true;
}

// The width is what remains between the label's start and its right limit. A plain row gives 186 -
// 7 = 179; a row with an icon ends at 7 + 127 - 4 = 130 and gives 123, which leaves a gap of 4
// before the icon.
SimpleText::Format ServiceDetailContent::lineFormat(float x, float right)
{
    SimpleText::Format format;
    format.maxWidth = static_cast<int>(right - x);
    format.ellipsize = true;
    return format;
}

void ServiceDetailContent::addDeviceLabel(vec2 pos)
{
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), deviceText, lineFormat(pos.x)));
}

void ServiceDetailContent::addHardwareLabel(vec2 pos)
{
    // Left of the stage light's chip icon.
    hardwareLabel = std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), hardwareText,
                                                 lineFormat(pos.x, pos.x + iconOffset - 4.0f));
    // Kept in hardwareLabel as well, so that the radio prop's page can recolour it when the STM
    // firmware is old.
    components.push_back(hardwareLabel);
}

// The three background colours equal the page's own, so only the picture shows, tinted through the
// text colour that updateFirmwareInfo() sets later.
std::shared_ptr<ImgButton> ServiceDetailContent::makeUpdateIcon(vec2 offset)
{
    const auto format = Button::Format()
                            .setAlign(0)
                            .setVerticalAlign(0)
                            .setSize(vec2(18.0f, 18.0f))
                            .setColor(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
                            .setColorHover(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
                            .setColorPressed(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
                            .setColorText(iconGrey)
                            .setTooltip("Update Firmware");
    // Stays null when the picture has no texture; the button is still built, with its size,
    // tooltip and click.
    std::shared_ptr<DrawableBase> icon;
    if (const auto& texture = updatePicture().get())
        icon = TextureIcon::withTexture(texture);
    return std::make_shared<ImgButton>(contentRect, viewRect, [this] { firmwareIconClicked(); }, offset, icon, format);
}

void ServiceDetailContent::firmwareIconClicked()
{
    // Uses the handle held at the time of the click. The call does not say which icon was pressed,
    // so the icons of a page with two firmware rows do the same thing.
    updateFwManager->setUpdateFromServiceDialog(handle);
}

// The label is bound to the string passed in, so that has to be a member that lives as long as the
// row, not a temporary. For a row at offset 90 below topPos the label lies at 2 + 90 + 8 = 100 and
// the icon at 2 + 90 + 5 = 97.
std::pair<std::shared_ptr<SimpleText>, std::shared_ptr<ImgButton>>
ServiceDetailContent::createFirmwareInfo(vec2 pos, std::string& text)
{
    auto label = std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), text,
                                              lineFormat(pos.x, pos.x + iconOffset - 4.0f));
    auto icon = makeUpdateIcon(pos + vec2(iconOffset, 5.0f));
    components.push_back(label);
    components.push_back(icon);
    return {label, icon};
}

void ServiceDetailContent::addFirmwareInfo(vec2 pos)
{
    // Stores both parts in members, where updateFirmwareText() looks for them; until then it does
    // nothing.
    std::tie(firmwareLabel, updateButton) = createFirmwareInfo(pos, firmwareText);
}

// Takes the height of two rows: the label 8 below the start and the bar 38 below it. A page that
// puts this at offset 120 therefore continues at 180.
void ServiceDetailContent::addMemoryInfo(vec2 pos)
{
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), memoryText, lineFormat(pos.x)));
    MemoryIndicator::Settings bar;
    // The bar gets the device list and this flag in place of the page's handle, so the page has no
    // value to pass on to it.
    bar.useMarkedHandle = true;
    bar.backgroundColor = Color(0.08f, 0.08f, 0.08f);
    bar.margin = 30.0f;
    bar.fixedWidth = 147.0f;
    bar.fitToParent = false;
    components.push_back(std::make_shared<MemoryIndicator>(contentRect, viewRect, pos + vec2(0.0f, 38.0f), deviceList, bar));
}

void ServiceDetailContent::addRunTimeLabel(vec2 pos)
{
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), runTimeText, lineFormat(pos.x)));
}

void ServiceDetailContent::addProgressLabel(vec2 pos)
{
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), progressText, lineFormat(pos.x)));
}

void ServiceDetailContent::addBatteryLabel(vec2 pos)
{
    components.push_back(
        std::make_shared<SimpleText>(contentRect, viewRect, pos + vec2(0.0f, 8.0f), batteryText, lineFormat(pos.x)));
}

// The click captures the page and not the device, so both the flag and the handle are read when it
// is pressed.
void ServiceDetailContent::addConfigButton(vec2 pos, bool bottom)
{
    if (!handle)
        return;
    configButton = makeBlockableButton(
        "Device Config",
        [this] {
            if (!buttonsBlocked)
                openConfiguration();
        },
        pos, bottom);
    components.push_back(configButton);
}

void ServiceDetailContent::addPingButton(vec2 pos, bool bottom)
{
    if (!handle)
        return;
    components.push_back(makeBlockableButton(
        "Ping",
        [this] {
            // Tested at the click, since both the handle and the flag can change after the button
            // is built.
            if (handle && !buttonsBlocked)
                handle->ping();
        },
        pos, bottom));
}

void ServiceDetailContent::addEraseChipButton(vec2 pos, bool bottom)
{
    if (!handle)
        return;
    formatButton = makeBlockableButton(
        "Format Memory",
        [this] {
            if (!handle || buttonsBlocked)
                return;
            // The confirmation can stay open while the page moves on to another device or this one
            // goes away. The weak pointer ties the answer to the device that was shown at the
            // click and makes it do nothing once that device is gone.
            std::weak_ptr<DeviceHandle> weak = handle;
            auto format = [weak] {
                if (auto device = weak.lock())
                    device->formatMemory();
            };
            const auto prop = handle->getZpoiDevice();
            // Generation 0 stands for a device that is no pixel prop. Generations 3 and 4 get the
            // format question; the others, such as 5, or 0 for an RQ2 device, get the erase and
            // format question.
            const int generation = prop ? prop->getGeneration() : 0;
            if (generation == 3 || generation == 4)
                ConfirmDialog::confirmFormatDevice(format);
            else
                ConfirmDialog::confirmEraseAndFormat(format);
        },
        pos, bottom);
    formatButton->setTooltip(formatTooltip);
    components.push_back(formatButton);
}

void ServiceDetailContent::updateDeviceText()
{
    if (handle)
        deviceText = "Device: " + handle->getDeviceText();
}

// The first match wins. The stage light is tested first, so its STM version is shown even if the
// later test would match it too. A radio prop that matches neither test and a device that is no
// radio prop both end at the pixel count.
void ServiceDetailContent::updateHardwareText()
{
    if (!handle)
        return;
    if (auto prop = handle->getSlaveDevice()) {
        const std::string code = prop->mainVariables->getProductId();
        const std::string hardware = prop->mainVariables->getHardwareText();
        if (isStageLight(code, hardware)) {
            hardwareText = "STM FW: " + prop->mainVariables->getStmFirmwareText();
            return;
        }
        if (isRq1ProductCode(code) || hardware == nrf52HardwareText) {
            hardwareText = "HW: " + hardware;
            return;
        }
    }
    hardwareText = "No. of pixels: " + handle->getPixelCountText();
}

void ServiceDetailContent::updateFirmwareText()
{
    if (!handle)
        return;
    // The label and icon may be null here, as updateFirmwareInfo() returns at once without them.
    updateFirmwareInfo(firmwareLabel.get(), updateButton.get(), firmwareText, "Firmware: " + handle->getFirmwareText(),
                       handle->isFirmwareOutOfDate());
}

void ServiceDetailContent::updateFirmwareInfo(SimpleText* label, ImgButton* button, std::string& text,
                                              const std::string& newText, bool outdated)
{
    if (!label || !button)
        return;
    text = newText;
    const ColorA colour = outdated ? amber : white;
    // Compared first, since this runs on each update and an unconditional write would mark the
    // label for redraw every time.
    if (label->color != colour) {
        label->color = colour;
        label->dirty = true;
    }
    button->setTextColor(outdated ? amber : iconGrey);
    if (!handle)
        return;
    // Only a radio prop has its icon shown or hidden here. For other devices the flag is left
    // alone, so a page may hide the icon itself, as the remote's page does for the Classic kind.
    if (auto prop = handle->getSlaveDevice())
        if (const bool hide = !prop->isInGroup() && prop->mainVariables->getProductId().empty(); hide != button->hidden)
            button->setHidden(hide);
}

void ServiceDetailContent::updateMemoryText()
{
    if (handle)
        memoryText = "Used memory: " + handle->getMemoryText();
}

void ServiceDetailContent::updateRunTimeText()
{
    // A device that cannot take commands keeps its last text and is not asked.
    if (!handle || !handle->isInRange())
        return;
    // Asked again after an answer without a value, a few times and seconds apart.
    const double now = appElapsedSeconds();
    if (auto rq2 = handle->getRq2Device()) {
        auto& settings = *rq2->factorySettings;
        // The request is noted only if it could be started, so a refused start is tried again on
        // the next pass without using up an attempt.
        if (settings.isUptimeRequestDue(now) && rq2->loadUptimeAsync())
            settings.noteUptimeRequest(now);
        runTimeText = settings.getRunTimeText();
    } else if (auto prop = handle->getSlaveDevice(); prop && prop->factorySettings) {
        auto& settings = *prop->factorySettings;
        if (settings.isUptimeRequestDue(now)) {
            // Noted before it is sent, so each request counts as an attempt whether or not an
            // answer arrives.
            settings.noteUptimeRequest(now);
            settings.loadUptimeCounter();
        }
        runTimeText = settings.getRunTimeText();
    }
}

void ServiceDetailContent::updateProgressText()
{
    if (!handle)
        return;
    if (auto prop = handle->getZpoiDevice(); prop && prop->isGeneration5())
        progressText = prop->getActivityText();
}

// Both values are cut and not rounded, so the text does not promise more charge than was measured.
// A level of 0.758 becomes 75, and 3.789 volts becomes floor(378.9) / 100 = 3.78, giving "Battery:
// 75 % (3.78V)". The stream drops trailing zeros, so 3.70 reads "3.7V".
void ServiceDetailContent::updateBatteryText()
{
    if (!handle)
        return;
    const int percent = static_cast<int>(handle->getBatteryLevel() * 100.0f);
    const double volts = std::floor(static_cast<double>(handle->getBatteryVoltage()) * 100.0) / 100.0;
    std::ostringstream text;
    text << "Battery: " << percent << " % (" << volts << "V)";
    batteryText = text.str();
}

void ServiceDetailContent::drawPage()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (const auto& c : components)
        c->draw();
}

// ---- the pixel prop's page ----

void ServiceDetailZpoi::init()
{
    // Without a marked device the page stays empty but is still resized, which also marks it for
    // redraw and so wipes the old rows.
    if (beginInit()) {
        addDeviceLabel(topPos + vec2(0.0f, 30.0f));
        addHardwareLabel(topPos + vec2(0.0f, 60.0f));
        addFirmwareInfo(topPos + vec2(0.0f, 90.0f));
        addMemoryInfo(topPos + vec2(0.0f, 120.0f));
        addProgressLabel(topPos + vec2(0.0f, 180.0f));
        addEraseChipButton(bottomPos, true);
        addPingButton(bottomPos + vec2(0.0f, 30.0f), true);
    }
    resize();
}

void ServiceDetailZpoi::update()
{
    if (!active)
        return;
    if (handle && handle->takeUpdateFlag())
        dirty = true;
    updateDeviceText();
    updateHardwareText();
    updateProgressText();
    updateFirmwareText();
    updateMemoryText();
    ServiceDetailContent::update();
}

// Does not use drawPage(), because the status text goes between the background and the rows. It is
// read from the handle while drawing and belongs to no label, so it changes on screen only when
// the page is redrawn. Its place is 20 + 210 = 230 below the top, under the progress label at 190.
void ServiceDetailZpoi::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    // "Uploading FW <n>%" while its firmware is written.
    if (handle)
        Draw::text(handle->getStatusText(), startPos + vec2(0.0f, 210.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 13.0f);
    for (const auto& c : components)
        c->draw();
}

// ---- the RQ2 device's page ----

void ServiceDetailRq2::init()
{
    if (beginInit()) {
        addDeviceLabel(topPos + vec2(0.0f, 30.0f));
        addHardwareLabel(topPos + vec2(0.0f, 60.0f));
        addFirmwareInfo(topPos + vec2(0.0f, 90.0f));
        addMemoryInfo(topPos + vec2(0.0f, 120.0f));
        addRunTimeLabel(topPos + vec2(0.0f, 180.0f));
        addEraseChipButton(bottomPos, true);
        addConfigButton(bottomPos + vec2(0.0f, 30.0f), true);
        addPingButton(bottomPos + vec2(0.0f, 60.0f), true);
    }
    resize();
}

// A change of the buffer size forces a redraw. lastBufferSize starts at -1, so the first real size
// counts as a change. It is not reset when the page is rebuilt, which does no harm, as init()
// marks the page dirty through resize().
void ServiceDetailRq2::update()
{
    if (!active)
        return;
    if (handle)
        if (auto device = handle->getRq2Device())
            if (const int size = device->factorySettings->getBufferSize(false); size != lastBufferSize) {
                lastBufferSize = size;
                dirty = true;
            }
    updateDeviceText();
    updateHardwareText();
    updateFirmwareText();
    updateMemoryText();
    updateRunTimeText();
    ServiceDetailContent::update();
}

void ServiceDetailRq2::draw()
{
    drawPage();
}

} // namespace ks
