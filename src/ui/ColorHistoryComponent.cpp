/*
 * Lays out the history's colours as a vertical strip and lets a click load one into the bound
 * colour. Drawing, hovering and clicking take their rectangles from getSwatchRect, so what is seen
 * and what is hit agree. `lastCommitted` links picking and editing: it holds the colour last sent
 * to the history from here, and commitColor adds nothing while the bound colour still equals it.
 */
#include "ui/ColorHistoryComponent.h"

#include "draw/Draw.h"
#include "utils/Color.h"

namespace ks {

ColorHistoryComponent::ColorHistoryComponent(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, Color& value_,
                                             const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.hAlign, format.vAlign),
      history(ColorHistory::get()),
      side(format.swatch.x),
      gap(format.swatch.y),
      value(&value_)
{
    const float n = static_cast<float>(ColorHistory::capacity);
    // Twelve swatches have eleven gaps: side 15 and gap 2 give 12 * 15 + 11 * 2 = 202.
    localRect = Rectf(0.0f, 0.0f, side, n * side + (n - 1.0f) * gap);
    updatePosition();
}

ColorHistoryComponent::~ColorHistoryComponent() = default;

Rectf ColorHistoryComponent::getSwatchRect(int index) const
{
    const float y = static_cast<float>(index) * (side + gap);
    return Rectf(0.0f, y, side, y + side).getOffset(position);
}

void ColorHistoryComponent::commitColor()
{
    // An exact comparison, finer than the history's 8-bit one: a tiny change still gets through
    // and refreshes the stored value.
    if (*value == lastCommitted)
        return;
    history->add(*value);
    lastCommitted = *value;
}

void ColorHistoryComponent::update()
{
    if (!isVisible() || wauMode == lastWauMode)
        return;
    lastWauMode = wauMode;
    dirty = true;
}

void ColorHistoryComponent::draw()
{
    if (!isVisible())
        return;
    int i = 0;
    for (const Color& c : history->colors) {
        const Rectf r = getSwatchRect(i);
        const Color shown = wauMode ? utils::simulateWauColor(c) : c;
        Draw::rect(r, ColorA(shown, 1.0f));
        if (i == hovered)
            Draw::rect(r, ColorA(1.0f, 1.0f, 1.0f, 0.5f));
        ++i;
    }
}

void ColorHistoryComponent::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    int now = -1;
    const int count = static_cast<int>(history->colors.size());
    for (int i = 0; i < count && now < 0; ++i)
        if (contains(getSwatchRect(i), vec2(event.getPos())))
            now = i;
    if (now != hovered) {
        hovered = now;
        dirty = true;
    }
}

void ColorHistoryComponent::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    const int count = static_cast<int>(history->colors.size());
    for (int i = 0; i < count; ++i) {
        if (!contains(getSwatchRect(i), vec2(event.getPos())))
            continue;
        // A copy, because add erases the matching entry and reorders the list. The loop must not
        // go on after that, hence the return.
        const Color picked = history->colors[static_cast<size_t>(i)];
        // Recorded here so that a later commitColor does not add the untouched pick again.
        lastCommitted = picked;
        *value = picked;
        history->add(picked);
        dirty = true;
        event.setHandled();
        return;
    }
}

} // namespace ks
