/*
 * Turns mouse positions on a ring and a triangle into hue, saturation and value, and those into
 * the bound colour. Picks only set the wheel's own numbers and `colorChanged`; update then writes
 * the RGB result, remembers it in `lastColor` and treats a later difference as a change from
 * outside, which syncFromColor reads back. Geometry flows one way: resize sets the radii and
 * unturned corners, rebuildMesh derives the screen corners, and updateMarkers places the triangle
 * marker from those, so they must run in that order.
 */
#include "ui/ColorWheel.h"

#include "core/SettingsValues.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "utils/Color.h"

#include "fw/Assets.h"
#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace ks {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

float cross(vec2 a, vec2 b, vec2 q)
{
    return (b.y - a.y) * (q.x - a.x) - (b.x - a.x) * (q.y - a.y);
}

// The point of segment a-b nearest to q.
vec2 nearestOnEdge(vec2 a, vec2 b, vec2 q)
{
    const vec2 e = b - a;
    const float t = glm::dot(q - a, e);
    const float len2 = glm::dot(e, e);
    // A zero-length edge ends here too, which keeps the division below away from zero. For a =
    // (0,0), b = (10,0), q = (4,3), t is 40 and len2 is 100, so the result is (4,0).
    if (t <= 0.0f || len2 <= 0.0f)
        return a;
    if (t >= len2)
        return b;
    return a + e * (t / len2);
}

float distance2(vec2 a, vec2 b)
{
    const vec2 d = a - b;
    return glm::dot(d, d);
}

} // namespace

gl::GlslProgRef ColorWheel::ringShader()
{
    static gl::GlslProgRef program;
    static unsigned epoch = gl::getContextEpoch();
    // A program of a context that is gone is made again in the current one.
    if (epoch != gl::getContextEpoch()) {
        epoch = gl::getContextEpoch();
        program.reset();
    }
    if (program)
        return program;
    try {
        std::string fragment = fw::loadAsset("hueWheel.frag")->text();
        const std::string marker = "{COLOR_MODIFIER}";
        const std::string modifier = utils::simulateWauColorGLSLfunc();
        for (size_t at = fragment.find(marker); at != std::string::npos;
             at = fragment.find(marker, at + modifier.size()))
            fragment.replace(at, marker.size(), modifier);
        program = gl::GlslProg::create(fw::loadAsset("default.vert")->text(), fragment);
    } catch (const std::exception& e) {
        // The wheel still works without its ring picture; the next wheel tries again.
        KS_LOG_E("Hue wheel shader not built: " << e.what());
    }
    return program;
}

ColorWheel::ColorWheel(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, Color& value_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.hAlign, format.vAlign),
      mesh(TriMesh::Format().positions(2).colors(4))
{
    shader = ringShader();
    boundColor = &value_;
    lastColor = value_;
    size = format.size;
    showPreview = format.showPreview;
    localRect = Rectf(0.0f, 0.0f, size, size);
    // Needs `size` and `localRect`; syncFromColor in turn needs the centre and corners computed
    // here.
    resize();
    syncFromColor();
    dirty = true;
}

ColorWheel::~ColorWheel() = default;

void ColorWheel::resize()
{
    dirty = true;
    updatePosition();
    const float a = size;
    thickness = 0.08f * a;
    outerRadius = 0.5f * a;
    innerRadius = outerRadius - 0.08f * a;
    center = position + vec2(0.5f * a, 0.5f * a);
    // For a side of 175 the ring spans 73.5 to 87.5 and the corners sit 73.5 - 4 = 69.5 from the
    // centre, 120 degrees apart.
    const float c = innerRadius - std::trunc(0.027f * a);
    v0 = vec2(c, 0.0f);
    v1 = vec2(-0.5f * c, -0.866025f * c);
    v2 = vec2(-0.5f * c, 0.866025f * c);
    rebuildMesh();
    updateMarkers();
}

Color ColorWheel::displayColor(const Color& c) const
{
    return wauMode ? utils::simulateWauColor(c) : c;
}

void ColorWheel::rebuildMesh()
{
    const Color pure = utils::hsv2rgbSmooth(hue, 1.0f, 1.0f);
    pureHue = ColorA(pure, 1.0f);
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    auto place = [&](vec2 v) { return center + vec2(v.x * cs - v.y * sn, v.x * sn + v.y * cs); };
    p0 = place(v0);
    p1 = place(v1);
    p2 = place(v2);
    mesh.clear();
    mesh.appendPosition(p0);
    mesh.appendColorRgba(ColorA(displayColor(pure), 1.0f));
    mesh.appendPosition(p1);
    mesh.appendColorRgba(ColorA(displayColor(Color(0, 0, 0)), 1.0f));
    mesh.appendPosition(p2);
    mesh.appendColorRgba(ColorA(displayColor(Color(1, 1, 1)), 1.0f));
    // The second triangle darkens towards the black corner by up to half.
    mesh.appendPosition(p0);
    mesh.appendColorRgba(ColorA(0, 0, 0, 0));
    mesh.appendPosition(p1);
    mesh.appendColorRgba(ColorA(0, 0, 0, 0.5f));
    mesh.appendPosition(p2);
    mesh.appendColorRgba(ColorA(0, 0, 0, 0));
    mesh.appendTriangle(0, 1, 2);
    mesh.appendTriangle(3, 4, 5);
}

