/*
 * Shows the devices an upload can go to as a column of rows and turns clicks into two flags held
 * by the device handles: selected for the receivers, upload-selected for the primary.
 * UploadDevices rebuilds the rows from the device list at construction, on refresh, and when
 * update sees a different count or a new device. Each row then polls its handle and marks itself
 * dirty when its name, status or progress changed. A row whose device disconnected in mid-transfer
 * is carried over the rebuild and placed behind the live rows, until its prop is recognised again
 * or a refresh drops it. Clicks reach the rows' own controls first; an event still unhandled
 * changes the choice.
 */
#include "gui/dialogs/UploadDevices.h"

#include "comm/DeviceList.h"
#include "comm/PropTrace.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "ui/TextArray.h"

#include <algorithm>

namespace ks {

namespace {

constexpr float kRowPitch = 29.0f;
// Taken off once in resize, because no gap follows the last row: three rows are 29 * 3 - 10 = 77
// high.
constexpr float kRowGap = 10.0f;

} // namespace

// The handle must not be null: the body reads its status, name and type at once. Seeding the
// cached values here keeps the first update from treating an unchanged name or status as a change.
UploadSelectDevice::UploadSelectDevice(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_,
                                       DeviceHandleRef handle_)
    : UploadSelectHandle(parentRect_, clipRect_, offset_), handle(std::move(handle_))
{
    cachedStatus = handle->getStatus();
    cachedName = handle->getName();
    setup({handle->getTypeText(), cachedName, "Set device name", 32});
    refreshNameText();
}

UploadSelectDevice::~UploadSelectDevice() = default;

// Polls the handle and compares the result with the cached values, so the row is marked dirty only
// when something differs. The name field is updated on both ways out, since it needs its turn in
// quiet frames too.
void UploadSelectDevice::update()
{
    // Taking the flag before the comparison means it is consumed in each update, even when the
    // name, status or progress would force a redraw anyway.
    const bool changed = handle->takeChangedFlag();
    const std::string name = handle->getName();
    // A departed device always shows the warning: its upload did not end well.
    const int status = departed ? DeviceStatus::messageWaiting : handle->getStatus();
    const int progress = departed ? -1 : handle->getProgress();
    // Taken while the device was there: once it is gone its own state says little.
    if (!departed && !handle->isDisconnected())
        transferring = status == DeviceStatus::waiting || (status >= 0 && status <= 100);
    // The early return has to stay below the assignment to transferring: rebuild reads that flag
    // to decide whether a disconnected device keeps its row.
    if (!changed && name == cachedName && status == cachedStatus && progress == cachedProgress) {
        nameField->update();
        return;
    }
    if (name != cachedName) {
        cachedName = name;
        refreshNameText();
    }
    cachedStatus = status;
    cachedProgress = progress;
    dirty = true;
    nameField->update();
}

void UploadSelectDevice::mouseDoubleClick(fw::MouseEvent& event)
{
    if (departed)
        return;
    // A radio prop can be renamed only while it is in range; the other two kinds have no such
    // condition. For any other device the double click ends here and editing does not start.
    const bool nameable = (handle->isSlaveHandle() && handle->isInRange()) || handle->isRq2Handle() ||
                          handle->isZpoiHandle();
    if (nameable)
        UploadSelectHandle::mouseDoubleClick(event);
}

void UploadSelectDevice::mouseMove(fw::MouseEvent& event)
{
    if (departed && !event.isHandled() && isVisible() && contains(rect, vec2(event.getPos())))
        requestTooltip(getName() + "\n" + getDepartureText(), rect);
    else if (const auto prop = handle->getSlaveDevice(); prop && prop->needsNewerRemote() && !event.isHandled() &&
             isVisible() && contains(rect, vec2(event.getPos())))
        requestTooltip(getName() + "\n" + SlaveDevice::remoteTooOldText, rect);
    UploadSelectHandle::mouseMove(event);
}

// The device's last message wins; without one the text is built from the name, such as "Poi 1 was
// disconnected".
std::string UploadSelectDevice::getDepartureText()
{
    const std::string message = handle->getLastMessage();
    return message.empty() ? getName() + " was disconnected" : message;
}

bool UploadSelectDevice::isPrimary()
{
    return handle->getUploadSelected();
}

bool UploadSelectDevice::isSelected()
{
    return handle->isSelected();
}

int UploadSelectDevice::getUploadBank()
{
    return handle->getActiveBank();
}

int UploadSelectDevice::getProgress()
{
    return handle->getProgress();
}

// Only asks for a redraw. The choice itself is made in UploadDevices::mouseDown, which knows the
// other rows and the modifier keys.
void UploadSelectDevice::onClick()
{
    dirty = true;
}

// Strips control characters first and compares afterwards, so a name that differs only by a pasted
// tab sends nothing. The cast to unsigned char matters: where char is signed, the bytes of a UTF-8
// letter such as "ë" are negative, would count as below 0x20 and be erased. The name text is
// refreshed even when nothing was sent.
void UploadSelectDevice::commitName()
{
    std::string text = nameField->getText();
    // A pasted line end or tab must not reach the device's name command.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (text != handle->getName()) {
        handle->rename(text);
        cachedName = text;
    }
    refreshNameText();
}

