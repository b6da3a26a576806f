/*
 * Implements the filter column and the device list of the service dialog. The filter buttons keep
 * no state of their own: they change flags on the device list or on a remote and read them back
 * when drawing. Each line wraps one device handle, compares it every frame with the values it last
 * showed, and lets its name be edited in a text field that otherwise looks like plain text. Clicks
 * change the shared state first and then call the refresh callback, after which the owner
 * recreates buttons and lines through setComponents(). Whatever must outlive a rebuild therefore
 * belongs in the device list, the remote or the handle.
 */
#include "gui/dialogs/ServiceList.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "core/AppClock.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "draw/UiTextures.h"
#include "ui/TextArray.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ks {

namespace {

constexpr float fontSize = 13.0f;
constexpr float fieldWidth = 220.0f;
// The labels start 140 px apart, so one cut to 126 px leaves a gap of 14 before the next.
constexpr float bankLabelWidth = 126.0f;

} // namespace

// ---- filter buttons ----

ServiceFilterButton::ServiceFilterButton(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                         std::shared_ptr<DeviceList> deviceList_, std::function<void()> callbackRefresh_)
    : UiComponent(parentRect_, clipRect_, offset_, 1, 0),
      deviceList(std::move(deviceList_)),
      callbackRefresh(std::move(callbackRefresh_))
{
    localRect = Rectf(0.0f, 0.0f, 25.0f, 30.0f);
    resize();
}

ServiceFilterButton::~ServiceFilterButton() = default;

// The derived buttons change the filter first and then call this, which only asks for a redraw.
void ServiceFilterButton::select()
{
    dirty = true;
}

void ServiceFilterButton::draw()
{
    if (!isVisible())
        return;
    // Asked anew on each draw, so choosing one filter changes the look of the others without
    // telling them.
    const bool on = isActive();
    background = on ? activeBackground : inactiveBackground;
    foreground = on ? activeForeground : inactiveForeground;
    Draw::rect(rect, background);
    drawFace();
}

void ServiceFilterButton::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible())
        return;
    if (contains(rect, vec2(event.getPos())) && event.isLeftDown()) {
        // The filter has to be changed before the callback, because the rebuild it asks for reads
        // the new state.
        select();
        if (callbackRefresh)
            callbackRefresh();
    }
}

void ServiceFilterButtonAll::select()
{
    deviceList->clearRemoteFlags();
    ServiceFilterButton::select();
}

// "All" has no flag: it is the state in which neither the USB filter nor a remote's filter is set.
bool ServiceFilterButtonAll::isActive()
{
    return !deviceList->usbFilter && !deviceList->hasRemoteFilter();
}

void ServiceFilterButtonAll::drawFace()
{
    Draw::text("All", rect.getUpperLeft() + vec2(5.0f, 20.0f), foreground, 0, fontSize);
}

void ServiceFilterButtonUsb::select()
{
    deviceList->clearRemoteFlags();
    deviceList->usbFilter = true;
    ServiceFilterButton::select();
}

bool ServiceFilterButtonUsb::isActive()
{
    return deviceList->usbFilter;
}

void ServiceFilterButtonUsb::drawFace()
{
    if (UiTextures::filterUsb)
        Draw::textureTinted(UiTextures::filterUsb, rect, foreground);
}

ServiceFilterButtonRemote::ServiceFilterButtonRemote(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                                     std::shared_ptr<DeviceList> deviceList_,
                                                     std::function<void()> callbackRefresh_,
                                                     std::shared_ptr<RemoteDevice> remote_)
    : ServiceFilterButton(parentRect_, clipRect_, offset_, std::move(deviceList_), std::move(callbackRefresh_)),
      remote(std::move(remote_))
{
}

// The choice is stored in the remote, not in the button, so it is still there after
// setComponents() has replaced the buttons. A button without a remote only clears the flags and
// never shows as active.
void ServiceFilterButtonRemote::select()
{
    deviceList->clearRemoteFlags();
    if (remote)
        remote->serviceFilterSelected = true;
    ServiceFilterButton::select();
}

