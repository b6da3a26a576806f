#pragma once
// The two round colour stops of the gradient and flash panels: one is edited at a time (the
// larger one, whose colour editor the panel shows). Holds the stop geometry, picks a stop from a
// mouse press and follows the hover. Main thread only.
#include "fw/Color.h"
#include "fw/Geometry.h"

namespace ks {

class ColorStops {
public:
    // Centres at origin + (40, 62) and (185, 62); the edited stop has radius 15, the other 10.
    void layout(vec2 origin);
    // The stop a press at p picks (0 or 1), or -1: within sqrt(325) of a centre, start first.
    int pick(vec2 p) const;
    // Hover flags from a mouse position; true when either changed.
    bool hover(vec2 p);
    // Rings, hover rings and discs in the given display colours.
    void draw(const Color& first, const Color& second) const;
    float radius(int stop) const { return stop == edited ? 15.0f : 10.0f; }

    int edited = 0;
    vec2 centres[2];
    bool hovered[2] = {false, false};
};

} // namespace ks
