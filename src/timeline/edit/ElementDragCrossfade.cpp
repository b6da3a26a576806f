/*
 * Finds the element edge under the mouse and turns it into a new crossfade. mouseMove records the
 * edge through findHoveredEdge even without Shift, so keyDown can switch the mode on while the
 * mouse rests, and mouseDown builds the crossfade from the recorded time and track. The pressed
 * flag covers the time until release and keeps drags and a released Shift from ending the mode.
 * The mouse cursor is shared state that setEnabled borrows and gives back.
 */
#include "timeline/edit/ElementDragCrossfade.h"

#include "core/CursorState.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "timeline/edit/ElementPlacement.h"
#include "ui/UiComponent.h"
#include "utils/Geometry.h"
#include "utils/MouseEvent.h"

namespace ks {

namespace {

constexpr int keyShiftRight = 303;
constexpr int keyShiftLeft = 304;

} // namespace

ElementDragCrossfade::ElementDragCrossfade(const std::shared_ptr<TrackList>& trackList_,
                                           const std::shared_ptr<ElementPlacement>& placement_)
    : TrackEventManager(trackList_), placement(placement_)
{
}

void ElementDragCrossfade::setEnabled(bool value)
{
    // Acts only on a real change. mouseMove enables the mode repeatedly, and saving again would
    // store the drag cursor itself as the one to restore.
    if (value && !enabled) {
        savedCursor = cursorType;
        cursorType = cursorDragCrossfade;
    } else if (!value && enabled) {
        cursorType = savedCursor;
    }
    enabled = value;
}

int ElementDragCrossfade::getEdgeTime(const AbstractElementRef& element, const TrackRef& track, vec2 p) const
{
    const Rectf r = element->getTrackRect(track->getRect(), track->getOffsetX());
    // Each band reaches 7 pixels to both sides of its edge. For an element from x 100 to 120 they
    // are 93 to 107 and 113 to 127, so at the minimum width of 20 pixels they still do not
    // overlap.
    const Rectf left(r.x1 - edgeReach, r.y1, r.x1 + edgeReach, r.y2);
    const Rectf right(r.x2 - edgeReach, r.y1, r.x2 + edgeReach, r.y2);
    if (UiComponent::contains(left, p))
        return element->startTime;
    if (UiComponent::contains(right, p))
        return element->endTime;
    return -1;
}

bool ElementDragCrossfade::findHoveredEdge(fw::MouseEvent& event)
{
    const vec2 p(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
    const Rectf clip = trackList->getVisibleRect();
    // The limit is in pixels, so an element too short to offer its edges can become usable after
    // zooming in.
    const int minDuration = utils::pixelsToTime(minElementPixels);
    for (const auto& group : trackList->getGroups()) {
        // Older script props take no crossfades; the groups after one still do.
        if (group->getDeviceConfig().isRq1())
            continue;
        for (const auto& track : group->getTracks()) {
            // Clipped to the visible area, so a part of a track that is scrolled out of sight
            // cannot be hit.
            if (!UiComponent::contains(utils::intersectRects(track->getRect(), clip), p))
                continue;
            // The group's handle takes precedence over edges that lie beneath it.
            if (group->getTrackHandle() && UiComponent::contains(group->getTrackHandle()->rect, p))
                continue;
            for (const auto& element : track->getElements()) {
                if (minDuration > element->getDuration()) {
                    hoverTime = -1;
                    continue;
                }
                hoverTime = getEdgeTime(element, track, p);
                if (hoverTime < 0)
                    continue;
                // The first match ends the search, so where two elements meet the one earlier in
                // the list supplies the edge. It is stored before Shift is looked at: a false
                // result can still leave a hovered edge behind.
                hoverTrack = track;
                return event.isShiftDown();
            }
        }
    }
    // hoverTrack keeps its old value here; only hoverTime tells whether an edge is valid.
    hoverTime = -1;
    return false;
}

void ElementDragCrossfade::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled()) {
        setEnabled(false);
        return;
    }
    if (findHoveredEdge(event)) {
        setEnabled(true);
        event.setHandled();
    } else {
        setEnabled(false);
    }
}

void ElementDragCrossfade::mouseDrag(fw::MouseEvent&)
{
    // A drag that did not start with a press here ends the mode. Forgetting the edge keeps Shift
    // from switching it back on until an edge is found again.
    if (!pressed && isEnabled()) {
        hoverTime = -1;
        setEnabled(false);
    }
}

void ElementDragCrossfade::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft())
        return;
    if (!isEnabled()) {
        // After a plain press the edge is forgotten, so pressing Shift later in the same drag does
        // not start a crossfade.
        hoverTime = -1;
        return;
    }
    auto crossfade = std::make_shared<CrossfadeElement>();
    crossfade->setTimes(hoverTime, hoverTime);
    pressed = true;
    placement->addElement(crossfade, {hoverTrack}, false);
    event.setHandled();
}

void ElementDragCrossfade::mouseUp(fw::MouseEvent& event)
{
    // Cleared on every release, even when the mode is already off.
    pressed = false;
    if (isEnabled()) {
        setEnabled(false);
        event.setHandled();
    }
}

void ElementDragCrossfade::keyDown(fw::KeyEvent& event)
{
    // The base class goes first and may handle the key, which the next check respects.
    TrackEventManager::keyDown(event);
    if (pressed || event.isHandled() || isEnabled())
        return;
    if (event.isShiftDown() && hasHoveredEdge())
        setEnabled(true);
}

void ElementDragCrossfade::keyUp(fw::KeyEvent& event)
{
    // Letting go of Shift during a press does not interrupt the crossfade being pulled.
    if (event.isHandled() || pressed || !isEnabled())
        return;
    if (event.getCode() == keyShiftRight || event.getCode() == keyShiftLeft)
        setEnabled(false);
}

bool ElementDragCrossfade::cancelOperation()
{
    // There is something to cancel only while the placement is active too; otherwise false tells
    // the caller that nothing was done.
    if (!isEnabled() || !placement->isEnabled())
        return false;
    setEnabled(false);
    placement->cancelOperation();
    return true;
}

} // namespace ks
