/*
 * Turns pointer input into edits of the active rectangle: resizing by corners and sides, rotating,
 * moving, and panning and zooming the view. hover decides what the pointer is over, and mouseDown
 * acts on those flags without testing again, so hover has to have run for the current position. A
 * press opens an edit that mouseUp closes, and drags in between set `changed` for takeChanged to
 * collect.
 */
#include "preview/PointEdgeUi.h"

#include "core/CursorState.h"
#include "utils/MouseEvent.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace ks {
namespace {

vec2 eventPos(const fw::MouseEvent& e)
{
    return utils::getEventPos(e);
}

float pointerAngle(vec2 p, vec2 c)
{
    // The x difference first: 0 points down the screen.
    return std::atan2(p.x - c.x, p.y - c.y);
}

} // namespace

// The steps must stay in ascending order, because stepZoom searches them by bisection.
PointEdgeUi::PointEdgeUi()
    : zoomSteps{0.0625f,   0.083333f, 0.125f, 0.166667f, 0.25f, 0.333333f, 0.5f,  0.666667f, 1.0f,
                1.5f,      2.0f,      3.0f,   4.0f,      6.0f,  8.0f,      12.0f, 16.0f}
{
}

// The callbacks hold `this` and the corners the address of activeShape, so the object must stay
// where it is once they are set. Opposite sides share a callback because computeSize measures from
// the centre.
void PointEdgeUi::setActiveRectCllbcks()
{
    PointUi* corners[4] = {&point0, &point1, &point2, &point3};
    for (unsigned i = 0; i < 4; ++i) {
        corners[i]->attach(&activeShape, i);
        corners[i]->callback = [this](fw::MouseEvent& e) { transformation(Transform::Corner, e); };
    }
    edgeLeft.callback = edgeRight.callback = [this](fw::MouseEvent& e) { transformation(Transform::Width, e); };
    edgeTop.callback = edgeBottom.callback = [this](fw::MouseEvent& e) { transformation(Transform::Height, e); };
}

void PointEdgeUi::mouseMove(fw::MouseEvent& e)
{
    hover(eventPos(e));
}

// Handles come first, then the inside, then the rotation zone outside the corners, so only one of
// them can claim a press.
void PointEdgeUi::hover(vec2 p)
{
    bool handleHovered = false;
    for (PointUi* point : points) {
        point->mouseMove(p);
        handleHovered = handleHovered || point->hovered;
    }
    if (!edges.empty()) {
        const vec2 size = activeShape.getSize();
        // Too small a rectangle leaves its sides to the corner handles.
        const bool edgesEnabled = isActive() && std::min(std::abs(size.x), std::abs(size.y)) > 3.0f * ringWidth;
        for (EdgeUi* edge : edges) {
            edge->mouseMove(p, edgesEnabled);
            handleHovered = handleHovered || edge->hovered;
        }
    }
    insideHover = !handleHovered && isActive() && boundsRect && boundsRect->contains(p) && activeShape.contains(p);

    if (rotationEnabled) {
        rotationHover = false;
        if (handleHovered || insideHover) {
            // The cursor is put back only if it was set here.
            if (rotationCursorShown) {
                rotationCursorShown = false;
                setCursorType(-1);
            }
        } else {
            bool shownNow = false;
            RectShape ring(activeShape.getRect().inflated(vec2(ringWidth)));
            ring.setRotation(activeShape.getAngle());
            // Rotation starts outside the rectangle and its margin, within 20 units of a corner
            // (400 is the square). cornerAngle grows by a quarter turn per corner passed, so the
            // third one gives half a turn, which orients the cursor.
            if (!ring.contains(p)) {
                cornerAngle = 0.0f;
                for (PointUi* point : points) {
                    const vec2 d = p - point->getPoint();
                    if (d.x * d.x + d.y * d.y < 400.0f) {
                        rotationHover = true;
                        if (!rotationCursorShown) {
                            rotationCursorShown = true;
                            setCursorType(12);
                            cursorAngle = cornerAngle + activeShape.getAngle();
                        }
                        shownNow = true;
                        break;
                    }
                    cornerAngle += glm::half_pi<float>();
                }
            }
            if (!shownNow && rotationHover != rotationCursorShown) {
                rotationCursorShown = rotationHover;
                if (rotationHover) {
                    setCursorType(12);
                    cursorAngle = cornerAngle + activeShape.getAngle();
                } else {
                    setCursorType(-1);
                }
            }
        }
    }

    if (insideHover) {
        setCursorType(2);
        insideCursorShown = true;
    } else if (insideCursorShown) {
        insideCursorShown = false;
        // If something else has changed the cursor meanwhile, it is left alone.
        if (cursorType == 2)
            setCursorType(-1);
    }
}

void PointEdgeUi::mouseDown(fw::MouseEvent& e)
{
    const vec2 p = eventPos(e);
    // Panning comes before the isActive test, so the view can be moved with nothing selected.
    if (acceptsEvent(e) && e.isMiddle()) {
        setCursorType(11);
        e.setHandled();
        panning = true;
        downPosition = p;
        panStart = panOffset;
        return;
    }
    if (!isActive())
        return;
    // Opened before any handle reacts; endEdit in mouseUp is its counterpart.
    beginEdit();
    if (e.isLeft()) {
        for (PointUi* point : points)
            if (point->hovered && !e.isHandled()) {
                point->mouseDown(e);
                break;
            }
        for (EdgeUi* edge : edges)
            if (edge->hovered && !e.isHandled()) {
                edge->mouseDown(e);
                break;
            }
    }
    if (!e.isHandled() && e.isLeft()) {
        if (rotationHover) {
            beginRotation();
            downAngle = pointerAngle(p, activeShape.getCenter());
            e.setHandled();
        } else if (insideHover) {
            beginMove(e);
        }
    }
}

