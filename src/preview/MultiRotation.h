#pragma once
// A rotation drag of the custom layout: the active preview items turn about the centre of their
// block as one rigid body, each keeping its distance and direction from that centre and adding
// the block's angle to its own. `set` captures the starting shapes (layout units, scale 1) when
// the drag begins, `rotate` writes every item on each step, `clear` ends the drag. Main thread.
#include "draw/RectShape.h"

#include "fw/Geometry.h"

#include <vector>

namespace ks {

class TrackViewItem;

class MultiRotation {
public:
    // `shape` is the editor's active rectangle at scale 1: the single selected item's own shape,
    // or the unrotated bounds of the active items.
    void set(const std::vector<TrackViewItem>& items, const RectShape& shape);
    // A different number of items than captured only stores the angle.
    void rotate(float a, const std::vector<TrackViewItem*>& items);
    // The block's outline at the current angle, scaled and moved by `centre`.
    RectShape getShape(float scale, vec2 centre) const;
    bool hasShapes() const { return !shapes.empty(); }
    void clear() { shapes.clear(); }
    float getStartAngle() const { return baseShape.getAngle(); }

    float angle = 0.0f;
    RectShape baseShape;
    std::vector<RectShape> shapes;
};

} // namespace ks
