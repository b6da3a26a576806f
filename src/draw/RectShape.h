#pragma once
// An axis-aligned rectangle that may be turned about its own centre: the placement of one prop
// drawing in the preview. A value type; the rotated corners, sine, cosine and mesh are cached
// while it is rotated and ignored while it is not.
#include "fw/Geometry.h"
#include "fw/TriMesh.h"

#include <cstddef>

namespace ks {

class RectShape {
public:
    RectShape() : RectShape(Rectf()) {}
    explicit RectShape(const Rectf& r);

    // ---- changes (each refreshes the rotation cache while rotated) ----
    void canonicalize();
    RectShape canonicalized() const;
    void offset(const vec2& d);
    RectShape getOffset(const vec2& d) const;
    void inflate(const vec2& a);
    RectShape inflated(const vec2& a) const;
    void offsetCenterTo(const vec2& p);
    void scaleCentered(const vec2& s);
    RectShape scaledCentered(const vec2& s) const;
    void scale(const vec2& s);
    RectShape scaled(const vec2& s) const;
    void flipVertical();
    RectShape flippedVertical() const;
    void flipHorizontal();
    RectShape flippedHorizontal() const;
    // The same angle again changes nothing; 0 only stores the angle.
    void setRotation(float angle);
    RectShape rotated(float angle) const;
    void updateRotation();

    // ---- queries ----
    vec2 getUpperLeft() const;
    vec2 getUpperRight() const;
    vec2 getLowerRight() const;
    vec2 getLowerLeft() const;
    void getCorners(vec2 out[4]) const;
    Rectf getBounds() const;
    vec2 getCenter() const { return rect.getCenter(); }
    vec2 getSize() const { return vec2(rect.x2 - rect.x1, rect.y2 - rect.y1); }
    // −0.0 is not rotated, NaN is.
    bool isRotated() const { return angle != 0.0f; }
    const Rectf& getRect() const { return rect; }
    float getAngle() const { return angle; }
    bool contains(const vec2& p) const;
    bool containsAny(const vec2* points, std::size_t n) const;
    bool containsAnyCorner(const vec2 points[4]) const { return containsAny(points, 4); }
    bool intersects(const RectShape& other) const;
    bool intersects(const Rectf& r) const { return intersects(RectShape(r)); }
    vec2 rotatePoint(const vec2& p) const;
    vec2 unrotatePoint(const vec2& p) const;
    vec2 rotatePointRaw(const vec2& p, bool inverse) const;
    vec2 unrotatePointRaw(const vec2& p) const { return rotatePointRaw(p, true); }
    const TriMesh& getMesh() const { return mesh; }
    // Draws with the program and texture the caller has bound: v is 1 along the upper edge.
    void draw() const;

    static void cornersOf(const Rectf& r, vec2 out[4]);
    static bool segmentsIntersect(const vec2& p1, const vec2& p2, const vec2& q1, const vec2& q2);
    static float cross(const vec2& a, const vec2& b) { return a.x * b.y - a.y * b.x; }

    Rectf rect;
    TriMesh mesh;
    float angle = 0.0f;
    float sinAngle = 0.0f;
    float cosAngle = 0.0f;
    vec2 corners[4];

private:
    void refresh();
    void updateMesh();
};

} // namespace ks
