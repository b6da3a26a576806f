#pragma once
// Rectangle and point helpers of the timeline and the windows.
#include "fw/Geometry.h"

#include <glm/vec2.hpp>

namespace ks::utils {

fw::Rectf unionRects(const fw::Rectf& a, const fw::Rectf& b);
// Disjoint rectangles give an inverted result (x1 > x2 or y1 > y2), returned as it is.
fw::Rectf intersectRects(const fw::Rectf& a, const fw::Rectf& b);
// Edges may touch.
bool rectContainsRect(const fw::Rectf& outer, const fw::Rectf& inner);
// Per axis, how far p lies outside the rectangle (0 inside); drives scrolling while dragging out.
glm::vec2 distanceOutsideRect(const fw::Rectf& rect, const glm::vec2& p);

glm::vec2 componentMin(const glm::vec2& a, const glm::vec2& b);
glm::vec2 componentMax(const glm::vec2& a, const glm::vec2& b);

} // namespace ks::utils
