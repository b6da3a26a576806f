#pragma once
// A colour that eases towards its target a fixed share of the way per frame and lands on it once
// red, green and blue are all within the tolerance.
#include "fw/Color.h"

#include <array>
#include <cmath>

namespace ks {

struct EasedColor {
    fw::ColorA current;
    fw::ColorA target;
    std::array<float, 4> tolerance{0.01f, 0.01f, 0.01f, 0.01f};
    float rate = 0.3f;

    void update()
    {
        if (current == target)
            return;
        const bool close = std::fabs(target.r - current.r) <= tolerance[0] &&
                           std::fabs(target.g - current.g) <= tolerance[1] &&
                           std::fabs(target.b - current.b) <= tolerance[2];
        current.r += rate * (target.r - current.r);
        current.g += rate * (target.g - current.g);
        current.b += rate * (target.b - current.b);
        current.a += rate * (target.a - current.a);
        if (close)
            current = target;
    }
};

} // namespace ks
