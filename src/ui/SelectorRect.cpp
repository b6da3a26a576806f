/*
 * Draws the cells of a value selector and turns mouse input into changes of bound integers and
 * callback calls. The mouse handlers and update set a cell's state, and the buttons' draw turns
 * that state into a colour. Geometry is kept relative to the owner and shifted by *origin when
 * drawing or hit testing, so moving the origin moves the cells. Captioned buttons leave storing
 * the current value to their callback, while step buttons write their target before reporting it.
 * A handler's state can be overruled by the bound integers, so update has to run between input and
 * draw.
 */
#include "ui/SelectorRect.h"

#include "core/Constants.h"
#include "draw/Draw.h"
#include "ui/AssetTexture.h"

#include "fw/Log.h"

#include <utility>

namespace ks {

namespace {

constexpr float kFontSize = 13.0f;
constexpr ColorA kText(1.0f, 1.0f, 1.0f, 1.0f);
constexpr Color kCompactGround(0.18f, 0.18f, 0.18f);

bool isLeftPress(const fw::MouseEvent& e)
{
    return e.getInitiator() == fw::MouseEvent::Left;
}

// One texture for every step button, loaded on the first draw of any of them.
const gl::TextureRef& triangleTexture()
{
    static AssetTexture triangle("bTriangle.png");
    return triangle.get();
}

} // namespace

// ---- SelectorRect ----

SelectorRect::SelectorRect(const vec2& size, const vec2& pos, vec2* origin_)
    : rect(0.0f, 0.0f, size.x, size.y), origin(origin_), colorNormal(colDialogGround), colorHover(colGrey44),
      colorSelected(colAccent), colorMarked(0.29f, 0.29f, 0.29f), color(colDialogGround)
{
    // The rectangle starts at zero, so this shift alone places it: a size of 40 by 20 at (50, 0)
    // covers x 50 to 90 and y 0 to 20.
    rect.offset(pos);
}

SelectorRect::~SelectorRect() = default;

void SelectorRect::update() {}
void SelectorRect::draw() {}
void SelectorRect::mouseDrag(fw::MouseEvent&) {}
void SelectorRect::mouseDown(fw::MouseEvent&) {}
void SelectorRect::mouseDoubleClick(fw::MouseEvent&) {}
void SelectorRect::mouseUp(fw::MouseEvent&) {}

void SelectorRect::updateColor()
{
    switch (state) {
    case Hover: color = colorHover; break;
    case Selected: color = colorSelected; break;
    case Marked: color = colorMarked; break;
    default: color = colorNormal; break;
    }
}

Rectf SelectorRect::screenRect() const
{
    return rect.getOffset(*origin);
}

bool SelectorRect::contains(const fw::MouseEvent& event) const
{
    const Rectf r = screenRect();
    const vec2 p(event.getPos());
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

// Overwrites whatever state was there, Selected and Marked included. In the captioned buttons the
// next update puts those back where the bound integers call for it.
void SelectorRect::updateHover(const fw::MouseEvent& event)
{
    state = contains(event) ? Hover : Normal;
}

// Asking consumes the answer. A state change also clears dirty, so both together cause one redraw,
// not two. A state that changes and returns between two calls goes unnoticed. As dirty starts
// true, the first call returns true.
bool SelectorRect::needsRedraw()
{
    if (state != lastState) {
        lastState = state;
        dirty = false;
        return true;
    }
    if (dirty) {
        dirty = false;
        return true;
    }
    return false;
}

vec2 SelectorRect::centredTextPos(const std::string& text) const
{
    // A text of 30 by 14 in a 60 by 20 cell at (0, 0) starts at x 15, y 3, and the added 12 puts
    // its baseline at y 15. The origin is left out because drawText adds it.
    const vec2 size = Draw::textSize(text, kFontSize);
    return rect.getUpperLeft() + (rect.getSize() - size) * 0.5f + vec2(0.0f, 12.0f);
}

void SelectorRect::drawText(const std::string& text, vec2 pos) const
{
    Draw::text(text, pos + *origin, kText, 0, kFontSize);
}

// ---- SelectorButton ----

SelectorButton::SelectorButton(const vec2& size, const vec2& pos, vec2* origin_, const int& value_,
                               const std::string& label_, std::function<void(int)> callback_, int* current_)
    : SelectorRect(size, pos, origin_), callback(std::move(callback_)), current(current_), value(value_),
      label(label_)
{
    // Measured once, so labelPos does not follow a label that is changed later.
    if (!label.empty())
        labelPos = centredTextPos(label);
}

void SelectorButton::update()
{
    // The current value outranks hovering: a hovered cell whose value is current goes back to
    // Selected here.
    if (*current == value)
        state = Selected;
}

void SelectorButton::draw()
{
    updateColor();
    Draw::rect(screenRect(), ColorA(color, 1.0f));
    if (!label.empty())
        drawText(label, labelPos);
}

void SelectorButton::mouseDrag(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    if (!event.isLeftDown()) {
        state = Hover;
        return;
    }
    state = Selected;
    // Drag events can keep arriving inside the cell. Once the callback has stored the value, this
    // test keeps them from reporting it again.
    if (*current != value)
        runCallback();
}

void SelectorButton::mouseDown(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    if (!isLeftPress(event)) {
        state = Hover;
        return;
    }
    state = Selected;
    // The call is virtual, so SelectorButtonMode records its remembered mode on presses and drags
    // alike without handlers of its own.
    runCallback();
}

void SelectorButton::runCallback()
{
    callback(value);
}

// ---- SelectorButtonMode ----

SelectorButtonMode::SelectorButtonMode(const vec2& size, const vec2& pos, vec2* origin_, const int& value_,
                                       const std::string& label_, std::function<void(int)> callback_, int* current_,
                                       int* remembered_)
    : SelectorButton(size, pos, origin_, value_, label_, std::move(callback_), current_), remembered(remembered_)
{
}

void SelectorButtonMode::update()
{
    // Selected is tested first, so a mode both current and remembered looks selected. Hover is
    // kept over Marked so that a remembered cell still reacts to the mouse; once it is back to
    // Normal, the next update marks it again.
    if (*current == value)
        state = Selected;
    else if (*remembered == value && state != Hover)
        state = Marked;
}

void SelectorButtonMode::runCallback()
{
    *remembered = value;
    KS_LOG_I(value);
    // The remembered mode is already written at this point, so the callback can rely on it.
    callback(value);
}

// ---- SelectorButtonCompactMode ----

SelectorButtonCompactMode::SelectorButtonCompactMode(const vec2& size, const vec2& pos, vec2* origin_,
                                                     const std::string& label_, const int& rangeMin_,
                                                     const int& rangeMax_, std::function<void(int)> callback_,
                                                     int* current_, int* lastInRange_)
    : SelectorButton(size, pos, origin_, -1, label_, std::move(callback_), current_), rangeMin(rangeMin_),
      rangeMax(rangeMax_), lastInRange(lastInRange_)
{
}

bool SelectorButtonCompactMode::isInRange() const
{
    return rangeMin <= *current && *current <= rangeMax;
}

// Leaves lastInRange alone while the current value is elsewhere, which is how the range keeps its
// last mode. With a range of 8 to 15, going from 10 to 3 leaves 10 there, and a press then reports
// 10.
void SelectorButtonCompactMode::update()
{
    if (!isInRange())
        return;
    state = Selected;
    if (*lastInRange != *current)
        *lastInRange = *current;
}

void SelectorButtonCompactMode::draw()
{
    updateColor();
    const Rectf r = screenRect();
    Draw::rect(r, ColorA(kCompactGround, 1.0f));
    // One eighth of the width per position within the range.
    const float fill = r.getWidth() * 0.125f * static_cast<float>(*lastInRange - rangeMin + 1);
    // With a width of 80 and a range starting at 8, a last mode of 10 fills three eighths, 30
    // units. The first mode already fills 10, so the bar is not empty for it.
    Draw::rect(Rectf(r.x1, r.y1, r.x1 + fill, r.y2), ColorA(color, 1.0f));
    if (!label.empty())
        drawText(label, labelPos);
}

void SelectorButtonCompactMode::mouseDrag(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    if (!event.isLeftDown()) {
        state = Hover;
        return;
    }
    state = Selected;
    // A current value inside the range needs no bringing back, so a drag reports only when coming
    // from outside it.
    if (!isInRange())
        callback(*lastInRange);
}

void SelectorButtonCompactMode::mouseDown(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    if (!isLeftPress(event)) {
        state = Hover;
        return;
    }
    state = Selected;
    // Reported as it stands, without a range check: the owner has to give lastInRange a mode of
    // this range before the first press.
    callback(*lastInRange);
}

// ---- SelectorButtonAdd ----

SelectorButtonAdd::SelectorButtonAdd(const vec2& size, const vec2& pos, vec2* origin_, const int& step_,
                                     const int& rangeMin_, const int& rangeMax_, std::function<void(int)> callback_,
                                     int* target_, const bool& wrap_)
    : SelectorRect(size, pos, origin_), callback(std::move(callback_)), target(target_), step(step_),
      rangeMax(rangeMax_), rangeMin(rangeMin_), wrap(wrap_)
{
    // 7/16 of the height wide, half of it high, centred.
    const vec2 iconSize(size.y * 0.125f * 7.0f * 0.5f, size.y * 0.5f);
    // A 16 by 16 cell gets an icon of 7 by 8, whose corner lies (4.5, 4) from the cell's own.
    const vec2 at = rect.getUpperLeft() + (size - iconSize) * 0.5f;
    iconRect = Rectf(at, at + iconSize);
}

// Overridden so that the triangle changes together with the ground; Marked changes the ground but
// keeps the normal triangle.
void SelectorButtonAdd::updateColor()
{
    switch (state) {
    case Hover:
        color = colorHover;
        iconColor = iconColorHover;
        break;
    case Selected:
        color = colorSelected;
        iconColor = iconColorPressed;
        break;
    case Marked:
        color = colorMarked;
        iconColor = iconColorNormal;
        break;
    default:
        color = colorNormal;
        iconColor = iconColorNormal;
        break;
    }
}

void SelectorButtonAdd::draw()
{
    updateColor();
    Draw::rect(screenRect(), ColorA(color, 1.0f));
    // This is a copy, so the swap for a positive step leaves iconRect unmirrored for the next
    // draw.
    Rectf icon = iconRect.getOffset(*origin);
    // The picture points left; a step up shows it mirrored.
    if (step > 0)
        std::swap(icon.x1, icon.x2);
    Draw::textureTinted(triangleTexture(), icon, ColorA(iconColor, 1.0f));
}

// Changes the look only: steps come from presses, so holding the button and moving does not repeat
// them.
void SelectorButtonAdd::mouseDrag(fw::MouseEvent& event)
{
    updateHover(event);
}

// Ends the pressed look, which would otherwise last until the next drag or hover test.
void SelectorButtonAdd::mouseUp(fw::MouseEvent& event)
{
    updateHover(event);
}

void SelectorButtonAdd::mouseDown(fw::MouseEvent& event)
{
    if (!contains(event)) {
        state = Normal;
        return;
    }
    if (!isLeftPress(event)) {
        state = Hover;
        return;
    }
    state = Selected;
    applyStep();
}

void SelectorButtonAdd::mouseDoubleClick(fw::MouseEvent& event)
{
    mouseDown(event);
}

// For a range of 0 to 2 and a step of 1, 2 stays 2 when clamped and becomes 0 when wrapped.
// Wrapping tests only the bound the step moves towards, so it expects a start within the range.
int SelectorButtonAdd::stepped(int from) const
{
    const int next = from + step;
    if (!wrap) {
        if (next < rangeMin)
            return rangeMin;
        return next > rangeMax ? rangeMax : next;
    }
    // A wrap lands exactly on the opposite bound, whatever the overshoot.
    if (step > 0)
        return next > rangeMax ? rangeMin : next;
    return next < rangeMin ? rangeMax : next;
}

void SelectorButtonAdd::applyStep()
{
    *target = stepped(*target);
    callback(*target);
}

// ---- SelectorButtonModeAdd ----

SelectorButtonModeAdd::SelectorButtonModeAdd(const vec2& size, const vec2& pos, vec2* origin_, const int& step_,
                                             const int& rangeMin_, const int& rangeMax_,
                                             std::function<void(int)> callback_, int* target_, const bool& wrap_,
                                             int* source_)
    : SelectorButtonAdd(size, pos, origin_, step_, rangeMin_, rangeMax_, std::move(callback_), target_, wrap_),
      source(source_)
{
}

void SelectorButtonModeAdd::applyStep()
{
    // The step starts from the remembered mode, not the current one: with *source 4, *target 20
    // and a step of 1, both become 5 if the range allows it.
    const int next = stepped(*source);
    *source = next;
    *target = next;
    callback(next);
}

// ---- SelectorModeIndicator ----

SelectorModeIndicator::SelectorModeIndicator(const vec2& size, const vec2& pos, vec2* origin_, const int& base_,
                                             int* value_)
    : SelectorRect(size, pos, origin_), value(value_), lastValue(*value_), base(base_)
{
}

void SelectorModeIndicator::update()
{
    // A new number does not alter the state, so it is passed to needsRedraw through dirty.
    if (*value != lastValue) {
        lastValue = *value;
        dirty = true;
    }
}

std::string SelectorModeIndicator::text() const
{
    // With a base of 8, a value of 10 reads "3".
    return std::to_string(*value - base + 1);
}

void SelectorModeIndicator::draw()
{
    // updateColor is not called, so the ground keeps whatever color holds, whatever the state.
    Draw::rect(screenRect(), ColorA(color, 1.0f));
    const std::string t = text();
    // Centred anew at each draw, because the width changes with the number, as from 9 to 10.
    drawText(t, centredTextPos(t));
}

} // namespace ks
