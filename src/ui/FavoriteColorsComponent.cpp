/*
 * Lays out, draws and handles the mouse for a strip of favourite swatches. The constructor builds
 * one set of cells per list, both with the same geometry and pointing straight into the store, and
 * the mode picks the set in use. Moves and drags refresh the hover flags, and the button handlers
 * then act on the hovered slot, so hit testing happens in one place. Picked colours are written
 * through the pointer to the editor's colour, which must outlive the strip.
 */
#include "ui/FavoriteColorsComponent.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "utils/Color.h"

#include "fw/Log.h"

namespace ks {

FavoriteColorsComponent::FavoriteColorsComponent(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, Color& value_,
                                                 const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.hAlign, format.vAlign),
      store(FavoriteColors::get()),
      swatch(format.swatch),
      value(&value_)
{
    const int count = static_cast<int>(FavoriteColors::slotCount);
    // Rounds up so that a count that does not divide evenly still fits: 20 slots in 2 rows give 10
    // columns, 21 would give 11 with the last cell skipped below.
    columns = (count + rows - 1) / rows;
    const float side = swatch.x;
    const float gap = swatch.y;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Slots run row by row: index 12 is row 1, column 2, which with side 15 and gap 2 puts
            // its corner at (34, 17).
            const int index = c + r * columns;
            if (index >= count)
                continue;
            const float x = static_cast<float>(c) * (side + gap);
            const float y = static_cast<float>(r) * (side + gap);
            const Rectf cell(x, y, x + side, y + side);
            mainSlots.push_back(Slot{cell, &store->getColors()[static_cast<size_t>(index)], false});
            wauSlots.push_back(Slot{cell, &store->getWauColors()[static_cast<size_t>(index)], false});
        }
    }
    const float cols = static_cast<float>(columns);
    const float rowCount = static_cast<float>(rows);
    // Gaps lie between swatches but not after the last: 10 columns give 10 * 15 + 9 * 2 = 168
    // wide, 2 rows give 32 high.
    localRect = Rectf(0.0f, 0.0f, cols * side + (cols - 1.0f) * gap, rowCount * side + (rowCount - 1.0f) * gap);
    const vec2 plus = Draw::textWidth("+", 13.0f);
    plusOffset = vec2((side - plus.x) / 2.0f, -2.0f - (side - plus.y) / 2.0f);
    updatePosition();
}

FavoriteColorsComponent::~FavoriteColorsComponent() = default;

void FavoriteColorsComponent::setWauMode(bool wau)
{
    wauMode = wau;
    slots = wau ? &wauSlots : &mainSlots;
    dirty = true;
}

void FavoriteColorsComponent::update()
{
    // The remembered mode does not advance while the strip is hidden, so a switch made then still
    // requests a redraw at the first visible update.
    if (!isVisible() || wauMode == lastWauMode)
        return;
    lastWauMode = wauMode;
    dirty = true;
}

void FavoriteColorsComponent::draw()
{
    if (!isVisible())
        return;
    for (const Slot& slot : *slots) {
        const Rectf r = slot.rect.getOffset(position);
        if (slot.favorite->used) {
            // The conversion is for display alone; the stored WAU colour, which a click picks up,
            // stays as it is.
            const Color c = wauMode ? utils::simulateWauColor(slot.favorite->color) : slot.favorite->color;
            Draw::rect(r, ColorA(c, 1.0f));
        } else {
            Draw::rect(r, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
            Draw::text("+", r.getLowerLeft() + plusOffset, ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f), 0, 13.0f);
        }
        if (slot.hovered)
            Draw::rect(r, ColorA(1.0f, 1.0f, 1.0f, 0.5f));
    }
}

bool FavoriteColorsComponent::updateHover(vec2 p)
{
    bool changed = false;
    // Goes through the whole list without stopping, so the slot the pointer left is cleared in the
    // same pass that marks the new one.
    for (Slot& slot : *slots) {
        const bool now = contains(slot.rect.getOffset(position), p);
        if (now != slot.hovered) {
            slot.hovered = now;
            changed = true;
        }
    }
    if (changed)
        dirty = true;
    return changed;
}

FavoriteColorsComponent::Slot* FavoriteColorsComponent::hoveredSlot()
{
    for (Slot& slot : *slots)
        if (slot.hovered)
            return &slot;
    return nullptr;
}

void FavoriteColorsComponent::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    const vec2 p(event.getPos());
    updateHover(p);
    if (Slot* slot = hoveredSlot(); slot && !slot->favorite->used)
        requestTooltip("Add favorite color", Rectf(p - vec2(5.0f), p + vec2(5.0f)));
}

void FavoriteColorsComponent::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    updateHover(vec2(event.getPos()));
    if (!event.isLeftDown())
        return;
    if (Slot* slot = hoveredSlot()) {
        // A drag over an empty slot is consumed but stores nothing; filling a slot takes a press.
        event.setHandled();
        if (slot->favorite->used)
            *value = slot->favorite->color;
    }
}

void FavoriteColorsComponent::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || slots->empty() || !event.isLeft())
        return;
    // The press uses the flags from the last move or drag and does not test its own position.
    Slot* slot = hoveredSlot();
    if (!slot)
        return;
    event.setHandled();
    if (slot->favorite->used) {
        *value = slot->favorite->color;
        return;
    }
    KS_LOG_I("Set color");
    // setColor may refuse a colour the main list already holds, and the slot then stays empty.
    slot->favorite->setColor(*value);
    dirty = true;
}

void FavoriteColorsComponent::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    // Drops the previous selection before the button is checked, so a release that opens no menu
    // leaves nothing for Update or Erase to act on.
    store->clearSelected();
    if (slots->empty() || !event.isRight())
        return;
    Slot* slot = hoveredSlot();
    if (!slot)
        return;
    event.setHandled();
    store->setSelected(slot->favorite);
    showRightClickMenu(event);
}

void FavoriteColorsComponent::showRightClickMenu(fw::MouseEvent& event)
{
    // A copy: the menu may outlive the editor whose colour this is.
    const Color edited = *value;
    // The callbacks go through the shared store instead of this strip, so they can still run after
    // the strip is gone. They act on whatever slot is selected at that time and do nothing if
    // there is none.
    store->showRightClickMenu(
        event, [edited] { FavoriteColors::get()->updateSelected(edited); },
        [] { FavoriteColors::get()->eraseSelected(); }, wauMode);
}

} // namespace ks
