/*
 * Joins a toggle box and a measured text into one control over the owner's bool. The box is
 * parented to the control's own rect, so the control is always positioned before the box. update()
 * polls the bool, so a change made elsewhere also causes a redraw, and mouseDown() sends a press
 * either to the box or straight to the bool before telling the callbacks.
 */
#include "ui/CheckBox.h"

#include "core/CursorState.h"
#include "draw/Draw.h"

#include "fw/Log.h"

namespace ks {

namespace {

Button::Format boxFormat(const CheckBox::Format& format)
{
    return Button::Format()
        .setSize(vec2(16.0f, 16.0f))
        .setAlign(format.boxAlign)
        .setImagePadding(vec2(2.0f, 2.0f))
        .setColor(format.color)
        .setColorPressed(format.colorPressed)
        .setColorHover(format.colorHover);
}

// A failed load is logged and becomes a null picture; the exception would otherwise escape from
// the constructor's initialiser list.
fw::DataSourceRef picture(const std::string& name)
{
    try {
        return fw::loadAsset(name);
    } catch (const fw::AssetLoadExc& e) {
        KS_LOG_E("check box picture " << name << " not loaded: " << e.what());
        return nullptr;
    }
}

} // namespace

CheckBox::CheckBox(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, bool& value_, const Format& format_)
    : UiComponent(parentRect_, clipRect_, offset_, format_.align, format_.verticalAlign), format(format_),
      box(rect, clipRect_, value_, vec2(0.0f), picture("bCheckedOn.png"), picture("bCheckedOff.png"),
          boxFormat(format_))
{
    value = &value_;
    lastValue = value_;
    labelWidth = Draw::textWidth(format.text, 13.0f).x;
    // With the default spacing of 8 and a label 50 wide the control is 8 + 50 + 16 = 74 wide. The
    // box was built before this size was known, so the resize() below places it.
    size = vec2(static_cast<float>(format.spacing) + labelWidth + 16.0f, 16.0f);
    localRect = Rectf(0.0f, 0.0f, size.x, size.y);
    resize();
}

CheckBox::~CheckBox() = default;

void CheckBox::addCallback(std::function<void(fw::MouseEvent, bool)> callback)
{
    callbacks.add(std::move(callback));
}

void CheckBox::resize()
{
    updatePosition();
    box.resize();
}

void CheckBox::update()
{
    box.update();
    if (*value != lastValue) {
        lastValue = *value;
        dirty = true;
    }
}

bool CheckBox::newRender()
{
    // Asked before looking at dirty, so the box's own redraw state is collected even when the
    // label changed too.
    const bool boxChanged = box.newRender();
    const bool changed = boxChanged || dirty;
    dirty = false;
    return changed;
}

void CheckBox::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible())
        return;
    // Tested against the whole control, so the tooltip also appears over the label.
    if (contains(rect, vec2(event.getPos())))
        requestTooltip(format.tooltip, rect);
    box.mouseMove(event);
}

void CheckBox::mouseDrag(fw::MouseEvent&) {}

void CheckBox::mouseDown(fw::MouseEvent& event)
{
    // A press handled above (a dialog over the check box) changes nothing underneath.
    if (event.isHandled() || !isVisible() || !enabled || !contains(rect, vec2(event.getPos())))
        return;
    if (contains(box.rect, vec2(event.getPos()))) {
        box.mouseDown(event);
    } else {
        // The label flips with any button and leaves the event to others.
        *value = !*value;
        dirty = true;
    }
    // Comes after the flip, so callbacks see the new value. They take the event by value and
    // cannot mark the original handled.
    callbacks.call(event, *value);
}

void CheckBox::mouseUp(fw::MouseEvent& event)
{
    // Passed on without a position test, so a box pressed and then released outside still gets its
    // release.
    box.mouseUp(event);
}

void CheckBox::mouseDoubleClick(fw::MouseEvent&) {}
void CheckBox::keyDown(fw::KeyEvent&) {}
void CheckBox::keyUp(fw::KeyEvent&) {}

vec2 CheckBox::labelPosition() const
{
    // With the box on the right the label starts at the left edge; otherwise it ends at the right
    // edge. At a width of 74 and a label of 50 that is x1 + 24, the box plus the spacing.
    const float x = format.boxAlign == 1 ? rect.x1 : rect.x2 - labelWidth;
    return vec2(x, rect.y2 - 4.0f);
}

void CheckBox::draw()
{
    if (!isVisible())
        return;
    box.draw();
    if (!format.text.empty())
        Draw::text(format.text, labelPosition(), format.colorText, 0, 13.0f);
}

} // namespace ks
