/*
 * Fills favourite grids with cells that hold pointers instead of values: each cell gets the
 * addresses of its slot's value and used flag and of the value being edited. The base class places
 * the cells and calls back into the derived constructor to make each one, so a grid is complete
 * once constructed. Because the cells point into the stores' slot lists, those lists must not
 * grow, shrink or move while a selector exists; changing a slot in place is fine.
 */
#include "live/FavoriteSelector.h"

#include "live/LiveControlVariables.h"
#include "ui/FavoriteColors.h"

#include <algorithm>
#include <utility>

namespace ks {

// ---- FavoriteSelector ----

FavoriteSelector::FavoriteSelector(Rectf& parentRect_, Rectf& clipRect_, const vec2& offset_, const Format& format)
    : ValueSelector(parentRect_, clipRect_, offset_, format)
{
}

FavoriteSelector::~FavoriteSelector() = default;

void FavoriteSelector::layoutCells(const Format& format, size_t slots,
                                   const std::function<std::shared_ptr<SelectorRect>(size_t, vec2, vec2)>& make)
{
    const vec2 start = getTitleOffset();
    // A negative count would turn into a huge size_t, so it becomes 0 first. With 0 columns there
    // are 0 cells, and the loop with its modulo by columns never runs.
    const size_t rows = static_cast<size_t>(std::max(format.rows, 0));
    const size_t columns = static_cast<size_t>(std::max(format.columns, 0));
    const size_t cells = std::min(rows * columns, slots);
    vec2 at = start;
    for (size_t i = 0; i < cells; ++i) {
        // With 3 columns, cells 3 and 6 start new rows: x returns to the title offset and y moves
        // on by one button and one gap.
        if (i > 0 && i % columns == 0) {
            at.x = start.x;
            at.y += buttonSize.y + spacing;
        }
        children.push_back(make(i, buttonSize, at));
        at.x += buttonSize.x + spacing;
    }
    // Without cells there is no last cell to span to, so the selector takes no width and just the
    // height down to the first row.
    if (children.empty()) {
        localRect = Rectf(0.0f, 0.0f, 0.0f, start.y);
        resize();
        return;
    }
    finishLayout();
}

// ---- FavoriteColorSelector ----

FavoriteColorSelector::FavoriteColorSelector(Rectf& parentRect_, Rectf& clipRect_, std::function<void(Color)> apply,
                                             Color& current, const vec2& offset_, const Format& format)
    : FavoriteSelector(parentRect_, clipRect_, offset_, format), favorites(FavoriteColors::get())
{
    FavoriteColors::List& slots = favorites->getColors();
    layoutCells(format, slots.size(), [&](size_t i, vec2 size, vec2 pos) {
        auto cell = std::make_shared<SelectorButtonFavoriteColor>(size, pos, &origin, apply, &current,
                                                                  &slots[i].color, &slots[i].used);
        cell->resetCallback = [] {};
        cell->notUsedElsewhere = [store = cell->favorites](Color c) { return !store->contains(c); };
        return cell;
    });
}

FavoriteColorSelector::~FavoriteColorSelector() = default;

void FavoriteColorSelector::setColorReference(Color& current)
{
    // Only the edited colour is rebound; the cells keep their slots.
    for (const auto& child : children)
        if (auto* cell = dynamic_cast<SelectorButtonFavoriteColor*>(child.get()))
            cell->current = &current;
}

// ---- FavoriteModeSelector ----

FavoriteModeSelector::FavoriteModeSelector(Rectf& parentRect_, Rectf& clipRect_,
                                           std::function<void(LiveControlSegmentList)> apply,
                                           LiveControlSegmentList& current, const vec2& offset_,
                                           std::shared_ptr<LiveControlVariables> variables_, const Format& format)
    : FavoriteSelector(parentRect_, clipRect_, offset_, format), variables(std::move(variables_))
{
    // Includes the asking cell itself.
    notUsedElsewhereCllbck = [this](const LiveControlSegmentList& program) {
        for (const auto& child : children) {
            auto* cell = dynamic_cast<SelectorButtonFavoriteMode*>(child.get());
            // The used flag must be tested along with the content, since resetAll leaves the old
            // segments in the slots.
            if (cell && *cell->used && cell->hasSameSegments(program))
                return false;
        }
        return true;
    };
    std::vector<FavoriteModeSlot>& slots = variables->favoriteModes;
    layoutCells(format, slots.size(), [&](size_t i, vec2 size, vec2 pos) {
        auto cell = std::make_shared<SelectorButtonFavoriteMode>(size, pos, &origin, apply, &current,
                                                                 &slots[i].segments, &slots[i].used);
        cell->resetCallback = [this] { resetAll(); };
        cell->notUsedElsewhere = notUsedElsewhereCllbck;
        return cell;
    });
}

FavoriteModeSelector::~FavoriteModeSelector() = default;

void FavoriteModeSelector::resetAll()
{
    // Only the flags are cleared: the segments stay in the slots, but saving skips slots that are
    // not used.
    for (const auto& child : children)
        if (auto* cell = dynamic_cast<SelectorButtonFavoriteMode*>(child.get()))
            *cell->used = false;
}

} // namespace ks
