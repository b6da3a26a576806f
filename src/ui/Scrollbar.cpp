/*
 * Turns mouse input on one axis into an offset stored in an array owned by the caller. The
 * position exists twice, as that offset in page units and as handlePos in track units: updateRects
 * and syncHandle derive the handle from the offset, while dragging and track clicks go the other
 * way. Buttons and wheel only set a target through scrollTo, and update glides there step by step.
 * attach must come before anything that reads the rectangles, and updateRects must run again
 * whenever the content or view rectangle changes.
 */
#include "ui/Scrollbar.h"

#include "core/CursorState.h"
#include "draw/Draw.h"
#include "ui/UiComponent.h"

#include <algorithm>
#include <cmath>

namespace ks {

namespace {

bool inside(const Rectf& r, vec2 p)
{
    return UiComponent::contains(r, p);
}

ColorA opaque(const Color& c)
{
    return ColorA(c.r, c.g, c.b, 1.0f);
}

} // namespace

void Scrollbar::setFormat(const Format& format)
{
    normalColor = format.normalColor;
    trackColor = format.trackColor;
    hoverColor = format.hoverColor;
    pressedColor = format.pressedColor;
    thickness = format.thickness;
    // All parts return to the normal colour, so a hover or pressed look is lost until the next
    // mouse event.
    startButtonColor = endButtonColor = handleColor = normalColor;
}

void Scrollbar::attach(const Rectf* content, const Rectf* view, float* offsets_)
{
    // Only the pointers are kept. The array holds x then y, and the bar touches just the entry of
    // its axis.
    contentRect = content;
    viewRect = view;
    offsets = offsets_;
    updateRects();
}

float Scrollbar::getViewLength() const
{
    return axis == 1 ? viewRect->getHeight() : viewRect->getWidth();
}

float Scrollbar::getContentLength() const
{
    return axis == 1 ? contentRect->getHeight() : contentRect->getWidth();
}

float Scrollbar::getMaxOffset() const
{
    // Negative when the content is shorter than the view: 80 in 100 gives -20. clampOffset applies
    // its lower limit last, so the offset still becomes 0.
    return getContentLength() - getViewLength();
}

float Scrollbar::getOffset() const
{
    return offsets[axis == 1 ? 1 : 0];
}

void Scrollbar::setAxisOffset(float value)
{
    offsets[axis == 1 ? 1 : 0] = value;
}

float Scrollbar::clampOffset(float value) const
{
    // A page shorter than the view has nowhere to scroll.
    return std::max(std::min(value, getMaxOffset()), 0.0f);
}

bool Scrollbar::takesWheel(bool shift, bool alt, bool cmd) const
{
    // Shift chooses between the two wheel flags, so one bar can take the plain wheel and another
    // the shifted one. Alt or Cmd rules out both.
    return ((wheelPlain && !shift) || (wheelShift && shift)) && !alt && !cmd;
}

void Scrollbar::updateRects()
{
    if (!needed && !alwaysShown)
        return;
    const float t = thickness;
    const Rectf& v = *viewRect;
    startButtonRect = endButtonRect = Rectf(0.0f, 0.0f, t, t);
    if (axis == 1) {
        // The length between the two buttons, whereas trackRect also covers the buttons: a view
        // 100 high with thickness 10 has a track length of 80. The bar lies just outside the view,
        // starting at its right edge.
        trackLength = v.getHeight() - 2.0f * t;
        trackRect = Rectf(v.x2, v.y1, v.x2 + t, v.y2);
        startButtonRect.offset(trackRect.getUpperLeft());
        endButtonRect.offset(vec2(trackRect.x1, trackRect.y2 - t));
        // Two buttons and a handle need three thicknesses. Clearing needed also turns input off;
        // the rectangles are already set, so a bar that is always shown can still be painted.
        if (v.getWidth() < 1.0f || v.getHeight() < 3.0f * t) {
            needed = false;
            return;
        }
    } else {
        trackLength = v.getWidth() - 2.0f * t;
        trackRect = Rectf(v.x1, v.y2, v.x2, v.y2 + t);
        startButtonRect.offset(trackRect.getUpperLeft());
        endButtonRect.offset(vec2(trackRect.x2 - t, trackRect.y1));
        if (v.getHeight() < 1.0f || v.getWidth() < 3.0f * t) {
            needed = false;
            return;
        }
    }
    if (!needed)
        return;
    // The handle takes the visible share of the content: a view of 100 on content of 400 with a
    // track of 80 gives 20.
    handleLength = getViewLength() * trackLength / getContentLength();
    // On a very short track the handle shrinks with it instead of filling it: with thickness 10, a
    // track of 10 gives 6. At a track of 20 the formula reaches 10, the normal minimum, so there
    // is no jump between the cases.
    if (trackLength < 2.0f * t)
        handleLength = (t - 2.0f) * trackLength / (2.0f * t) + 2.0f;
    else if (handleLength < t)
        handleLength = t;
    handleRange = trackLength - handleLength;
    const float max = getMaxOffset();
    handlePos = max > 0.0f ? getOffset() * handleRange / max : 0.0f;
    // The page may have shrunk under the old offset. With a maximum of 300 and a range of 60, an
    // offset of 350 would put the handle at 70; it stops at 60 and the shared offset is written
    // back as 300.
    if (handlePos > handleRange) {
        handlePos = handleRange;
        setAxisOffset(max);
    } else if (handlePos < 0.0f) {
        handlePos = 0.0f;
        setAxisOffset(0.0f);
    }
    placeHandle();
}

void Scrollbar::placeHandle()
{
    if (axis == 1)
        handleRect = Rectf(0.0f, 0.0f, thickness, handleLength)
                         .getOffset(vec2(startButtonRect.x1, startButtonRect.y2 + handlePos));
    else
        handleRect = Rectf(0.0f, 0.0f, handleLength, thickness)
                         .getOffset(vec2(startButtonRect.x2 + handlePos, startButtonRect.y1));
}

void Scrollbar::syncHandle()
{
    const float max = getMaxOffset();
    handlePos = max > 0.0f ? getOffset() * handleRange / max : 0.0f;
    placeHandle();
}

void Scrollbar::setOffset(float value)
{
    setAxisOffset(clampOffset(value));
    // Ends a glide in progress, so update does not move the offset away from the value just set.
    scrolling = false;
    syncHandle();
}

void Scrollbar::scrollTo(float value)
{
    // Moves nothing yet; a new call simply replaces the target of a running glide.
    scrolling = true;
    target = clampOffset(value);
}

void Scrollbar::scrollBackward(float distance)
{
    scrollTo(getOffset() - distance);
}

void Scrollbar::scrollForward(float distance)
{
    scrollTo(getOffset() + distance);
}

void Scrollbar::update()
{
    if (!needed || !scrolling)
        return;
    // Checked on every step because the content can change size after the target was chosen.
    const float max = getMaxOffset();
    if (target > max) {
        target = max;
        if (getOffset() > max)
            setAxisOffset(max);
    }
    if (target < 0.0f) {
        target = 0.0f;
        if (getOffset() < 0.0f)
            setAxisOffset(0.0f);
    }
    // Each update covers 40% of what is left: 100 away becomes 60, then 36. Once the distance was
    // below 1 the offset takes the target exactly, so the glide ends.
    const float d = target - getOffset();
    setAxisOffset(getOffset() + 0.4f * d);
    if (std::abs(d) < 1.0f) {
        setAxisOffset(target);
        scrolling = false;
        // A held button keeps scrolling one step after another.
        if (startPressed)
            scrollTo(getOffset() - step);
        if (endPressed)
            scrollTo(getOffset() + step);
    }
    syncHandle();
}

void Scrollbar::draw()
{
    if (!needed && !alwaysShown)
        return;
    Draw::rect(trackRect, opaque(trackColor));
    Draw::rect(Rectf(startButtonRect.x1 + 2.0f, startButtonRect.y1 + 2.0f, startButtonRect.x2 - 2.0f,
                     startButtonRect.y2 - 2.0f),
               opaque(startButtonColor));
    Draw::rect(Rectf(endButtonRect.x1 + 2.0f, endButtonRect.y1 + 2.0f, endButtonRect.x2 - 2.0f, endButtonRect.y2 - 2.0f),
               opaque(endButtonColor));
    // A bar that is always shown has no handle while the page fits.
    if (needed) {
        Rectf h = handleRect;
        // Narrowed only across the bar, so the painted length still matches the handle used for
        // hits.
        if (axis == 1) {
            h.x1 += 2.0f;
            h.x2 -= 2.0f;
        } else {
            h.y1 += 2.0f;
            h.y2 -= 2.0f;
        }
        Draw::rect(h, opaque(handleColor));
    }
}

void Scrollbar::hoverColors(vec2 p)
{
    startButtonColor = inside(startButtonRect, p) ? hoverColor : normalColor;
    endButtonColor = inside(endButtonRect, p) ? hoverColor : normalColor;
    handleColor = inside(handleRect, p) ? hoverColor : normalColor;
}

void Scrollbar::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !needed)
        return;
    hoverColors(vec2(event.getPos()));
}

