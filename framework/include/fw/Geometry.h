/*
 * Holds plain corner coordinates and derives size, centre, hit tests and clipping from them on
 * demand. Nothing orders the corners on construction, so a rectangle may have x1 > x2 until
 * canonicalize() is called, and the tests and clipping expect ordered corners. Mutating methods
 * change the rectangle in place, while their counterparts such as getOffset and scaled apply the
 * same change to a copy.
 */
#pragma once
// Value types for points and rectangles: glm vectors, and an axis-aligned rectangle given by two
// corners (x1, y1) and (x2, y2), y growing downwards. `Rectf` holds floats, `Area` whole pixels.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <ostream>

namespace ks::fw {

using glm::ivec2;
using glm::mat3;
using glm::mat4;
using glm::vec2;
using glm::vec3;
using glm::vec4;

template <typename T>
class RectT {
public:
    using Vec = glm::vec<2, T>;

    T x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    constexpr RectT() = default;
    constexpr RectT(T ax1, T ay1, T ax2, T ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2) {}
    constexpr RectT(const Vec& upperLeft, const Vec& lowerRight)
        : x1(upperLeft.x), y1(upperLeft.y), x2(lowerRight.x), y2(lowerRight.y)
    {
    }
    // Explicit because going from float to int drops the fraction towards zero: 2.9 becomes 2 and
    // -1.5 becomes -1.
    template <typename U>
    explicit constexpr RectT(const RectT<U>& o)
        : x1(static_cast<T>(o.x1)), y1(static_cast<T>(o.y1)), x2(static_cast<T>(o.x2)), y2(static_cast<T>(o.y2))
    {
    }

    T getX1() const { return x1; }
    T getY1() const { return y1; }
    T getX2() const { return x2; }
    T getY2() const { return y2; }
    // Negative while the corners are swapped, which carries over into getSize, calcArea and
    // getAspectRatio.
    T getWidth() const { return x2 - x1; }
    T getHeight() const { return y2 - y1; }
    Vec getSize() const { return Vec(getWidth(), getHeight()); }
    T calcArea() const { return getWidth() * getHeight(); }
    float getAspectRatio() const { return static_cast<float>(getWidth()) / static_cast<float>(getHeight()); }
    Vec getUpperLeft() const { return Vec(x1, y1); }
    Vec getUpperRight() const { return Vec(x2, y1); }
    Vec getLowerRight() const { return Vec(x2, y2); }
    Vec getLowerLeft() const { return Vec(x1, y2); }
    glm::vec2 getCenter() const { return glm::vec2((x1 + x2) * 0.5f, (y1 + y2) * 0.5f); }

    void set(T ax1, T ay1, T ax2, T ay2) { x1 = ax1; y1 = ay1; x2 = ax2; y2 = ay2; }
    void offset(const Vec& d) { x1 += d.x; x2 += d.x; y1 += d.y; y2 += d.y; }
    RectT getOffset(const Vec& d) const { RectT r(*this); r.offset(d); return r; }
    void moveULTo(const Vec& p) { offset(p - getUpperLeft()); }
    RectT getMoveULTo(const Vec& p) const { RectT r(*this); r.moveULTo(p); return r; }
    // For whole pixels the shift is truncated towards zero: an Area (0, 0)-(3, 3) has its centre
    // at 1.5, so moving it to (1, 1) gives a shift of -0.5, which becomes 0.
    void offsetCenterTo(const glm::vec2& c) { offset(Vec(c - getCenter())); }
    // Applied on both sides, so the width grows by twice a.x; negative amounts shrink and can swap
    // the corners.
    void inflate(const Vec& a) { x1 -= a.x; x2 += a.x; y1 -= a.y; y2 += a.y; }
    RectT inflated(const Vec& a) const { RectT r(*this); r.inflate(a); return r; }
    // Scales about the origin, not the centre, so the position changes too: (10, 10)-(20, 20)
    // times 2 is (20, 20)-(40, 40).
    void scale(T s) { x1 *= s; x2 *= s; y1 *= s; y2 *= s; }
    void scale(const Vec& s) { x1 *= s.x; x2 *= s.x; y1 *= s.y; y2 *= s.y; }
    RectT scaled(T s) const { RectT r(*this); r.scale(s); return r; }
    RectT scaled(const Vec& s) const { RectT r(*this); r.scale(s); return r; }
    void canonicalize()
    {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
    }
    RectT canonicalized() const { RectT r(*this); r.canonicalize(); return r; }
    // Grows the rectangle to take in the point.
    void include(const Vec& p)
    {
        // A default rectangle already holds the origin, so start from the first point when
        // gathering bounds.
        x1 = std::min(x1, p.x); y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x); y2 = std::max(y2, p.y);
    }

    // Upper-left inclusive, lower-right exclusive, as for pixels.
    template <typename P>
    bool contains(const glm::vec<2, P>& p) const
    {
        return p.x >= x1 && p.x < x2 && p.y >= y1 && p.y < y2;
    }
    // Edges count here: rectangles that merely touch intersect, although their getClipBy result
    // has no area.
    bool intersects(const RectT& o) const { return !(x1 > o.x2 || x2 < o.x1 || y1 > o.y2 || y2 < o.y1); }
    RectT getClipBy(const RectT& clip) const
    {
        RectT r(std::max(x1, clip.x1), std::max(y1, clip.y1), std::min(x2, clip.x2), std::min(y2, clip.y2));
        // Without overlap the far corner is pulled back, so the size is never negative: (0,
        // 0)-(10, 10) clipped by (20, 0)-(30, 10) gives (20, 0)-(20, 10).
        if (r.x2 < r.x1) r.x2 = r.x1;
        if (r.y2 < r.y1) r.y2 = r.y1;
        return r;
    }

    RectT operator+(const Vec& d) const { return getOffset(d); }
    RectT operator-(const Vec& d) const { return getOffset(-d); }
    RectT& operator+=(const Vec& d) { offset(d); return *this; }
    RectT& operator-=(const Vec& d) { offset(-d); return *this; }
    RectT operator*(T s) const { return scaled(s); }
    // Compares the corners exactly, with no tolerance for floats.
    bool operator==(const RectT& o) const = default;
};

using Rectf = RectT<float>;
using Area = RectT<int>;

template <typename T>
std::ostream& operator<<(std::ostream& os, const RectT<T>& r)
{
    return os << "(" << r.x1 << ", " << r.y1 << ")-(" << r.x2 << ", " << r.y2 << ")";
}

} // namespace ks::fw

namespace ks {
using fw::Area;
using fw::ivec2;
using fw::mat3;
using fw::mat4;
using fw::Rectf;
using fw::vec2;
using fw::vec3;
using fw::vec4;
} // namespace ks