bool ServiceFilterButtonRemote::isActive()
{
    return remote && remote->serviceFilterSelected;
}

void ServiceFilterButtonRemote::drawFace()
{
    if (UiTextures::filterRemote)
        Draw::textureTinted(UiTextures::filterRemote, rect, foreground);
}

ServiceFilterContent::ServiceFilterContent(Rectf& contentRect_, Rectf& windowRect_,
                                           std::shared_ptr<DeviceList> deviceList_,
                                           std::function<void()> callbackRefresh_)
    : Content(contentRect_, windowRect_), deviceList(std::move(deviceList_)), callbackRefresh(std::move(callbackRefresh_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    setComponents();
}

ServiceFilterContent::~ServiceFilterContent() = default;

// Buttons are 30 px high and stacked without gaps: "All" at 0, USB at 30 and the remotes from 60
// on, so a third remote lands at 120. Called again on each refresh, which is how added or removed
// remotes show up.
void ServiceFilterContent::setComponents()
{
    components.clear();
    components.push_back(
        std::make_shared<ServiceFilterButtonAll>(contentRect, viewRect, vec2(0.0f, 0.0f), deviceList, callbackRefresh));
    components.push_back(
        std::make_shared<ServiceFilterButtonUsb>(contentRect, viewRect, vec2(0.0f, 30.0f), deviceList, callbackRefresh));
    float y = 60.0f;
    for (const auto& remote : deviceList->getRemoteDevices()) {
        components.push_back(std::make_shared<ServiceFilterButtonRemote>(contentRect, viewRect, vec2(0.0f, y),
                                                                         deviceList, callbackRefresh, remote));
        y += 30.0f;
    }
    dirty = true;
}

// ---- lines ----

ServiceListLine::ServiceListLine(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                 std::shared_ptr<DeviceList> deviceList_, std::shared_ptr<DeviceHandle> handle_,
                                 std::function<void()> callbackRefresh_, std::function<void()> callbackMarkedChanged_)
    : UiComponent(parentRect_, clipRect_, offset_, 0, 0),
      deviceList(std::move(deviceList_)),
      handle(std::move(handle_)),
      callbackRefresh(std::move(callbackRefresh_)),
      callbackMarkedChanged(std::move(callbackMarkedChanged_))
{
    localRect = Rectf(0.0f, 0.0f, 800.0f, height);
    TextArray::Format field;
    // Fill and border are transparent until the field has focus, so an idle name looks like a
    // label on the line.
    field.setTooltip("Set device name")
        .setMaxLength(32)
        .setSize(vec2(fieldWidth, 22.0f))
        .setAlign(0)
        .setVerticalAlign(2)
        .setTextAlign(0)
        .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorText(availableText)
        .setColorFocused(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorBorderFocused(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f));
    nameField = std::make_shared<TextArray>(rect, clipRect, vec2(2.0f, 4.0f), field);
    nameField->callbackEnter = [this] { commitName(); };
    // From here on the values shown are recorded, so that update() reacts only to later changes.
    firmwareOutOfDate = handle->isFirmwareOutOfDate();
    updateBankNames();
    lastName = handle->getName();
    updateName();
    resize();
}

ServiceListLine::~ServiceListLine() = default;

// The field's focus is the only record of an edit; there is no separate flag to keep in step.
bool ServiceListLine::isEditing() const
{
    return nameField && nameField->focused;
}

// Drops commas and control characters, so "Left,1" becomes "Left1". The cast to unsigned char
// matters: where char is signed, the bytes of a multibyte UTF-8 character are negative and would
// pass the test for values below 0x20. The result may be empty, which commitName() ignores.
std::string ServiceListLine::cleanName(const std::string& name)
{
    std::string out = name;
    std::erase_if(out, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == ',' || byte < 0x20 || byte == 0x7F;
    });
    return out;
}