void Scrollbar::mouseDown(fw::MouseEvent& event)
{
    const vec2 p(event.getPos());
    // trackRect includes both buttons and the handle, so this one test covers every part below.
    if (event.isHandled() || !needed || !inside(trackRect, p) || isResizeCursorActive())
        return;
    if (inside(startButtonRect, p)) {
        startButtonColor = pressedColor;
        scrollTo(getOffset() - step);
        // While this is set, update starts another step each time a glide ends, until mouseUp
        // clears it.
        startPressed = true;
    } else if (inside(endButtonRect, p)) {
        endButtonColor = pressedColor;
        scrollTo(getOffset() + step);
        endPressed = true;
    } else if (inside(handleRect, p)) {
        handleColor = pressedColor;
        lastMouse = event.getPos();
        dragging = true;
    } else {
        // A press on the bare track centres the handle on the pointer at once, without a glide.
        // With the track starting at 10 and a handle of 20, a press at 50 gives position 30; in a
        // range of 60 with a maximum offset of 300 that is offset 150.
        const float s = axis == 1 ? startButtonRect.y2 : startButtonRect.x2;
        const float pos = std::min(std::max(along(p) - s - handleLength * 0.5f, 0.0f), handleRange);
        if (pos != handlePos) {
            handlePos = pos;
            placeHandle();
            setAxisOffset(handleRange > 0.0f ? handlePos * getMaxOffset() / handleRange : 0.0f);
        }
    }
}

