/*
 * Carries a library thumbnail from the drag to a new element on the tracks. The library callback
 * stores the tile and enables the manager, each drag works out the target tracks again, and the
 * release creates the element and passes it to the placement. In between, two filters make the
 * track list report the drop time as the start and zero as the duration, since no element exists
 * yet.
 */
#include "timeline/edit/ElementFromLib.h"

#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "library/Thumbnail.h"
#include "model/TrackList.h"
#include "timeline/edit/ElementPlacement.h"
#include "ui/UiComponent.h"
#include "utils/Geometry.h"

#include <utility>

namespace ks {

ElementFromLib::ElementFromLib(std::shared_ptr<TrackList> trackList_, std::shared_ptr<ElementPlacement> placement_)
    : TrackEventManager(std::move(trackList_)), placement(std::move(placement_))
{
    // The queue is process-wide and outlives any timeline window: the listener reaches this
    // manager only while it lives.
    onLibraryThumbnailDragged.add([weak = std::weak_ptr<ElementFromLib*>(alive)](std::shared_ptr<Thumbnail> tile) {
        if (auto self = weak.lock()) {
            (*self)->draggedTile = std::move(tile);
            (*self)->setEnabled(true);
        }
    });
    trackList->addDurationFilter([weak = std::weak_ptr<ElementFromLib*>(alive)](int duration) {
        auto self = weak.lock();
        return self && (*self)->isEnabled() ? 0 : duration;
    });
    trackList->addStartTimeFilter([weak = std::weak_ptr<ElementFromLib*>(alive)](int start) {
        auto self = weak.lock();
        if (!self || !(*self)->isEnabled())
            return start;
        // A negative drop time is reported as 0.
        return (*self)->dropTime > 0 ? (*self)->dropTime : 0;
    });
}

ElementFromLib::~ElementFromLib() = default;

void ElementFromLib::mouseDrag(fw::MouseEvent& event)
{
    if (event.isHandled() || !isEnabled())
        return;
    updateDropTracks(event);
    dropTime = mouseTime;
    event.setHandled();
}

void ElementFromLib::updateDropTracks(fw::MouseEvent& event)
{
    // Cleared before the visibility test, so a mouse outside the visible area leaves no targets
    // and a release there adds nothing.
    dropTracks.clear();
    const vec2 p(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
    if (!UiComponent::contains(trackList->getVisibleRect(), p))
        return;
    for (const auto& group : trackList->getGroups()) {
        const auto& tracks = group->getTracks();
        if (tracks.empty())
            continue;
        Rectf groupRect = tracks.front()->getRect();
        for (const auto& track : tracks)
            groupRect = utils::unionRects(groupRect, track->getRect());
        // The group shrinks by the reach while each track band grows by it, so only inner borders
        // pick two tracks. With tracks at 0 to 40 and 40 to 80 and a reach of 5, y 42 picks both,
        // y 20 only the first and y 3 none.
        groupRect.y1 += borderReach;
        groupRect.y2 -= borderReach;
        for (const auto& track : tracks) {
            Rectf band = track->getRect();
            band.y1 -= borderReach;
            band.y2 += borderReach;
            if (UiComponent::contains(groupRect, p) && UiComponent::contains(band, p))
                dropTracks.push_back(track);
        }
    }
}

void ElementFromLib::mouseUp(fw::MouseEvent& event)
{
    if (!isEnabled())
        return;
    // The mode ends and the event is consumed whether or not the drop produced an element.
    drop();
    setEnabled(false);
    event.setHandled();
}

void ElementFromLib::drop()
{
    if (!dropTracks.empty() && draggedTile) {
        element = draggedTile->createElement(&trackList->imageBuffer);
        // The tile may yield no element, in which case nothing is placed.
        if (element) {
            // The element starts with zero length at the mouse time.
            element->setTimes(mouseTime, mouseTime);
            dropTime = mouseTime;
            // Set before the element is handed over; with several target tracks the first one
            // decides the segment.
            trackList->dropSegment = dropTracks.front()->getDeviceSegment();
            placement->addElement(element, dropTracks, true);
        }
    }
    // Runs on every path, so neither the targets nor the tile carry over into the next drag.
    dropTracks.clear();
    draggedTile.reset();
}

Rectf ElementFromLib::getDropOutline() const
{
    const Rectf clip = trackList->getVisibleRect();
    Rectf outline;
    bool first = true;
    for (const auto& track : dropTracks) {
        // Each track is clipped before the union, which keeps the outline inside the visible area.
        // The first part is taken as it is, so the initial rectangle never enters the union.
        const Rectf part = utils::intersectRects(track->getRect(), clip);
        outline = first ? part : utils::unionRects(outline, part);
        first = false;
    }
    return outline;
}

void ElementFromLib::drawOverlay()
{
    if (!isEnabled() || dropTracks.empty())
        return;
    Draw::rectOutline(getDropOutline(), ColorA(1.0f, 1.0f, 1.0f, 0.3f), 1.0f);
}

} // namespace ks