// Keeps the full names for the comparison in update() and the shortened ones for drawing.
// Comparing shortened names could miss a change beyond the cut.
void ServiceListLine::updateBankNames()
{
    bankNames = handle->getBankNames();
    bankLabels.clear();
    for (const auto& bankName : bankNames)
        bankLabels.push_back(utils::fitText(bankName, true, bankLabelWidth, fontSize));
}

// Fits the name into what the icons leave free: 45 px go to a radio prop's battery and signal, 20
// to the firmware warning. An outdated radio prop has 220 - 45 - 20 = 155 px. The field then holds
// shortened text, so an edit must first load the full name, as focus() and mouseDoubleClick() do.
void ServiceListLine::updateName()
{
    float width = fieldWidth;
    if (handle->isSlaveHandle())
        width -= 45.0f;
    if (handle->isFirmwareOutOfDate())
        width -= 20.0f;
    nameWidth = std::floor(width);
    // A name being typed stays as the user has it.
    if (!isEditing())
        nameField->setText(utils::fitText(handle->getName(), true, nameWidth, fontSize));
    nameField->dirty = true;
}

// Focus is given up first, because updateName() leaves the text alone while the line counts as
// editing. An empty or unchanged name is not sent to the device; updateName() then puts the
// handle's name back.
void ServiceListLine::commitName()
{
    nameField->unfocus();
    const std::string text = cleanName(nameField->getText());
    if (!text.empty() && text != handle->getName()) {
        handle->rename(text);
        // Recorded here so that update() does not take the user's own rename for a change from
        // outside. Should the handle report something else afterwards, update() sees the
        // difference and shows that name.
        lastName = text;
    }
    updateName();
    if (cursorType == 3)
        cursorType = -1;
}

// Loads the full name before editing. Otherwise a commit could rename the device to the shortened
// text.
void ServiceListLine::focus()
{
    nameField->setText(handle->getName());
    nameField->takeFocus();
}

void ServiceListLine::unfocus()
{
    if (isEditing())
        commitName();
}

void ServiceListLine::resize()
{
    updatePosition();
    nameField->resize();
    const bool radioProp = handle->isSlaveHandle();
    signalRect = Rectf(rect.x2 - 591.0f, rect.y1 + 8.0f, rect.x2 - 576.0f, rect.y1 + 23.0f);
    batteryRect = Rectf(rect.x2 - 618.0f, rect.y1 + 11.0f, rect.x2 - 597.0f, rect.y1 + 22.0f);
    const float warningX = radioProp ? rect.x2 - 643.0f : rect.x2 - 598.0f;
    warningRect = Rectf(warningX, rect.y1 + 7.0f, warningX + 27.0f, rect.y1 + 26.0f);
    dirty = true;
}

void ServiceListLine::update()
{
    if (handle->takeChangedFlag())
        dirty = true;
    if (handle->getBankNames() != bankNames) {
        updateBankNames();
        dirty = true;
    }
    if (const std::string name = handle->getName(); name != lastName) {
        lastName = name;
        updateName();
    }
    if (const bool old = handle->isFirmwareOutOfDate(); old != firmwareOutOfDate) {
        firmwareOutOfDate = old;
        updateName();
        dirty = true;
    }
    // While its remote is pairing, the line pulses and is redrawn every frame. The alpha falls
    // from the amplitude to zero at half the period and rises again: a marked line has 0.5 at
    // phase 0, 0.25 at phase 0.25 and 0 at phase 0.5. Start and end of a period have the same
    // alpha, so restarting the phase makes no visible jump.
    if (handle->isMasterHandle() && handle->getStatusText() == "pairing") {
        const float amplitude = handle->isMarked() ? 0.5f : 0.2f;
        const double t = appElapsedSeconds();
        if (t - pulseStart > pulsePeriod)
            pulseStart = t;
        const float phase = static_cast<float>(t - pulseStart) / pulsePeriod;
        pulseColor = ColorA(1.0f, 1.0f, 1.0f, amplitude * std::abs(phase - 0.5f) * 2.0f);
        pulsing = true;
        dirty = true;
    } else {
        pulsing = false;
    }
    nameField->update();
    // Stands after the checks that set dirty and before newRender() clears it, so the detail page
    // is told about the same change that redraws the line.
    if (dirty && handle->isMarked() && callbackMarkedChanged)
        callbackMarkedChanged();
}