std::string UploadSelectDevice::getName()
{
    return handle->getName();
}

std::string UploadSelectDevice::getBoxText()
{
    return handle->getTypeText();
}

bool UploadSelectDevice::isInProgress()
{
    return cachedStatus <= 100;
}

// Reads the cached status, not the handle, so a departed row gets the warning that update forces
// on it.
gl::TextureRef UploadSelectDevice::getBoxPicture() const
{
    if (cachedStatus == DeviceStatus::waiting)
        return UiTextures::handleWaiting;
    if (cachedStatus == DeviceStatus::messageWaiting)
        return UiTextures::handleWarning;
    return nullptr;
}

// A status of 42 gives the box text "42%". The text is set before the picture is tried, so boxText
// is current even in the states where a picture is drawn in its place.
void UploadSelectDevice::drawBox(const ColorA& textColor)
{
    boxText = getBoxText();
    if (cachedStatus <= 100)
        boxText = std::to_string(cachedStatus) + "%";
    if (const auto picture = getBoxPicture()) {
        Draw::textureTinted(picture, boxRect, textColor);
        return;
    }
    UploadSelectHandle::drawBox(textColor);
}

// The base class fills in all three colours first, then at most one state overrides one of them.
// Departed is tested first, so it wins over whatever status the row last cached.
void UploadSelectDevice::getColors(Color& background, Color& box, Color& text)
{
    UploadSelectHandle::getColors(background, box, text);
    if (departed)
        text = isPrimary() ? Color(0.442f, 0.442f, 0.458f) : Color(0.6f, 0.6f, 0.6f);
    else if (cachedStatus == DeviceStatus::notAvailable)
        text = isSelected() ? Color(0.442f, 0.442f, 0.458f) : Color(0.159f, 0.159f, 0.159f);
    else if (cachedStatus == DeviceStatus::waiting)
        box = background;
}

