#pragma once
// The two favourite grids of the live control panel: favourite colours over the process-wide
// FavoriteColors, and favourite live programs over the slots of LiveControlVariables. Both lay
// out the format's rows and columns of cells from the title offset, row by row; cell i is bound
// to slot i of its store. A grid never has more cells than its store has slots. Main thread only.
#include "live/LiveControlSegment.h"
#include "live/SelectorFavoriteRect.h"
#include "ui/ValueSelector.h"

#include "fw/Color.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace ks {

class FavoriteColors;
class LiveControlVariables;

class FavoriteSelector : public ValueSelector {
public:
    FavoriteSelector(Rectf& parentRect, Rectf& clipRect, const vec2& offset, const Format& format);
    ~FavoriteSelector() override;

protected:
    // Rows times columns cells, at most `slots`, made by `make(index, size, position)`; then the
    // selector spans to the last cell.
    void layoutCells(const Format& format, size_t slots,
                     const std::function<std::shared_ptr<SelectorRect>(size_t, vec2, vec2)>& make);
};

class FavoriteColorSelector : public FavoriteSelector {
public:
    // `apply` gets a kept colour when one is chosen; `current` is the colour being edited.
    FavoriteColorSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(Color)> apply, Color& current,
                          const vec2& offset, const Format& format);
    ~FavoriteColorSelector() override;

    // The cells compare with, and keep, another colour from now on.
    void setColorReference(Color& current);

    std::shared_ptr<FavoriteColors> favorites;
};

class FavoriteModeSelector : public FavoriteSelector {
public:
    // `apply` gets a copy of a kept program (the slot's own segment objects, to be read only);
    // `current` is the model's current segment list.
    FavoriteModeSelector(Rectf& parentRect, Rectf& clipRect, std::function<void(LiveControlSegmentList)> apply,
                         LiveControlSegmentList& current, const vec2& offset,
                         std::shared_ptr<LiveControlVariables> variables, const Format& format);
    ~FavoriteModeSelector() override;

    // Empties every favourite mode of the selector.
    void resetAll();

    std::shared_ptr<LiveControlVariables> variables;
    // False when a used favourite mode of the selector already holds the program; each cell
    // keeps a copy.
    std::function<bool(LiveControlSegmentList)> notUsedElsewhereCllbck;
};

} // namespace ks