void PointEdgeUi::mouseDrag(fw::MouseEvent& e)
{
    const vec2 p = eventPos(e);
    if (acceptsEvent(e) && panning) {
        // Measured from the press, not from the last event, so skipped events cause no drift.
        panOffset = panStart + (p - downPosition);
        changed = true;
        return;
    }
    if (!isActive())
        return;
    if (moving) {
        move(e);
        changed = true;
    } else if (isRotating()) {
        // Takes the short way round where the angle wraps: 3.0 at the press and -3.0 now differ by
        // 6.0, which becomes about -0.28 rather than nearly a full turn.
        float d = downAngle - pointerAngle(p, activeShape.getCenter());
        if (d > glm::pi<float>())
            d -= glm::two_pi<float>();
        else if (d < -glm::pi<float>())
            d += glm::two_pi<float>();
        float angle = getRotation() + d;
        if (e.isShiftDown()) {
            // Shift snaps to steps of 15 degrees: 20 degrees is 1.33 steps, rounded to 1, so 15.
            const float step = glm::pi<float>() / 12.0f;
            angle = std::round(angle / step) * step;
        }
        rotate(angle);
        cursorAngle = angle + cornerAngle;
        changed = true;
    } else {
        for (PointUi* point : points)
            point->mouseDrag(e);
        for (EdgeUi* edge : edges)
            edge->mouseDrag(e);
    }
}

void PointEdgeUi::mouseUp(fw::MouseEvent&)
{
    if (panning) {
        // Another cursor set during the pan is kept.
        if (cursorType == 11)
            setCursorType(-1);
        panning = false;
    }
    if (!isActive())
        return;
    endRotation();
    moving = false;
    for (PointUi* point : points)
        point->mouseUp();
    for (EdgeUi* edge : edges)
        edge->mouseUp();
    endEdit();
}

// The point's call stands left of || on purpose: the other way round, a flag already set would
// skip it and leave that point's change for the next call.
bool PointEdgeUi::takeChanged()
{
    if (isActive())
        for (PointUi* point : points)
            changed = point->takeChanged() || changed;
    const bool was = changed;
    changed = false;
    return was;
}

// Works between steps too: from 1.2 it goes in to 1.5 and out to 1.0, and from 1.0 to 1.5 or
// 0.666667. Past either end of the list the zoom stays.
void PointEdgeUi::stepZoom(bool in)
{
    if (in) {
        const auto next = std::upper_bound(zoomSteps.begin(), zoomSteps.end(), zoom);
        if (next != zoomSteps.end())
            setZoom(std::min(maxZoom, *next));
    } else {
        const auto next = std::lower_bound(zoomSteps.begin(), zoomSteps.end(), zoom);
        if (next != zoomSteps.begin())
            setZoom(std::max(minZoom, *(next - 1)));
    }
}

void PointEdgeUi::mouseWheel(fw::MouseEvent& e)
{
    if (!contentRect || !contentRect->contains(eventPos(e)))
        return;
    // Only the sign of the wheel movement counts, so a fast spin still moves one step per event.
    stepZoom(e.getWheelIncrement() > 0.0f);
}

void PointEdgeUi::zoomIn()
{
    stepZoom(true);
}

void PointEdgeUi::zoomOut()
{
    stepZoom(false);
}

// Sets the value as given; the limits are applied in stepZoom. The view rectangle is scaled about
// the centre of the content, and without a content rectangle only the value and its label change.
void PointEdgeUi::setZoom(float z)
{
    zoom = z;
    std::ostringstream label;
    label << std::fixed << std::setprecision(0) << z * 100.0f << "%";
    zoomLabel = label.str();
    if (contentRect) {
        viewRect = Rectf(0, 0, contentRect->getWidth() * z, contentRect->getHeight() * z);
        viewRect.offsetCenterTo(contentRect->getCenter());
    }
    changed = true;
}

void PointEdgeUi::resetZoom()
{
    panOffset = vec2(0.0f);
    setZoom(1.0f);
    updateActiveRect();
}

// Applies the same zoom again, which recomputes the view rectangle from the present content
// rectangle.
void PointEdgeUi::refreshZoom()
{
    setZoom(zoom);
    updateActiveRect();
}

// The rectangle grows evenly about its centre, so the size is twice the pointer's distance in the
// rectangle's own axes. An offset of (50, 20) gives 100 x 40. With a kept ratio of 2, a corner
// drag yields 80 x 40, the smaller fit, and a width drag 100 x 50. The kind of drag matters only
// when the ratio is kept.
vec2 PointEdgeUi::computeSize(Transform t, vec2 p, bool keepAspect) const
{
    const vec2 q = activeShape.unrotatePoint(p);
    const vec2 c = activeShape.getCenter();
    vec2 s = glm::max(2.0f * glm::abs(q - c), vec2(1.0f));
    const vec2 current = activeShape.getSize();
    if (keepAspect && current.x > 0.0f && current.y > 0.0f) {
        const float a = current.x / current.y;
        if (t == Transform::Height)
            s = vec2(a * s.y, s.y);
        else if (t == Transform::Width)
            s = vec2(s.x, s.x / a);
        else if (s.x / s.y > a)
            s = vec2(a * s.y, s.y);
        else
            s = vec2(s.x, s.x / a);
    }
    // Keeping the ratio can push a side under 1 again: a width of 5 at ratio 10 gives a height of
    // 0.5.
    return glm::max(s, vec2(1.0f));
}

} // namespace ks
