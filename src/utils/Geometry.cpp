/*
 * Computes on rectangles and points one axis at a time, taking x1, y1 as the low corner and x2, y2
 * as the high one.
 */
#include "utils/Geometry.h"

#include <algorithm>

namespace ks::utils {

fw::Rectf unionRects(const fw::Rectf& a, const fw::Rectf& b)
{
    // The gap between the two is covered as well: spans 0..1 and 3..4 give 0..4.
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

fw::Rectf intersectRects(const fw::Rectf& a, const fw::Rectf& b)
{
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

bool rectContainsRect(const fw::Rectf& outer, const fw::Rectf& inner)
{
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && outer.x2 >= inner.x2 && outer.y2 >= inner.y2;
}

glm::vec2 distanceOutsideRect(const fw::Rectf& rect, const glm::vec2& p)
{
    // For 10..20, 7 gives 3 and 25 gives 5; the side is not told.
    auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    return {axis(p.x, rect.x1, rect.x2), axis(p.y, rect.y1, rect.y2)};
}

glm::vec2 componentMin(const glm::vec2& a, const glm::vec2& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

glm::vec2 componentMax(const glm::vec2& a, const glm::vec2& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace ks::utils
