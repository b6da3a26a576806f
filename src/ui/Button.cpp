/*
 * Turns mouse events into colours and one click action. mouseMove(), mouseDown() and mouseUp()
 * write currentColor and the hovered and pressed flags; update() then overrides the colour of an
 * inactive button and sets dirty when a colour differs from the last one seen, and draw() paints
 * from the result. Each constructor stores its action first, then applies the format and calls
 * resize(), which needs the box and label set by then.
 */
#include "ui/Button.h"

#include "core/Actions.h"
#include "core/CursorState.h"
#include "draw/Draw.h"

namespace ks {

Button::Button(Rectf& parentRect_, Rectf& clipRect_, const int& value_, const vec2& offset_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    value = value_;
    applyFormat(format);
    resize();
}

Button::Button(Rectf& parentRect_, Rectf& clipRect_, std::function<void()> callback, const vec2& offset_,
               const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    callbackClick = std::move(callback);
    // Kept apart from the callback itself: with an empty function a press does nothing, instead of
    // falling through to posting the value -1.
    hasCallbackClick = true;
    applyFormat(format);
    resize();
}

Button::Button(Rectf& parentRect_, Rectf& clipRect_, std::function<void()> callback, const vec2& offset_,
               const bool& disableFlag_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    callbackClick = std::move(callback);
    hasCallbackClick = true;
    hasDisableFlag = true;
    // Only the address is kept and it is read again on every check, so the owner can switch the
    // button at any time, but the bool must outlive the button.
    disableFlag = &disableFlag_;
    applyFormat(format);
    resize();
}

Button::Button(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback, const int& value_,
               const vec2& offset_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_)
{
    callbackClickInt = std::move(callback);
    hasCallbackClickInt = true;
    value = value_;
    applyFormat(format);
    resize();
}

Button::~Button() = default;

void Button::applyFormat(const Format& format)
{
    label.setText(format.text);
    label.setFontSize(format.fontSize);
    tooltip = format.tooltip;
    size = format.size;
    localRect = Rectf(0.0f, 0.0f, size.x, size.y);
    align = format.align;
    verticalAlign = format.verticalAlign;
    textAlign = format.textAlign;
    color = format.color;
    colorPressed = format.colorPressed;
    colorHover = format.colorHover;
    colorText = format.colorText;
    drawBackground = format.drawBackground;
    // Current and last start equal, so the first update() reports no colour change.
    currentColor = lastColor = color;
    currentTextColor = lastTextColor = colorText;
}

bool Button::isInactive() const
{
    return !enabled || (hasDisableFlag && *disableFlag);
}

void Button::update()
{
    if (isInactive()) {
        currentTextColor = inactiveTextColor;
        // An inactive button never keeps a hover or pressed look for longer than a frame.
        currentColor = color;
    } else {
        currentTextColor = colorText;
    }
    bool changed = false;
    if (currentColor != lastColor) {
        lastColor = currentColor;
        changed = true;
    }
    // Comparing with the last colour also catches writes made elsewhere, such as the handled path
    // of mouseMove(), which does not set dirty itself.
    if (currentTextColor != lastTextColor) {
        lastTextColor = currentTextColor;
        changed = true;
    }
    if (changed)
        dirty = true;
}

void Button::draw()
{
    if (!isVisible())
        return;
    if (drawBackground)
        Draw::rect(rect, currentColor);
    // The label is drawn at 13 whatever size it was measured at.
    if (!label.text.empty())
        Draw::text(label.text, labelPosition, currentTextColor, 0, 13.0f);
}

void Button::resize()
{
    // Comes first because the label is placed relative to position. An empty label keeps its old
    // place, which draw() never uses.
    updatePosition();
    if (label.text.empty())
        return;
    const float w = localRect.getWidth();
    const float h = localRect.getHeight();
    const vec2 l = label.size;
    // Example: a label 30 wide in a box 60 wide starts 8 from the left edge, or at 60 - 30 - 8 =
    // 22, or centred at 15. Other values leave x as it was.
    switch (textAlign) {
    case 0: labelPosition.x = position.x + 8.0f; break;
    case 1: labelPosition.x = position.x + w - l.x - 8.0f; break;
    case 2: labelPosition.x = position.x + (w - l.x) / 2.0f; break;
    default: break;
    }
    // The baseline of a vertically centred label, 3 points above the bottom of its box.
    labelPosition.y = position.y + (h - l.y) / 2.0f + l.y - 3.0f;
    label.setPosition(labelPosition, 0);
}

void Button::mouseMove(fw::MouseEvent& event)
{
    // A move already taken by something above counts as leaving, so two overlapping widgets do not
    // both look hovered.
    if (!enabled || event.isHandled()) {
        hovered = false;
        currentColor = color;
        return;
    }
    if (!isVisible())
        return;
    const bool inside = contains(localRect.getOffset(position), vec2(event.getPos()));
    // Runs once per entry; later moves inside only mark the event handled, so the tooltip is not
    // requested again on each move.
    if (inside && !hovered) {
        if (!isInactive())
            currentColor = colorHover;
        // Also for a button inactive through its flag: the tooltip may say why.
        requestTooltip(tooltip, rect);
        cursorType = -1;
        hovered = true;
        dirty = true;
        if (!statusText.empty() && statusTarget)
            *statusTarget = statusText;
        event.setHandled();
    } else if (inside) {
        event.setHandled();
    } else if (hovered) {
        // Not handled: a neighbour the mouse moved straight onto still sees the move.
        hovered = false;
        currentColor = color;
        dirty = true;
        if (!statusText.empty() && statusTarget)
            statusTarget->clear();
    }
}

void Button::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible() || !enabled)
        return;
    // A refused press stays unhandled, so a right click or a press on a button inactive through
    // its flag can still be used by others.
    if (!contains(rect, vec2(event.getPos())) || !event.isLeftDown() || (hasDisableFlag && *disableFlag))
        return;
    currentColor = colorPressed;
    event.setHandled();
    pressed = true;
    dirty = true;
    // Last: the action may close the page holding this button.
    if (hasCallbackClick) {
        if (callbackClick)
            callbackClick();
    } else if (hasCallbackClickInt) {
        if (callbackClickInt)
            callbackClickInt(value);
    } else {
        postAction(value);
    }
}

void Button::mouseUp(fw::MouseEvent& event)
{
    // Only the button that took the press reacts, wherever the release happens. The event is
    // neither tested for being handled nor marked, so pressed cannot stick because another widget
    // used the release.
    if (!pressed)
        return;
    currentColor = contains(rect, vec2(event.getPos())) ? colorHover : color;
    pressed = false;
    dirty = true;
}

void Button::hide()
{
    // A second call must not clear the status string again, as the owner may have put other text
    // there since.
    if (hidden)
        return;
    setHidden(true);
    if (!statusText.empty() && statusTarget)
        statusTarget->clear();
}

void Button::setTooltip(const std::string& text)
{
    if (text == tooltip)
        return;
    tooltip = text;
    // mouseMove() requests the tooltip only on entry, so a text changed under a resting mouse has
    // to be requested here.
    if (hovered)
        requestTooltip(tooltip, rect);
}

void Button::setTextColor(const ColorA& colour)
{
    if (colour == colorText)
        return;
    // currentTextColor follows in the next update(), which keeps the inactive colour in force for
    // an inactive button.
    colorText = colour;
    dirty = true;
}

void Button::setStatusText(std::string* target, const std::string& text)
{
    // The string belongs to the owner and must live as long as it is set here. A null target or an
    // empty text turns the status off.
    statusTarget = target;
    statusText = text;
}

} // namespace ks
