#pragma once
#include <cstdint>

namespace ks {

// Element kinds; the numbers are stored in project files under "type".
enum class ElementType : int32_t {
    Grouped = 0,
    Img = 1,
    RqSolid = 2,
    RqGradient = 3,
    RqFlash = 4,
    RqRainbow = 5,
    RqDots = 6,
    RqPulse = 7,
    Crossfade = 8,
};

} // namespace ks