// Reading the flag consumes it. While the line itself is dirty the field is not asked, so its own
// change is left for the next call.
bool ServiceListLine::newRender()
{
    if (dirty) {
        dirty = false;
        return true;
    }
    return nameField->newRender();
}

void ServiceListLine::draw()
{
    if (!isVisible())
        return;
    if (handle->groupEnd)
        Draw::line(vec2(rect.x1 + 7.0f, rect.y2 - 2.0f), vec2(rect.x2 - 20.0f, rect.y2 - 2.0f),
                   ColorA(1.0f, 1.0f, 1.0f, 0.3f), false, 1.0f);
    // The mark takes precedence over hovering.
    currentBackground = handle->isMarked() ? markedBackground : hovered ? hoverBackground : normalBackground;
    const bool available = handle->isInRange();
    currentText = available ? availableText : unavailableText;
    iconTint = available ? ColorA(1.0f, 0.752f, 0.0f, 1.0f) : unavailableText;
    // The field is marked dirty only when the colour really changes; doing it on every draw would
    // keep asking for another render.
    if (nameField->format.colorText != currentText) {
        nameField->format.colorText = currentText;
        nameField->dirty = true;
    }
    if (pulsing)
        Draw::rect(rect, pulseColor);
    Draw::rect(rect, currentBackground);
    // An empty label is skipped but still takes up its index, so the later banks stay under their
    // own "Show" heading.
    for (size_t k = 0; k < bankLabels.size(); ++k)
        if (!bankLabels[k].empty())
            Draw::text(bankLabels[k], vec2(rect.x2 - 565.0f + 140.0f * static_cast<float>(k), rect.y1 + 20.0f),
                       currentText, 0, fontSize);
    const bool radioProp = handle->isSlaveHandle();
    if (radioProp && UiTextures::iconSignal) {
        const auto& texture = UiTextures::iconSignal;
        // The whole icon is drawn in grey first, and a coloured part from the left is laid over
        // it. A level outside 1 to 4 leaves just the grey icon.
        Draw::textureTinted(texture, signalRect, unavailableText);
        const int level = handle->getSignalLevel();
        if (level >= 1 && level <= 4) {
            // Cut to whole texels, and the width on screen follows from that count, so the
            // coloured part lines up with the grey icon below. A texture 30 texels wide at level 1
            // gives 7 instead of 7.5 texels, which is 3.5 px of the 15 px icon.
            const float texels = std::floor(static_cast<float>(texture->getWidth()) * 0.25f * static_cast<float>(level));
            const float width = signalRect.getWidth() / static_cast<float>(texture->getWidth()) * texels;
            // Runs from 0 at level 1 to 0.99 at level 4 and turns the tint from red to green;
            // level 2 gives about 1.0 red and 0.5 green.
            const float h = 0.33f * static_cast<float>(level - 1);
            Draw::textureAreaTinted(texture, Rectf(signalRect.x1, signalRect.y1, signalRect.x1 + width, signalRect.y2),
                                    Area(0, 0, static_cast<int>(texels), texture->getHeight()),
                                    ColorA(1.5f * (1.0f - h), 1.5f * h, 0.0f, 1.0f));
        }
    }
    bool battery = radioProp;
    if (handle->isMasterHandle()) {
        const auto remote = handle->getMasterRemote();
        // A remote handle shows a battery unless its remote is known to be the Pro kind; without a
        // remote object the icon stays.
        battery = !remote || remote->getRemoteKind() != RemoteType::Pro;
    }
    if (battery) {
        // The charge is used as a fraction of 1. At 0.5 the bar is 8.5 px wide with equal red and
        // green; values above 1 are held to the full 17 px. At zero or below, or out of range,
        // only the icon is drawn.
        const float charge = handle->getBatteryLevel();
        if (available && charge > 0.0f) {
            const vec2 at = batteryRect.getUpperLeft() + vec2(1.0f, 1.0f);
            Draw::rect(Rectf(at.x, at.y, at.x + 17.0f * std::min(charge, 1.0f), at.y + 9.0f),
                       ColorA((1.0f - charge) * 1.5f, charge * 1.5f, 0.0f, 1.0f));
        }
        if (UiTextures::serviceBattery)
            Draw::textureTinted(UiTextures::serviceBattery, batteryRect, currentText);
    }
    if (handle->isFirmwareOutOfDate() && UiTextures::handleWarning)
        Draw::textureTinted(UiTextures::handleWarning, warningRect, iconTint);
    nameField->draw();
}