UploadDevices::UploadDevices(Rectf& contentRect_, Rectf& viewRect_, std::shared_ptr<DeviceList> deviceList_,
                             std::shared_ptr<TrackList> trackList_)
    : Content(contentRect_, viewRect_), deviceList(std::move(deviceList_)), trackList(std::move(trackList_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    refresh();
}

UploadDevices::~UploadDevices() = default;

void UploadDevices::refresh()
{
    rebuild(false);
}

// Departed rows are collected before the components are cleared; the shared pointers in the local
// list keep them alive through it. A row qualifies if it was already departed, or if it was
// transferring and its device is now disconnected. A row that is merely no longer listed, without
// a transfer, disappears.
void UploadDevices::rebuild(bool keepDeparted)
{
    std::vector<std::shared_ptr<UploadSelectDevice>> departed;
    if (keepDeparted)
        for (const auto& c : components)
            if (auto row = std::dynamic_pointer_cast<UploadSelectDevice>(c);
                row && (row->departed || (row->transferring && row->handle->isDisconnected())))
                departed.push_back(row);
    components.clear();
    // The anchor is an index into the old rows and could point at another device after the
    // rebuild.
    anchorIndex = -1;
    const auto handles = deviceList->getDeviceHandles();
    for (size_t i = 0; i < handles.size(); ++i)
        components.push_back(std::make_shared<UploadSelectDevice>(
            contentRect, viewRect, vec2(30.0f, kRowPitch * static_cast<float>(i)), handles[i]));
    // Counts only the departed rows that really stay, so they close up without holes: with three
    // live devices the first one sits at 29 * 3 = 87, the next at 116.
    size_t kept = 0;
    for (const auto& row : departed) {
        // A prop back already has its live row: it is listed once, and keeps its choice.
        if (const auto back = findReturned(*row->handle, handles)) {
            takeChoice(*row->handle, *back);
            continue;
        }
        row->departed = true;
        row->setOffset(vec2(30.0f, kRowPitch * static_cast<float>(handles.size() + kept++)));
        row->dirty = true;
        components.push_back(row);
    }
    // No device is chosen by arriving, at an opening or while the rows are on screen: the choice
    // stays with the props the performer clicked that are still there. Every device listed now
    // is seen.
    for (const auto& h : handles)
        h->clearNewDevice();
    // Departed rows are left out, so update can compare this with the device count and a kept row
    // does not cause a rebuild each frame.
    rowCount = static_cast<int>(handles.size());
    resize();
}

// Returns null when the match is missing or ambiguous, and the caller then keeps the departed row.
// The handle's own device is skipped in both searches, so a prop cannot be taken for its own
// return.
DeviceHandleRef UploadDevices::findReturned(DeviceHandle& gone, const std::vector<DeviceHandleRef>& handles)
{
    if (const auto zpoi = gone.getZpoiDevice()) {
        // The two lists are filled in step: an index chosen among the traces is also the index of
        // the handle in props.
        std::vector<PropTrace> traces;
        std::vector<DeviceHandleRef> props;
        for (const auto& h : handles)
            if (const auto live = h->getZpoiDevice(); live && live != zpoi) {
                traces.push_back(live->trace());
                props.push_back(h);
            }
        const auto choice = chooseSameProp(zpoi->trace(), traces);
        return choice.index ? props[*choice.index] : nullptr;
    }
    if (const auto prop = gone.getSlaveDevice()) {
        // A radio prop by its radio address, when only one listed prop has it.
        const auto uid = prop->getUid();
        if (uid.invalid)
            return nullptr;
        DeviceHandleRef found;
        for (const auto& h : handles) {
            const auto live = h->getSlaveDevice();
            if (!live || live == prop || live->getUid().invalid || live->getUid().value != uid.value)
                continue;
            // A second prop with the same address makes the match ambiguous, so neither gets the
            // choice.
            if (found)
                return nullptr;
            found = h;
        }
        return found;
    }
    return nullptr;
}

// Only adds to the live handle: a flag the departed one lacks leaves the live one's own flag as it
// is. The old handle is cleared afterwards, so the same prop is not chosen or primary twice.
void UploadDevices::takeChoice(DeviceHandle& gone, DeviceHandle& back)
{
    if (gone.isSelected())
        back.select();
    if (gone.getUploadSelected())
        back.setUploadSelected(true);
    gone.deselect();
    gone.setUploadSelected(false);
}

// The rebuild comes before the rows' own updates, so a row that has just been marked departed
// takes on its warning status in the same frame.
void UploadDevices::update()
{
    // A device that arrived unseen gets its row too when another left meanwhile and the count
    // stayed; the rebuild marks it seen, so it rebuilds once.
    const auto handles = deviceList->getDeviceHandles();
    if (static_cast<size_t>(rowCount) != deviceList->getUploadDeviceCount() ||
        std::any_of(handles.begin(), handles.end(), [](const auto& h) { return h->isNewDevice(); }))
        rebuild(true);
    for (const auto& c : components)
        c->update();
}

void UploadDevices::resize()
{
    // An empty page is 0 high: no rows, no scroll range.
    const auto rows = static_cast<float>(components.size());
    size = vec2(viewRect.getWidth(), std::max(0.0f, kRowPitch * rows - kRowGap));
    Content::resize();
    dirty = true;
}

// Live rows come first in components, so positions in this list follow the device list. The anchor
// and selectRange use these positions.
std::vector<std::shared_ptr<UploadSelectDevice>> UploadDevices::getDeviceRows()
{
    std::vector<std::shared_ptr<UploadSelectDevice>> rows;
    for (const auto& c : components)
        if (auto row = std::dynamic_pointer_cast<UploadSelectDevice>(c); row && !row->departed)
            rows.push_back(row);
    return rows;
}

std::vector<std::shared_ptr<UploadSelectDevice>> UploadDevices::getDepartedRows()
{
    std::vector<std::shared_ptr<UploadSelectDevice>> rows;
    for (const auto& c : components)
        if (auto row = std::dynamic_pointer_cast<UploadSelectDevice>(c); row && row->departed)
            rows.push_back(row);
    return rows;
}

DeviceHandleRef UploadDevices::getDepartedPrimary()
{
    for (const auto& row : getDepartedRows())
        if (row->isPrimary())
            return row->handle;
    return nullptr;
}

void UploadDevices::deselectAll()
{
    for (const auto& row : getDeviceRows()) {
        row->handle->deselect();
        row->dirty = true;
    }
    // A radio prop the list hides now ("Active:", out of range) keeps no choice made before.
    for (const auto& remote : deviceList->getRemoteDevices())
        for (const auto& prop : remote->slaveList->getSlaves(false))
            prop->selected = false;
}

// Call this before making a row primary, not after, as it clears the flag on all rows, the new one
// included.
void UploadDevices::clearPrimary()
{
    // A departed row too: the bank page shows it only while no other device is primary.
    auto rows = getDeviceRows();
    for (const auto& row : getDepartedRows())
        rows.push_back(row);
    for (const auto& row : rows) {
        row->handle->setUploadSelected(false);
        row->dirty = true;
    }
    // Nor may a hidden one stay primary: shown again, it would take the bank page over.
    for (const auto& remote : deviceList->getRemoteDevices())
        for (const auto& prop : remote->slaveList->getSlaves(false))
            prop->uploadSelected = false;
}

// Takes the ends in either order and clamps them to the live rows: with three rows, 4 and 1 select
// rows 1 and 2. It adds to the selection, so the caller deselects first.
void UploadDevices::selectRange(int a, int b)
{
    const auto rows = getDeviceRows();
    if (rows.empty())
        return;
    const int last = std::min(std::max(a, b), static_cast<int>(rows.size()) - 1);
    for (int i = std::max(0, std::min(a, b)); i <= last; ++i) {
        rows[static_cast<size_t>(i)]->handle->selectAndPing();
        rows[static_cast<size_t>(i)]->dirty = true;
    }
}

// Picks the topmost selected live row. It clears no other primary, so the caller must have done
// that; with nothing selected there is no primary afterwards.
void UploadDevices::promoteFirstSelected()
{
    for (const auto& row : getDeviceRows())
        if (row->isSelected()) {
            row->handle->setUploadSelected(true);
            row->dirty = true;
            return;
        }
}

void UploadDevices::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& c : components)
        c->mouseDown(event);
    // A click that a row or its controls used up must not change the choice as well.
    if (event.isHandled())
        return;
    const vec2 p(event.getPos());
    const auto rows = getDeviceRows();
    for (size_t n = 0; n < rows.size(); ++n) {
        const auto& row = rows[n];
        if (!row->isVisible() || !UiComponent::contains(row->rect, p))
            continue;
        const int i = static_cast<int>(n);
        // The anchor stays put during Shift clicks, so the range turns around it: after a click on
        // row 1, Shift on row 3 selects 1 to 3, and Shift on row 0 then selects 0 and 1. The row
        // clicked last becomes primary. Without an anchor the clicked row is the whole range.
        if (event.isShiftDown()) {
            deselectAll();
            if (anchorIndex == -1)
                anchorIndex = i;
            selectRange(i, anchorIndex);
            clearPrimary();
            row->handle->setUploadSelected(true);
            row->dirty = true;
        } else if (event.isMetaDown()) {
            // Toggles one row. A row switched on becomes primary; switching off a row that was not
            // primary leaves the primary alone. With rows 0 and 2 selected and 2 primary, a click
            // on 2 hands primary to row 0.
            const bool wasPrimary = row->isPrimary();
            if (row->isSelected())
                row->handle->deselect();
            else
                row->handle->selectAndPing();
            row->dirty = true;
            if (row->isSelected()) {
                clearPrimary();
                row->handle->setUploadSelected(true);
            } else if (wasPrimary) {
                row->handle->setUploadSelected(false);
                promoteFirstSelected();
            }
            anchorIndex = i;
        } else {
            deselectAll();
            clearPrimary();
            row->handle->selectAndPing();
            row->handle->setUploadSelected(true);
            row->dirty = true;
            anchorIndex = i;
        }
    }
}

// Passed on to all rows without a position or handled test, so a control pressed earlier also
// hears of a release outside it.
void UploadDevices::mouseUp(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& c : components)
        c->mouseUp(event);
}

void UploadDevices::draw()
{
    if (!active)
        return;
    Draw::rect(viewRect, background);
    for (const auto& c : components)
        c->draw();
}

} // namespace ks