void ColorWheel::updateMarkers()
{
    ringMarker = center + ((innerRadius + outerRadius) / 2.0f - 1.0f) * vec2(std::cos(angle), std::sin(angle));
    // Corner weights, the inverse of pickTriangle: value 0.8 and saturation 0.25 give black 0.2,
    // hue 0.8 * 0.25 = 0.2 and white 0.6.
    const float l = std::clamp(1.0f - value, 0.0f, 1.0f);
    const float k = std::clamp(saturation, 0.0f, 1.0f);
    triangleMarker = l * p1 + (1.0f - l) * (k * p0 + (1.0f - k) * p2);
}

void ColorWheel::syncFromColor()
{
    utils::colorToWheelPos(boundColor->r, boundColor->g, boundColor->b, hue, saturation, value);
    angle = hue * kTwoPi;
    rebuildMesh();
    updateMarkers();
    dirty = true;
}

Color ColorWheel::nextColor() const
{
    // A pick that update has not written yet exists only in hue, saturation and value, so the
    // bound colour would be stale.
    if (colorChanged)
        return utils::hsv2rgbSmooth(hue, saturation, value);
    return boundColor ? *boundColor : lastColor;
}

void ColorWheel::bindColor(Color* value_)
{
    boundColor = value_;
}

void ColorWheel::hueEdited()
{
    angle = hue * kTwoPi;
    rebuildMesh();
    updateMarkers();
    // Setting `lastColor` and the bound colour together keeps update from taking this for an
    // outside change and recomputing the hue from RGB.
    lastColor = utils::hsv2rgbSmooth(hue, saturation, value);
    *boundColor = lastColor;
    dirty = true;
}

void ColorWheel::applyHue(bool snap)
{
    if (snap) {
        // 0.30 * 12 = 3.6 rounds to 4, giving 4/12 or 120 degrees. 0.97 becomes 1.0, the same
        // direction as 0.
        hue = std::round(hue * 12.0f) / 12.0f;
        angle = hue * kTwoPi;
    }
    colorChanged = true;
    rebuildMesh();
    updateMarkers();
    dirty = true;
}

void ColorWheel::update()
{
    if (!isVisible())
        return;
    if (wauMode != lastWauMode) {
        lastWauMode = wauMode;
        dirty = true;
    }
    // The pending pick goes first: after it both colours are equal, so the comparison below
    // catches only changes made elsewhere. A waiting pick therefore wins over an outside change
    // made before this call.
    if (colorChanged) {
        lastColor = utils::hsv2rgbSmooth(hue, saturation, value);
        *boundColor = lastColor;
        colorChanged = false;
    }
    if (*boundColor != lastColor) {
        lastColor = *boundColor;
        syncFromColor();
    }
}

void ColorWheel::draw()
{
    if (!isVisible())
        return;
    // The batch so far lies under the ring and the triangle, which are drawn directly.
    Draw::flush();
    {
        gl::ScopedMatrices matrices;
        gl::setModelMatrix(mat4(1.0f));
        gl::setViewMatrix(mat4(1.0f));
        gl::setProjectionMatrix(ViewStack::getMatrix());
        gl::ScopedBlendAlpha blend;
        if (shader) {
            gl::ScopedGlslProg bind(shader);
            shader->uniform("iThickness", 0.08f);
            shader->uniform("iDiscreteColors", discreteColors != shiftHeld);
            shader->uniform("wauMode", wauMode);
            gl::drawSolidRect(rect, vec2(0.0f, 1.0f), vec2(1.0f, 0.0f));
        }
        gl::draw(mesh);
    }
    // The markers come after the mesh so that they lie on top. Shrinking discs leave the rims
    // visible: with thickness 14 the ring marker is white at 8, black at 7 and coloured at 6.
    const float t = thickness;
    Draw::circle(ringMarker, ColorA(1, 1, 1, 1), 1.0f + t / 2.0f);
    Draw::circle(ringMarker, ColorA(0, 0, 0, 1), t / 2.0f);
    Draw::circle(ringMarker, ColorA(displayColor(Color(pureHue.r, pureHue.g, pureHue.b)), 1.0f), t / 2.0f - 1.0f);
    Draw::circle(triangleMarker, ColorA(1, 1, 1, 1), 7.0f);
    Draw::circle(triangleMarker, ColorA(0, 0, 0, 1), 6.0f);
    Draw::circle(triangleMarker, ColorA(displayColor(lastColor), 1.0f), 5.0f);
    if (showPreview)
        Draw::circle(position + vec2(15.0f, 15.0f), ColorA(displayColor(lastColor), 1.0f), 15.0f);
}

