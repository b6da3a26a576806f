/*
 * Draws a group's header bar and runs the editing of its name. Outside an edit the name field
 * shows a shortened text while groupName keeps the full one; starting an edit puts the full name
 * back, and ending it copies the field into groupName before shortening again. That order must
 * hold, or the cut text would become the name. Hover and model changes set the dirty flag, which
 * newRender reports and clears. The field and the label are made on demand, so methods that can
 * run earlier test for null and leave the measuring for later.
 */
#include "model/TrackHandle.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "draw/Draw.h"
#include "ui/SimpleText.h"
#include "ui/TextArray.h"
#include "utils/Numbers.h"

#include <algorithm>

namespace ks {

namespace {

constexpr float kHeight = 15.0f;
constexpr float kBoxWidth = 27.0f;
constexpr float kFieldOffset = 31.0f;
constexpr float kFontSize = 13.0f;

struct CategoryColors {
    fw::Color selected;
    fw::Color active;
    fw::Color hover;
};

// Categories outside 1 to 4 get the greys, so the constructor's -1 gives a neutral bar until
// setDeviceConfig runs.
CategoryColors colorsOf(int category)
{
    switch (category) {
    case 1:
        return {{0.0f, 0.4f, 0.67f}, {0.0f, 0.36f, 0.6f}, {0.0f, 0.33f, 0.53f}};
    case 2:
        return {{0.6f, 0.02f, 0.49f}, {0.5f, 0.02f, 0.49f}, {0.45f, 0.02f, 0.3f}};
    case 3:
        return {{0.0f, 0.58f, 0.56f}, {0.0f, 0.5f, 0.5f}, {0.0f, 0.45f, 0.42f}};
    case 4:
        return {{0.902f, 0.406f, 0.0f}, {0.855f, 0.351f, 0.0f}, {0.789f, 0.316f, 0.0f}};
    default:
        return {{0.38f, 0.38f, 0.38f}, {0.33f, 0.33f, 0.33f}, {0.3f, 0.3f, 0.3f}};
    }
}

} // namespace

// The name is kept by reference: a commit writes straight into the caller's string, which must
// outlive the handle.
TrackHandle::TrackHandle(Rectf& parent, Rectf& clip, std::string& name)
    : UiComponent(parent, clip), groupName(name), ownRing(std::make_shared<FocusGroup>())
{
    localRect = Rectf(0.0f, 0.0f, 100.0f, kHeight);
    rect = localRect;
    deviceRect = Rectf(0.0f, 0.0f, kBoxWidth, kHeight);
    // The field is made later and takes this id, so a ring that finds the focused id finds the
    // handle while its name is edited.
    focusId = utils::nextUniqueId();
    // focusGroup does not own its ring, so ownRing is what keeps this first one alive.
    focusGroup = ownRing;
    const auto colors = colorsOf(-1);
    selectedColor = colors.selected;
    activeColor = colors.active;
    hoverColor = colors.hover;
}

// Defined here because the header only declares TextArray and SimpleText, and destroying the
// unique pointers needs the full types.
TrackHandle::~TrackHandle() = default;

TextArray& TrackHandle::getNameField()
{
    if (!nameField) {
        TextArray::Format format;
        format.setTooltip("Set track name")
            .setSize(vec2(69.0f, kHeight))
            .setAlign(0)
            .setVerticalAlign(2)
            .setTextAlign(0)
            .setMaxLength(50)
            .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
            .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
            .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
            .setColorFocused(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
            .setColorBorderFocused(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
            .setFocusGroup(focusGroup.lock());
        nameField = std::make_unique<TextArray>(rect, clipRect, vec2(kFieldOffset, 0.0f), format);
        nameField->focusId = focusId;
        nameField->setText(groupName);
        nameField->resize();
    }
    return *nameField;
}

SimpleText& TrackHandle::getDeviceLabel()
{
    if (!deviceLabel) {
        SimpleText::Format format;
        format.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
        format.fontSize = kFontSize;
        format.align = 2;
        format.verticalAlign = 2;
        format.textAlign = 2;
        deviceLabel = std::make_unique<SimpleText>(deviceRect, clipRect, vec2(0.0f), deviceText, format);
        deviceLabel->resize();
    }
    return *deviceLabel;
}

void TrackHandle::update()
{
    if (!isVisible())
        return;
    if (nameField) {
        if (sizeStale)
            updateSize();
        nameField->update();
    }
    if (deviceLabel)
        deviceLabel->update();
}

void TrackHandle::mouseMove(fw::MouseEvent& event)
{
    const bool editing = isEditing();
    if (editing)
        nameField->mouseMove(event);
    const vec2 p(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
    if (contains(rect, p)) {
        if (!editing) {
            if (cursorType == 3)
                cursorType = -1;
            if (!hovered) {
                hovered = true;
                dirty = true;
            }
        }
        event.setHandled();
    } else if (hovered) {
        hovered = false;
        dirty = true;
    }
}

bool TrackHandle::newRender()
{
    if (dirty) {
        dirty = false;
        return true;
    }
    // When both flags are set, the handle's own is reported first and the field's waits for the
    // next call.
    return nameField && nameField->newRender();
}

void TrackHandle::mouseDown(fw::MouseEvent& event)
{
    if (!isEditing())
        return;
    nameField->mouseDown(event);
    // The field has already given up focus, so unfocus would return early here; the commit is done
    // directly instead.
    if (!nameField->focused) {
        // The press fell outside the field: it keeps going to the managers after this one.
        groupName = nameField->getText();
        showShortName();
        updateSize();
    }
}

void TrackHandle::mouseDrag(fw::MouseEvent& event)
{
    if (!isEditing())
        return;
    nameField->mouseDrag(event);
    event.setHandled();
}

void TrackHandle::mouseDoubleClick(fw::MouseEvent& event)
{
    if (!contains(rect, vec2(event.getPos())))
        return;
    auto& field = getNameField();
    // The full name must be in the field before the press takes focus, as a later commit would
    // otherwise store the shortened text.
    field.setText(groupName);
    field.mouseDown(event);
    // A double click on the resolution box edits the name too.
    if (!field.focused)
        field.takeFocus();
    field.selectAll();
}

void TrackHandle::keyDown(fw::KeyEvent& event)
{
    if (!isEditing() || event.isHandled())
        return;
    switch (event.getCode()) {
    case fw::key::Tab: {
        // The ring unfocuses this handle (committing it) and focuses the next one.
        event.setHandled();
        tabOn(event.isShiftDown());
        break;
    }
    case fw::key::Return:
    case fw::key::KpEnter:
        event.setHandled();
        unfocus();
        break;
    default:
        nameField->keyDown(event);
        // Typing does not touch groupName, so it still holds the name to go back to.
        if (event.getCode() == fw::key::Escape)
            nameField->setText(groupName);
        break;
    }
    updateSize();
}

void TrackHandle::focus()
{
    auto& field = getNameField();
    field.setText(groupName);
    field.focus();
    postAction(action::SyncGroupSelection);
}

void TrackHandle::unfocus()
{
    // A handle that is not editing shows the short name, which must never become the name.
    if (!isEditing())
        return;
    nameField->unfocus();
    commitName();
    showShortName();
    updateSize();
    if (cursorType == 3)
        cursorType = -1;
}

// Copies whatever the field shows, so it must run while the full text is there and not after
// showShortName.
void TrackHandle::commitName()
{
    if (nameField)
        groupName = nameField->getText();
}

void TrackHandle::showShortName()
{
    if (!nameField)
        return;
    constexpr size_t shownChars = 20;
    // Counted in characters, so a cut never splits one.
    size_t chars = 0;
    size_t cut = groupName.size();
    for (size_t i = 0; i < groupName.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(groupName[i]) & 0xC0) == 0x80)
            continue;
        // The 21st character starts at i, so the text is cut there: 25 ASCII letters give cut 20,
        // and 21 two-byte characters give cut 40. With exactly 20 characters this is not reached
        // and the whole name is shown.
        if (chars == shownChars)
            cut = i;
        ++chars;
    }
    if (chars > shownChars)
        nameField->setText(groupName.substr(0, cut) + "...");
    else
        nameField->setText(groupName);
}

bool TrackHandle::cancelEditing()
{
    if (!isEditing())
        return false;
    nameField->revertText();
    nameField->setText(groupName);
    updateSize();
    return true;
}

bool TrackHandle::isEditing() const
{
    return nameField && nameField->focused;
}

void TrackHandle::setFocusRing(const std::shared_ptr<FocusGroup>& ring)
{
    focusGroup = ring;
    if (nameField)
        nameField->focusGroup = ring;
}

void TrackHandle::setDeviceConfig(const DeviceConfig& config)
{
    deviceText = config.getResolutionText();
    dirty = true;
    const auto colors = colorsOf(config.getCategory());
    selectedColor = colors.selected;
    activeColor = colors.active;
    hoverColor = colors.hover;
}

// localRect stays at the origin and holds just the size; rect is derived from it. The position is
// stored so that updateSize can rebuild rect in the same place when the width changes.
void TrackHandle::setPosition(vec2 p)
{
    position = p;
    rect = localRect.getOffset(p);
    if (nameField)
        nameField->resize();
    deviceRect = Rectf(p.x, p.y, p.x + kBoxWidth, p.y + kHeight);
    if (deviceLabel)
        deviceLabel->resize();
}

void TrackHandle::refreshNameField()
{
    if (nameField)
        nameField->setText(groupName);
}

void TrackHandle::updateSize()
{
    if (!nameField) {
        // Measured once the field exists, on the main thread.
        sizeStale = true;
        return;
    }
    sizeStale = false;
    const float w = Draw::textWidth(nameField->getText(), kFontSize).x;
    // The fraction is dropped and narrow names count as 63: a text 80.6 wide gives 37 + 80 = 117,
    // an empty one gives 100, the width the constructor starts with.
    const float width = 37.0f + static_cast<float>(std::max(63, static_cast<int>(w)));
    localRect = Rectf(0.0f, 0.0f, width, kHeight);
    rect = localRect.getOffset(position);
    nameField->resize();
}

// Selected wins over active, and active over hover, so an active group keeps its fill under the
// mouse.
fw::Color TrackHandle::getFillColor(bool active, bool selected) const
{
    if (selected)
        return selectedColor;
    if (active)
        return activeColor;
    if (hovered)
        return hoverColor;
    return idleColor;
}

fw::Color TrackHandle::getDeviceBoxColor(bool active, bool selected) const
{
    // An active group that is neither selected nor hovered keeps a black box on its coloured bar.
    if (hovered || selected)
        return getFillColor(active, selected);
    return fw::Color(0.0f, 0.0f, 0.0f);
}

void TrackHandle::drawHandle(bool active, bool selected)
{
    if (!isVisible())
        return;
    auto& field = getNameField();
    auto& label = getDeviceLabel();
    // getNameField above has made the field by now, so a size left stale by an earlier updateSize
    // is measured before the bar is drawn with it.
    if (sizeStale)
        updateSize();
    Draw::rect(rect, ColorA(getFillColor(active, selected), 1.0f));
    field.draw();
    Draw::rect(deviceRect, ColorA(getDeviceBoxColor(active, selected), 1.0f));
    label.draw();
}

} // namespace ks