void ServiceListLine::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (isEditing())
        nameField->mouseMove(event);
    if (!isVisible())
        return;
    const bool inside = contains(rect, vec2(event.getPos()));
    if (inside != hovered) {
        // Redraws only when the pointer enters or leaves, not on each move across the line.
        hovered = inside;
        dirty = true;
    }
    // A prop greyed because its remote cannot serve it says why.
    if (inside)
        if (const auto prop = handle->getSlaveDevice(); prop && prop->needsNewerRemote())
            requestTooltip(handle->getName() + "\n" + SlaveDevice::remoteTooOldText, rect);
}

void ServiceListLine::mouseDrag(fw::MouseEvent& event)
{
    if (isEditing())
        nameField->mouseDrag(event);
}

void ServiceListLine::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    if (isEditing()) {
        // A press inside the field moves its cursor and is no line click.
        if (contains(nameField->boxRect(), vec2(event.getPos()))) {
            nameField->mouseDown(event);
            return;
        }
        // A press outside the field still goes to it, so that it can give up its focus. If it
        // does, the handle's name is shown again, and the press carries on to the test below,
        // where it may mark this line.
        nameField->mouseDown(event);
        if (!isEditing())
            updateName();
    }
    if (isVisible() && contains(rect, vec2(event.getPos())) && event.isLeftDown()) {
        // All marks are cleared before this one is set, which leaves a single marked handle. The
        // callback follows the mark, because the detail page is chosen from the marked handle.
        deviceList->unmarkAll();
        handle->mark();
        handle->ping();
        dirty = true;
        if (callbackRefresh)
            callbackRefresh();
    }
}

void ServiceListLine::mouseUp(fw::MouseEvent&)
{
}

void ServiceListLine::mouseDoubleClick(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible() || !contains(rect, vec2(event.getPos())))
        return;
    // A radio prop can be renamed only while it is in range; remotes and pairing entries cannot be
    // renamed here.
    const bool renamable = handle->isZpoiHandle() || handle->isRq2Handle() || (handle->isSlaveHandle() && handle->isInRange());
    if (!renamable)
        return;
    // The full name replaces the shortened one before the press reaches the field. Focus is then
    // taken if the press did not give it, and the whole text is selected so that typing replaces
    // it.
    nameField->setText(handle->getName());
    nameField->mouseDown(event);
    if (!nameField->focused)
        nameField->takeFocus();
    nameField->selectAll();
    dirty = true;
}

