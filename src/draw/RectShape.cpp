/*
 * Keeps the unrotated rectangle in rect and derives everything turned from it. A change edits rect
 * and then calls refresh, which recomputes sine, cosine, corners and mesh if an angle is set;
 * queries read the cached corners when rotated and rect otherwise. The fields are public, so code
 * that writes rect or angle directly must call updateRotation itself before querying a rotated
 * shape. Corners run upper left, upper right, lower right, lower left throughout.
 */
#include "draw/RectShape.h"

#include "fw/GlDraw.h"

#include <algorithm>
#include <cmath>

namespace ks {

RectShape::RectShape(const Rectf& r)
    : rect(r), mesh(TriMesh::Format().positions(3).normals().texCoords0(2))
{
}

void RectShape::refresh()
{
    if (isRotated())
        updateRotation();
}

// Sine and cosine come first because rotatePointRaw reads them. Corners are computed afresh from
// rect, so rounding errors do not build up over repeated changes.
void RectShape::updateRotation()
{
    sinAngle = std::sin(angle);
    cosAngle = std::cos(angle);
    vec2 plain[4];
    cornersOf(rect, plain);
    for (int i = 0; i < 4; ++i)
        corners[i] = rotatePointRaw(plain[i], false);
    updateMesh();
}

void RectShape::updateMesh()
{
    // Starts from an empty mesh, since appending to the old one would add four more vertices at
    // each change.
    mesh = TriMesh(TriMesh::Format().positions(2).texCoords0(2));
    static const vec2 uv[4] = {vec2(0, 1), vec2(1, 1), vec2(1, 0), vec2(0, 0)};
    for (int i = 0; i < 4; ++i) {
        mesh.appendPosition(corners[i]);
        mesh.appendTexCoord0(uv[i]);
    }
    mesh.appendTriangle(0, 1, 2);
    mesh.appendTriangle(0, 2, 3);
}

void RectShape::canonicalize()
{
    rect.canonicalize();
    refresh();
}

RectShape RectShape::canonicalized() const
{
    RectShape s(*this);
    s.canonicalize();
    return s;
}

void RectShape::offset(const vec2& d)
{
    rect.offset(d);
    refresh();
}

RectShape RectShape::getOffset(const vec2& d) const
{
    RectShape s(*this);
    s.offset(d);
    return s;
}

void RectShape::inflate(const vec2& a)
{
    rect.inflate(a);
    refresh();
}

RectShape RectShape::inflated(const vec2& a) const
{
    RectShape s(*this);
    s.inflate(a);
    return s;
}

void RectShape::offsetCenterTo(const vec2& p)
{
    offset(p - getCenter());
}

// The centre is read before rect is replaced. (0, 0, 10, 20) scaled by (2, 0.5) has centre (5, 10)
// and becomes (-5, 5, 15, 15). A flipped rectangle stays flipped, as its negative width or height
// carries through.
void RectShape::scaleCentered(const vec2& s)
{
    const vec2 c = getCenter();
    const float w = rect.x2 - rect.x1;
    const float h = rect.y2 - rect.y1;
    rect = Rectf(c.x - w * s.x / 2, c.y - h * s.y / 2, c.x + w * s.x / 2, c.y + h * s.y / 2);
    refresh();
}

RectShape RectShape::scaledCentered(const vec2& s) const
{
    RectShape r(*this);
    r.scaleCentered(s);
    return r;
}

void RectShape::scale(const vec2& s)
{
    rect.scale(s);
    refresh();
}

RectShape RectShape::scaled(const vec2& s) const
{
    RectShape r(*this);
    r.scale(s);
    return r;
}

// Leaves y1 greater than y2 on an upright rectangle. The centre stays put, but contains needs
// ordered edges, so canonicalize before hit tests.
void RectShape::flipVertical()
{
    std::swap(rect.y1, rect.y2);
    refresh();
}

RectShape RectShape::flippedVertical() const
{
    RectShape r(*this);
    r.flipVertical();
    return r;
}

void RectShape::flipHorizontal()
{
    std::swap(rect.x1, rect.x2);
    refresh();
}

RectShape RectShape::flippedHorizontal() const
{
    RectShape r(*this);
    r.flipHorizontal();
    return r;
}

void RectShape::setRotation(float a)
{
    // An exact comparison that spares rebuilding the mesh. NaN never equals itself, so it
    // recomputes each time.
    if (a == angle)
        return;
    angle = a;
    // At 0 the cached corners go stale, which is harmless because queries then read rect.
    if (a != 0.0f)
        updateRotation();
}

RectShape RectShape::rotated(float a) const
{
    RectShape r(*this);
    r.setRotation(a);
    return r;
}

// The names refer to the corners before turning: after half a turn, the upper left corner sits
// where the lower right one was.
vec2 RectShape::getUpperLeft() const { return isRotated() ? corners[0] : vec2(rect.x1, rect.y1); }
vec2 RectShape::getUpperRight() const { return isRotated() ? corners[1] : vec2(rect.x2, rect.y1); }
vec2 RectShape::getLowerRight() const { return isRotated() ? corners[2] : vec2(rect.x2, rect.y2); }
vec2 RectShape::getLowerLeft() const { return isRotated() ? corners[3] : vec2(rect.x1, rect.y2); }

void RectShape::getCorners(vec2 out[4]) const
{
    out[0] = getUpperLeft();
    out[1] = getUpperRight();
    out[2] = getLowerRight();
    out[3] = getLowerLeft();
}

Rectf RectShape::getBounds() const
{
    if (!isRotated())
        return rect;
    // A square of side 2 turned by an eighth of a turn reaches about 1.414 from its centre on each
    // side.
    Rectf b(corners[0], corners[0]);
    for (int i = 1; i < 4; ++i) {
        b.x1 = std::min(b.x1, corners[i].x);
        b.y1 = std::min(b.y1, corners[i].y);
        b.x2 = std::max(b.x2, corners[i].x);
        b.y2 = std::max(b.y2, corners[i].y);
    }
    return b;
}

bool RectShape::contains(const vec2& point) const
{
    // Turning the point back allows a plain range test, edges included. For (0, 0, 10, 2) at a
    // quarter turn, the point (5, 5) goes back to (9, 1) and is inside.
    const vec2 p = isRotated() ? unrotatePointRaw(point) : point;
    return rect.x1 <= p.x && p.x <= rect.x2 && rect.y1 <= p.y && p.y <= rect.y2;
}

bool RectShape::containsAny(const vec2* points, std::size_t n) const
{
    for (std::size_t i = 0; i < n; ++i)
        if (contains(points[i]))
            return true;
    return false;
}

bool RectShape::intersects(const RectShape& other) const
{
    const Rectf a = getBounds();
    const Rectf b = other.getBounds();
    // A cheap rejection first. The comparisons are strict, so shapes that merely touch go on to
    // the exact tests.
    if (a.x1 > b.x2 || a.x2 < b.x1 || a.y1 > b.y2 || a.y2 < b.y1)
        return false;
    vec2 ca[4], cb[4];
    getCorners(ca);
    other.getCorners(cb);
    if (containsAnyCorner(cb) || other.containsAnyCorner(ca))
        return true;
    // Two bars crossed like a plus sign overlap although neither holds a corner of the other; only
    // the edge tests find that.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (segmentsIntersect(ca[i], ca[(i + 1) % 4], cb[j], cb[(j + 1) % 4]))
                return true;
    return false;
}

vec2 RectShape::rotatePoint(const vec2& p) const
{
    return isRotated() ? rotatePointRaw(p, false) : p;
}

vec2 RectShape::unrotatePoint(const vec2& p) const
{
    return isRotated() ? rotatePointRaw(p, true) : p;
}

// Requires a rotated shape. Before the first rotation sine and cosine are both 0, and each point
// would land on the centre; rotatePoint and unrotatePoint check for this. At a quarter turn the
// offset (1, 0) becomes (0, 1).
vec2 RectShape::rotatePointRaw(const vec2& p, bool inverse) const
{
    const vec2 c = getCenter();
    const float dx = p.x - c.x;
    const float dy = p.y - c.y;
    if (inverse)
        return vec2(c.x + dx * cosAngle + dy * sinAngle, c.y - dx * sinAngle + dy * cosAngle);
    return vec2(c.x + dx * cosAngle - dy * sinAngle, c.y + dx * sinAngle + dy * cosAngle);
}

void RectShape::draw() const
{
    if (isRotated()) {
        fw::gl::draw(mesh);
        return;
    }
    fw::gl::drawSolidRect(rect, vec2(0, 1), vec2(1, 0));
}

void RectShape::cornersOf(const Rectf& r, vec2 out[4])
{
    out[0] = vec2(r.x1, r.y1);
    out[1] = vec2(r.x2, r.y1);
    out[2] = vec2(r.x2, r.y2);
    out[3] = vec2(r.x1, r.y2);
}

// Each segment's ends must lie on opposite sides of the other's line, seen as cross products of
// opposite sign. (0,0)-(2,2) against (0,2)-(2,0) gives -4 * 4 and 4 * -4, so they cross. A zero
// product, with an end on the line, passes too.
bool RectShape::segmentsIntersect(const vec2& p1, const vec2& p2, const vec2& q1, const vec2& q2)
{
    return cross(q2 - q1, p1 - q1) * cross(q2 - q1, p2 - q1) <= 0 &&
           cross(p2 - p1, q1 - p1) * cross(p2 - p1, q2 - p1) <= 0;
}

} // namespace ks
