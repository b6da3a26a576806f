/*
 * Tracks hover, press and drag for square corner handles and the edge bands between them. Moves
 * must come before presses: a press is accepted only on the hover state the last move left, and it
 * marks the event handled so that a later handle ignores it. A pressed handle then passes drags to
 * its callback wherever the pointer goes, until mouseUp. Edges take their geometry from their two
 * points, so they follow the rectangle those are attached to.
 */
#include "preview/PointUi.h"

#include "core/CursorState.h"
#include "draw/Draw.h"

namespace ks {
namespace {

// The corner before rotation, so that edges can be measured along the axes. Masking with 3 keeps
// the index within the four corners: 5 reads corner 1.
vec2 plainCorner(const PointUi& p)
{
    if (!p.shape)
        return p.position;
    vec2 c[4];
    RectShape::cornersOf(p.shape->getRect(), c);
    return c[p.corner & 3u];
}

} // namespace

vec2 PointUi::getPoint() const
{
    if (!shape)
        return position;
    vec2 c[4];
    shape->getCorners(c);
    return c[corner & 3u];
}

RectShape PointUi::getShape() const
{
    const vec2 p = getPoint();
    const float h = size * 0.5f;
    RectShape s(Rectf(p.x - h, p.y - h, p.x + h, p.y + h));
    s.setRotation(getAngle());
    return s;
}

void PointUi::mouseMove(vec2 p)
{
    RectShape s = getShape();
    RectShape grown(s.getRect().inflated(vec2(hitMargin)));
    grown.setRotation(s.getAngle());
    hovered = grown.contains(p);
}

void PointUi::mouseDown(fw::MouseEvent& e)
{
    if (!e.isHandled() && e.isLeft() && hovered) {
        pressed = true;
        e.setHandled();
    }
}

void PointUi::mouseDrag(fw::MouseEvent& e)
{
    if (pressed && callback)
        callback(e);
}

void PointUi::draw() const
{
    ColorA fill(0, 0, 0, 1), outline(1, 1, 0.2f, 1);
    if (pressed) {
        fill = ColorA(1, 1, 0.666f, 1);
        outline = ColorA(1, 1, 1, 1);
    } else if (hovered) {
        fill = ColorA(1, 1, 0.2f, 1);
        outline = ColorA(1, 1, 0.666f, 1);
    }
    const RectShape s = getShape();
    Draw::quad(s, fill);
    Draw::shapeOutline(s, outline, 1.0f);
}

bool PointUi::takeChanged()
{
    const bool changed = hovered != lastHovered || pressed != lastPressed;
    lastHovered = hovered;
    lastPressed = pressed;
    return changed;
}

// Compared on unturned corners, so a top edge still counts as horizontal when the rectangle is
// turned by 30 degrees.
bool EdgeUi::isHorizontal() const
{
    return plainCorner(*first).y == plainCorner(*second).y;
}

RectShape EdgeUi::getBand() const
{
    const vec2 a = plainCorner(*first);
    const vec2 b = plainCorner(*second);
    Rectf r = Rectf(a.x, a.y, b.x, b.y).canonicalized();
    const float angle = first->getAngle();
    if (first->shape && angle != 0.0f) {
        // The band's centre turns with the shape about the shape's centre.
        RectShape turned(first->shape->getRect());
        turned.setRotation(angle);
        r.offsetCenterTo(turned.rotatePoint(r.getCenter()));
    }
    // The ends stay clear of the corner handles' own areas.
    const float pullBack = -(2.0f * first->size + first->hitMargin) / 2.0f;
    // With the default size 6 and margin 4 the pull-back is -(12 + 4) / 2 = -8, which shortens the
    // band along the edge while `width` thickens it across.
    if (isHorizontal())
        r.inflate(vec2(pullBack, width));
    else
        r.inflate(vec2(width, pullBack));
    RectShape band(r);
    band.setRotation(angle);
    return band;
}

void EdgeUi::mouseMove(vec2 p, bool enabled)
{
    hovered = enabled && getBand().contains(p);
    // The cursor is touched only when hover changes, so an edge the pointer is not over does not
    // reset it on every move.
    if (hovered == cursorShown)
        return;
    cursorShown = hovered;
    if (hovered) {
        setCursorType(isHorizontal() ? 1 : 0);
        cursorAngle = first->getAngle();
    } else {
        setCursorType(-1);
    }
}

void EdgeUi::mouseDown(fw::MouseEvent& e)
{
    if (!e.isHandled() && e.isLeft() && hovered) {
        pressed = true;
        e.setHandled();
    }
}

void EdgeUi::mouseDrag(fw::MouseEvent& e)
{
    if (pressed && callback)
        callback(e);
}

} // namespace ks