void Scrollbar::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !needed || !dragging || isResizeCursorActive())
        return;
    const vec2 p(event.getPos());
    // Movement is taken from the previous event, so the handle keeps its place under the pointer
    // wherever it was grabbed. With a range of 60 and a maximum offset of 300, one unit of mouse
    // travel scrolls the page by 5.
    const float delta = along(p) - along(vec2(lastMouse));
    const float pos = std::min(std::max(handlePos + delta, 0.0f), handleRange);
    if (pos != handlePos) {
        handlePos = pos;
        placeHandle();
        setAxisOffset(handleRange > 0.0f ? handlePos * getMaxOffset() / handleRange : 0.0f);
    }
    lastMouse = event.getPos();
}

void Scrollbar::mouseUp(fw::MouseEvent& event)
{
    // Cleared even if the event is handled or the bar is no longer needed, so no drag or button
    // repeat survives the release.
    dragging = false;
    if (needed)
        hoverColors(vec2(event.getPos()));
    startPressed = endPressed = false;
}

void Scrollbar::mouseWheel(fw::MouseEvent& event)
{
    if (event.isHandled() || !needed)
        return;
    const vec2 p(event.getPos());
    // Counted from the current offset, not from a pending target; a positive increment leads
    // towards the start. Over the bar itself the modifier keys are ignored, over the view
    // takesWheel decides.
    const float wheelTarget = getOffset() - wheelFactor * event.getWheelIncrement();
    if (inside(trackRect, p)) {
        scrollTo(wheelTarget);
        return;
    }
    // On Linux the Ctrl key reports the Cmd mask; either plays Cmd's role.
    if (inside(*viewRect, p) &&
        takesWheel(event.isShiftDown(), event.isAltDown(), event.isMetaDown() || event.isControlDown()))
        scrollTo(wheelTarget);
}

} // namespace ks
