/*
 * Runs a block of selector cells as one widget: it measures the block, passes update, draw and
 * mouse calls to the cells, and reports a change when a cell or the block itself changed. Moves
 * and presses pass the check in reacts(), while drags also need a press that began inside the
 * block. The cells are placed from origin, which follows rect after each updatePosition().
 */
#include "ui/ValueSelector.h"

#include "draw/Draw.h"

namespace ks {

ValueSelector::ValueSelector(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign), title(format.title),
      buttonSize(format.buttonSize), spacing(format.spacing)
{
}

ValueSelector::~ValueSelector() = default;

vec2 ValueSelector::getTitleOffset() const
{
    return title.empty() ? vec2(0.0f, 0.0f) : vec2(0.0f, 30.0f);
}

void ValueSelector::finishLayout()
{
    // There must be at least one cell, since back() on an empty list is undefined. The last cell's
    // x2 and y2 become the width and height, so this relies on cells still being placed from an
    // origin of 0, 0.
    const Rectf& last = children.back()->rect;
    localRect = Rectf(0.0f, 0.0f, last.x2, last.y2);
    resize();
}

void ValueSelector::rebindValue(int& value)
{
    // Cells of other types match neither cast and keep what they point at. The buttons store the
    // address, so the new int has to outlive them.
    for (const auto& child : children) {
        if (auto* button = dynamic_cast<SelectorButton*>(child.get()))
            button->current = &value;
        else if (auto* stepper = dynamic_cast<SelectorButtonAdd*>(child.get()))
            stepper->target = &value;
    }
}

void ValueSelector::update()
{
    for (const auto& child : children)
        child->update();
}

void ValueSelector::draw()
{
    if (!isVisible())
        return;
    if (!title.empty())
        Draw::text(title, vec2(rect.x1, rect.y1 + 13.0f), ColorA(1.0f, 1.0f, 1.0f, 1.0f), 0, 13.0f);
    for (const auto& child : children)
        child->draw();
}

void ValueSelector::resize()
{
    updatePosition();
}

void ValueSelector::updatePosition()
{
    UiComponent::updatePosition();
    // Taken after the base has computed rect; read earlier, it would leave the cells at the old
    // place.
    origin = rect.getUpperLeft();
}

bool ValueSelector::reacts(const fw::MouseEvent& event)
{
    return enabled && !event.isHandled() && isVisible();
}

void ValueSelector::mouseMove(fw::MouseEvent& event)
{
    if (!reacts(event))
        return;
    for (const auto& child : children)
        child->updateHover(event);
}

void ValueSelector::mouseDrag(fw::MouseEvent& event)
{
    if (!pressed || !reacts(event))
        return;
    for (const auto& child : children)
        child->mouseDrag(event);
}

void ValueSelector::mouseDown(fw::MouseEvent& event)
{
    if (!reacts(event))
        return;
    // Set anew by each press that gets this far, so one outside the block also ends an older hold.
    pressed = contains(rect, vec2(event.getPos()));
    // Each cell decides for itself whether the press is inside it.
    for (const auto& child : children)
        child->mouseDown(event);
}

void ValueSelector::mouseUp(fw::MouseEvent& event)
{
    if (!enabled || !isVisible())
        return;
    // Unlike the other steps, a release is not tested for being handled, so one consumed elsewhere
    // still ends the hold and reaches the cells.
    pressed = false;
    for (const auto& child : children)
        child->mouseUp(event);
}

void ValueSelector::mouseDoubleClick(fw::MouseEvent& event)
{
    if (!enabled || !isVisible())
        return;
    for (const auto& child : children)
        child->mouseDoubleClick(event);
}

bool ValueSelector::newRender()
{
    // The loop goes on after the first changed cell, so each one is asked on every call.
    for (const auto& child : children)
        if (child->needsRedraw())
            dirty = true;
    return UiComponent::newRender();
}

} // namespace ks
