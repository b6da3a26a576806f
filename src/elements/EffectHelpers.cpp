/*
 * Gives the effect kinds exact change tests, colour conversion for the screen and for pixel
 * surfaces, and text lines for scripts. The functions keep no state, so the order of calls does
 * not matter. Float channels and doubles are brought into range before they are narrowed, because
 * casting an out-of-range value is undefined in C++.
 */
#include "elements/EffectHelpers.h"

#include "utils/Color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks::effects {

bool sameColor(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool sameKindStartAndParams(const AbstractElement& element, const AbstractElementRef& other)
{
    return other && other->isType(element.type) && element.startTime == other->startTime &&
           element.hasSameParams(other.get());
}

Color displayColor(const Color& color, bool wauMode)
{
    return wauMode ? utils::simulateWauColor(color) : color;
}

namespace {
uint8_t channelByte(float c)
{
    // Truncated, not rounded: 0.5 gives 127.5 and is stored as 127.
    const float v = std::trunc(c * 255.0f);
    // The negated test also sends NaN to 0, so the cast below sees only 1 to 254.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}
} // namespace

Surface columnSurface(int32_t width, const DeviceSegment& segment, const std::function<Color(int32_t)>& columnColor)
{
    // A negative resolution becomes a surface without rows, and the inner loop then writes
    // nothing.
    const int32_t height = std::max(0, segment.resolution);
    Surface surface(width, height, false);
    for (int32_t x = 0; x < width; ++x) {
        const Color c = columnColor(x);
        const uint8_t r = channelByte(c.r), g = channelByte(c.g), b = channelByte(c.b);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* px = surface.getData(ivec2(x, y));
            px[0] = r;
            px[1] = g;
            px[2] = b;
        }
    }
    return surface;
}

int32_t truncToInt(double value)
{
    // NaN fails both range tests below, so it has to be caught before the cast.
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

std::string setRgbLine(int64_t timeMs, const std::string& output, int64_t fadeMs, const Color& color)
{
    return std::to_string(timeMs) + "ms: setrgb " + output + " " + std::to_string(fadeMs) + "ms > " +
           utils::colorToString(color) + "\n";
}

} // namespace ks::effects
