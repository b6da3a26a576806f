/*
 * Watches the mouse for the top corners of elements and turns a press there into a new element for
 * the placement. findCorner stores the hit as one set: the element, its track, the side, the edge
 * time and the two colours meeting there. mouseDown and createElement read that set, so a press
 * works only after a mouse move has enabled the manager. The key handlers keep the corner and only
 * choose the cursor again for Shift.
 */
#include "timeline/edit/ElementModifCorners.h"

#include "core/CursorState.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqSolidElement.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "timeline/edit/ElementPlacement.h"
#include "ui/UiComponent.h"
#include "utils/Geometry.h"

#include <utility>

namespace ks {

namespace {

constexpr int flashFirstTime = 50;
constexpr int flashSecondTime = 100;

} // namespace

ElementModifCorners::ElementModifCorners(std::shared_ptr<TrackList> trackList_,
                                         std::shared_ptr<ElementPlacement> placement_)
    : TrackEventManager(std::move(trackList_)), placement(std::move(placement_))
{
}

// Has to match createElement type by type, since the cursor announces what a press makes: where
// this gives -1, that function returns null.
int ElementModifCorners::cursorFor(ElementType type, bool shift)
{
    switch (type) {
    case ElementType::Img:
        return cursorCrossfade;
    case ElementType::RqSolid:
        return shift ? cursorFlash : cursorGradient;
    case ElementType::RqGradient:
    case ElementType::RqFlash:
        return shift ? -1 : cursorSolid;
    case ElementType::RqDots:
    case ElementType::RqPulse:
        return shift ? cursorFlash : cursorSolid;
    default:
        return -1;
    }
}

void ElementModifCorners::setEnabled(bool value)
{
    // The cursor is cleared only on the change from on to off. Mouse moves away from corners
    // disable again and again, and must not wipe a cursor set elsewhere.
    if (!value && enabled)
        cursorType = -1;
    enabled = value;
}

int ElementModifCorners::hitCorner(const AbstractElementRef& element, const TrackRef& track, vec2 p, bool shift) const
{
    const ElementType type = element->type;
    const int kind = static_cast<int>(type);
    // The range check depends on the numeric order of ElementType, so reordering that enum changes
    // which elements have corners.
    if (kind < 1 || kind > 7 || type == ElementType::RqRainbow)
        return -1;
    if (shift && (type == ElementType::Img || type == ElementType::RqGradient || type == ElementType::RqFlash))
        return -1;
    // At the minimum of 20 pixels, two corners of 7 leave at least 6 in the middle for other
    // grabs.
    if (element->getDuration() < utils::pixelsToTime(minElementPixels))
        return -1;
    const Rectf r = element->getTrackRect(track->getRect(), track->getOffsetX());
    if (UiComponent::contains(Rectf(r.x1, r.y1, r.x1 + cornerSize, r.y1 + cornerSize), p))
        return 0;
    if (UiComponent::contains(Rectf(r.x2 - cornerSize, r.y1, r.x2, r.y1 + cornerSize), p))
        return 1;
    return -1;
}

bool ElementModifCorners::findCorner(vec2 p, bool shift)
{
    const Rectf visible = trackList->getVisibleRect();
    for (const auto& group : trackList->getGroups()) {
        for (const auto& track : group->getTracks()) {
            // The track is cut to the visible area first, so a part scrolled out of view cannot be
            // hit.
            if (!UiComponent::contains(utils::intersectRects(track->getRect(), visible), p))
                continue;
            // Where a group's handle lies over its tracks, the handle wins.
            if (group->getTrackHandle() && UiComponent::contains(group->getTrackHandle()->rect, p))
                continue;
            for (const auto& element : track->getElements()) {
                const int hit = hitCorner(element, track, p, shift);
                if (hit < 0)
                    continue;
                // The fields are written only on a hit, and the first hit ends the search. After a
                // miss they keep their old values, which is why users check the enabled flag.
                side = hit;
                // The colour on the far side of the edge comes from whatever touches it there.
                if (hit == 0) {
                    // For the start corner of an element at 1000-2000, afterColor is its own start
                    // colour and beforeColor the end colour of a neighbour ending at 1000. Black
                    // stays when nothing touches the edge.
                    edgeTime = element->startTime;
                    afterColor = element->getColorStart();
                    beforeColor = Color(0.0f, 0.0f, 0.0f);
                    for (const auto& other : track->getElements())
                        if (other->endTime == edgeTime)
                            beforeColor = other->getColorEnd();
                } else {
                    edgeTime = element->endTime;
                    beforeColor = element->getColorEnd();
                    afterColor = Color(0.0f, 0.0f, 0.0f);
                    for (const auto& other : track->getElements())
                        if (other->startTime == edgeTime)
                            afterColor = other->getColorStart();
                }
                hoveredElement = element;
                hoveredTrack = track;
                cursorType = cursorFor(element->type, shift);
                return true;
            }
        }
    }
    return false;
}

AbstractElementRef ElementModifCorners::createElement(bool shift) const
{
    // The element's own colour at the hovered edge.
    const Color edgeColor = side == 1 ? beforeColor : afterColor;
    const Color black(0.0f, 0.0f, 0.0f);
    switch (hoveredElement->type) {
    case ElementType::Img:
        return std::make_shared<CrossfadeElement>();
    case ElementType::RqSolid:
        if (shift)
            return std::make_shared<RqFlashElement>(edgeColor, black, flashFirstTime, flashSecondTime);
        // Runs from the colour before the edge to the one after it, so it joins both sides.
        return std::make_shared<RqGradientElement>(beforeColor, afterColor);
    case ElementType::RqGradient:
    case ElementType::RqFlash:
        if (shift)
            return nullptr;
        return std::make_shared<RqSolidElement>(edgeColor);
    case ElementType::RqDots:
    case ElementType::RqPulse:
        if (shift)
            return std::make_shared<RqFlashElement>(edgeColor, black, flashFirstTime, flashSecondTime);
        return std::make_shared<RqSolidElement>(edgeColor);
    default:
        return nullptr;
    }
}

void ElementModifCorners::mouseMove(fw::MouseEvent& event)
{
    // Something else already took this move, so a corner hovered earlier must not stay active.
    if (event.isHandled()) {
        setEnabled(false);
        return;
    }
    const vec2 p(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
    if (findCorner(p, event.isShiftDown())) {
        setEnabled(true);
        event.setHandled();
    } else {
        setEnabled(false);
    }
}

void ElementModifCorners::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeft() || !isEnabled() || !hoveredElement)
        return;
    if (auto element = createElement(event.isShiftDown())) {
        // The element starts with no length, both ends on the edge.
        element->setTimes(edgeTime, edgeTime);
        placement->addElement(element, {hoveredTrack}, false);
    }
    // Handled either way, so no selection or move starts on the corner.
    event.setHandled();
}

void ElementModifCorners::mouseUp(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // One release ends the corner state; a later mouse move has to find a corner again.
    setEnabled(false);
    event.setHandled();
}

void ElementModifCorners::keyDown(fw::KeyEvent& event)
{
    TrackEventManager::keyDown(event);
    if (!isEnabled() || !hoveredElement)
        return;
    // Shift can change without a mouse move, so the cursor is chosen again for the same corner. It
    // can become -1 while the manager stays enabled.
    cursorType = cursorFor(hoveredElement->type, event.isShiftDown());
    event.setHandled();
}

void ElementModifCorners::keyUp(fw::KeyEvent& event)
{
    if (!isEnabled() || !hoveredElement)
        return;
    cursorType = cursorFor(hoveredElement->type, event.isShiftDown());
    event.setHandled();
}

bool ElementModifCorners::cancelOperation()
{
    // Cancels only when a corner is active and the placement is running; false tells the caller
    // nothing was cancelled here.
    if (!isEnabled() || !placement->isEnabled())
        return false;
    setEnabled(false);
    placement->cancelOperation();
    return true;
}

} // namespace ks