vec2 ColorWheel::toTriangleFrame(vec2 d) const
{
    // Rotates by minus `angle`, undoing the turn made in rebuildMesh, so tests can run against the
    // fixed corners v0 to v2. At 90 degrees (0,1) comes back as (1,0).
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    return vec2(d.x * cs + d.y * sn, -d.x * sn + d.y * cs);
}

bool ColorWheel::insideTriangle(vec2 q) const
{
    const bool a = cross(v1, v0, q) >= 0.0f;
    const bool b = cross(v2, v1, q) >= 0.0f;
    const bool c = cross(v0, v2, q) >= 0.0f;
    // Inside means the same side of all three edges, which for these corners is the negative one.
    // A point exactly on an edge gives 0, counts as outside, and pickTriangle projects it onto
    // itself.
    return a == b && b == c;
}

void ColorWheel::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible())
        return;
    const vec2 p(event.getPos());
    if (!contains(rect, p))
        return;
    dragPoint = p - center;
    const vec2 q = toTriangleFrame(dragPoint);
    // Within 6 units of the marker counts as well, since its disc can stick out past the
    // triangle's edge.
    if (distance2(p, triangleMarker) < 36.0f || insideTriangle(q)) {
        draggingTriangle = true;
        pickTriangle();
        return;
    }
    const float d2 = glm::dot(dragPoint, dragPoint);
    const float rin = innerRadius - 1.0f;
    const float rout = outerRadius + 1.0f;
    if (d2 >= rin * rin && d2 <= rout * rout) {
        draggingRing = true;
        shiftHeld = event.isShiftDown();
        pickRing(discreteColors != shiftHeld);
    }
}

void ColorWheel::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !isVisible())
        return;
    // No hit test here: a drag keeps going outside the wheel, where ring picks use only the
    // direction and triangle picks the nearest edge point.
    dragPoint = vec2(event.getPos()) - center;
    if (draggingRing) {
        shiftHeld = event.isShiftDown();
        pickRing(discreteColors != shiftHeld);
    } else if (draggingTriangle) {
        pickTriangle();
    }
}

void ColorWheel::mouseUp(fw::MouseEvent&)
{
    // Done even for a handled event, so that a drag cannot stay switched on.
    shiftHeld = false;
    draggingRing = false;
    draggingTriangle = false;
    dirty = true;
}

void ColorWheel::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled() || !draggingRing || !event.isShiftDown())
        return;
    shiftHeld = true;
    dirty = true;
}

void ColorWheel::keyUp(fw::KeyEvent& event)
{
    if (event.isShiftDown())
        return;
    shiftHeld = false;
    dirty = true;
}

void ColorWheel::pickRing(bool snap)
{
    // atan2 gives -0.5..0.5 turns. With y growing downwards, straight up is -0.25 and becomes
    // 0.75.
    float h = std::atan2(dragPoint.y, dragPoint.x) / kTwoPi;
    if (h < 0.0f)
        h += 1.0f;
    hue = h;
    applyHue(snap);
}

void ColorWheel::pickTriangle()
{
    const vec2 q = toTriangleFrame(dragPoint);
    vec2 p = q;
    if (!insideTriangle(q)) {
        const vec2 candidates[3] = {nearestOnEdge(v0, v1, q), nearestOnEdge(v1, v2, q), nearestOnEdge(v2, v0, q)};
        p = candidates[0];
        for (int i = 1; i < 3; ++i)
            if (distance2(candidates[i], q) < distance2(p, q))
                p = candidates[i];
    }
    const vec2 e1 = v1 - v0;
    const vec2 e2 = v2 - v0;
    const vec2 w = p - v0;
    // Solves w = wBlack * e1 + wWhite * e2 by Cramer's rule; `den` is nonzero as long as the
    // triangle has an area.
    const float den = e1.x * e2.y - e2.x * e1.y;
    const float wBlack = (e2.y * w.x - e2.x * w.y) / den;
    const float wWhite = (e1.x * w.y - e1.y * w.x) / den;
    const float wHue = 1.0f - wBlack - wWhite;
    // The lower bound keeps the next division finite at the black corner. Black 0.2, hue 0.2 and
    // white 0.6 give value 0.8 and saturation 0.2 / 0.8 = 0.25.
    value = std::clamp(1.0f - wBlack, 0.0001f, 1.0f);
    saturation = std::clamp(wHue / value, 0.0001f, 1.0f);
    colorChanged = true;
    updateMarkers();
    dirty = true;
}

} // namespace ks
