#pragma once
// Small helpers shared by the generated effect kinds.
#include "props/DeviceSegment.h"

#include "fw/Color.h"
#include "fw/Surface.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ks::effects {

// Exact comparison; a NaN component makes two colours differ.
bool sameColor(const Color& a, const Color& b);

// The colour as drawn on screen: simulated for white/amber/UV strips.
Color displayColor(const Color& color, bool wauMode);

// An RGB surface `width` columns wide and one row per LED of the segment; column x holds
// columnColor(x), each channel trunc(c x 255).
Surface columnSurface(int32_t width, const DeviceSegment& segment, const std::function<Color(int32_t)>& columnColor);

// trunc(value) as a 32-bit integer, held inside the integer range.
int32_t truncToInt(double value);

// "<ms>ms: setrgb <output> <fadeMs>ms > <r, g, b>\n"
std::string setRgbLine(int64_t timeMs, const std::string& output, int64_t fadeMs, const Color& color);

} // namespace ks::effects