void ServiceListLine::keyDown(fw::KeyEvent& event)
{
    if (!isEditing() || event.isHandled())
        return;
    // Refused characters never reach the field.
    const int code = event.getCode();
    const char32_t typed = event.getCharUtf32();
    // Keys without a character arrive as 0 and pass, as do Return, Backspace, Tab and Escape,
    // although their characters are control codes. cleanName() applies the same rule again on
    // commit, for text that got into the field another way.
    if (typed == U',' || (typed != 0 && typed < 0x20 && code != fw::key::Return && code != fw::key::Backspace &&
                          code != fw::key::Tab && code != fw::key::Escape)) {
        event.setHandled();
        return;
    }
    // Enter commits through the field's callback; Tab only leaves the field (no focus group);
    // Escape drops the edit and leaves the dialog open.
    nameField->keyDown(event);
    // Neither key reaches commitName() from here, so the typed text is replaced by the handle's
    // name.
    if ((code == fw::key::Tab || code == fw::key::Escape) && !isEditing()) {
        updateName();
        if (cursorType == 3)
            cursorType = -1;
    }
}

// ---- the list ----

ServiceListContent::ServiceListContent(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<DeviceList> deviceList_,
                                       std::function<void()> callbackRefresh_,
                                       std::function<void()> callbackMarkedChanged_)
    : Content(contentRect_, windowRect_),
      deviceList(std::move(deviceList_)),
      callbackRefresh(std::move(callbackRefresh_)),
      callbackMarkedChanged(std::move(callbackMarkedChanged_))
{
    // No lines are made here, unlike in the filter column's constructor; the list stays empty
    // until setComponents() is called.
    background = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
}

ServiceListContent::~ServiceListContent() = default;

// Replaces all lines with new ones, one for each handle in the device list's order. The line count
// must be stored before updateLayout(), which derives the content height from it.
void ServiceListContent::setComponents()
{
    components.clear();
    float y = 0.0f;
    for (const auto& handle : deviceList->getServiceHandles()) {
        components.push_back(std::make_shared<ServiceListLine>(contentRect, viewRect, vec2(0.0f, y), deviceList, handle,
                                                               callbackRefresh, callbackMarkedChanged));
        y += ServiceListLine::height;
    }
    lineCount = static_cast<int>(components.size());
    updateLayout();
}

// Returns shared pointers in display order, so a line held by the caller stays alive even if the
// list is rebuilt meanwhile.
std::vector<std::shared_ptr<ServiceListLine>> ServiceListContent::lines() const
{
    std::vector<std::shared_ptr<ServiceListLine>> out;
    for (const auto& c : components)
        if (auto line = std::dynamic_pointer_cast<ServiceListLine>(c))
            out.push_back(line);
    return out;
}

void ServiceListContent::updateLayout()
{
    const float listHeight = ServiceListLine::height * static_cast<float>(lineCount);
    size = vec2(viewRect.getWidth(), listHeight);
    // A list that fits is never left scrolled.
    if (viewRect.getHeight() > listHeight) {
        scroll = vec2(0.0f);
        resetScroll = true;
    }
    contentRect = Rectf(0.0f, 0.0f, size.x, size.y).getOffset(viewRect.getUpperLeft() - scroll);
    // The four columns are taken from the view, not from the content, so they stay put while the
    // lines scroll. They fill the right 560 px: in a view 800 px wide they start at 240, 380, 520
    // and 660.
    for (int k = 0; k < 4; ++k) {
        const float left = viewRect.x2 - 560.0f + 140.0f * static_cast<float>(k);
        showColumns[static_cast<size_t>(k)] = Rectf(left, viewRect.y1, left + 140.0f, viewRect.y2);
    }
    // Must follow the new contentRect, which the lines were given as their parent rectangle.
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void ServiceListContent::resize()
{
    updateLayout();
}

void ServiceListContent::draw()
{
    if (!active)
        return;
    // Background and column stripes cover the whole view, so the space below a short list is
    // painted too; the lines come on top.
    Draw::rect(viewRect, background);
    for (size_t k = 0; k < showColumns.size(); ++k)
        Draw::rect(showColumns[k], k % 2 == 0 ? ColorA(0.21f, 0.21f, 0.222f, 1.0f) : ColorA(0.187f, 0.187f, 0.199f, 1.0f));
    for (const auto& c : components)
        c->draw();
}

} // namespace ks
