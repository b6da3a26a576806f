#include "timeline/edit/ElementMultiselect.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "model/TrackList.h"
#include "timeline/edit/SelectionOrigin.h"
#include "ui/UiComponent.h"
#include "utils/MouseEvent.h"

#include <utility>

namespace ks {

ElementMultiselect::ElementMultiselect(std::shared_ptr<TrackList> trackList_, std::shared_ptr<SelectionOrigin> origin_)
    : TrackEventManager(std::move(trackList_)), origin(std::move(origin_))
{
}

void ElementMultiselect::mouseDown(fw::MouseEvent& event)
{
    const vec2 pos = utils::getEventPos(event);
    const bool range = event.isShiftDown() && origin->valid;
    // Every press moves the anchor, even one another manager took.
    if (!range)
        origin->setFromPoint(pos);
    if (event.isHandled() || !event.isLeft())
        return;
    if (!UiComponent::contains(trackList->getVisibleRect(), pos))
        return;
    setEnabled(true);
    if (auto element = trackList->getElementAt(pos)) {
        // An unselected element is taken on the press so that a drag moves it; a selected one
        // waits for the drag or the release, but becomes main now: the moving manager lifts the
        // selection on the first drag, before this one sees it, and the lifted copies keep the
        // main flag they had.
        if (!element->selected)
            mouseUp(event);
        else
            trackList->setMainElement(element);
        return;
    }
    if (range) {
        mouseUp(event);
        return;
    }
    trackList->deselectAll();
    if (auto group = trackList->getGroupAt(pos))
        group->select();
    setEnabled(false);
}

void ElementMultiselect::mouseDrag(fw::MouseEvent& event)
{
    if (!enabled)
        return;
    const vec2 pos = utils::getEventPos(event);
    if (trackList->hasElementAt(pos)) {
        auto element = trackList->getElementAt(pos);
        if (element && element->selected)
            trackList->setMainElement(element);
    }
    setEnabled(false);
}

void ElementMultiselect::mouseUp(fw::MouseEvent& event)
{
    if (!enabled)
        return;
    const vec2 pos = utils::getEventPos(event);
    const int trackIndex = trackList->getTrackIndexAtY(pos);
    const int time = trackList->positionToTime(pos);
    auto element = trackList->getElementAt(pos);
    if (event.isShiftDown() && origin->valid) {
        trackList->deselectAllElements();
        origin->selectTo(trackIndex, time);
        if (element)
            trackList->setMainElement(element);
        else
            trackList->updateMainElement();
        trackList->markChanged(false);
    } else if (element) {
        trackList->unselectGroups();
        if (event.isMetaDown()) {
            if (element->selected) {
                element->selected = false;
                // An unselected element must not stay main, also when nothing else is selected.
                element->mainSelected = false;
                int elementIndex = -1;
                if (auto track = trackList->getTrackAt(pos))
                    elementIndex = track->getElementIndexAt(pos);
                trackList->setMainNearest(trackIndex, elementIndex);
            } else {
                trackList->setMainElement(element);
            }
        } else {
            trackList->deselectAllElements();
            trackList->setMainElement(element);
        }
        trackList->markChanged(false);
    }
    trackList->refreshSelection();
    trackList->updateActiveGroups();
    postAction(action::SelectionChanged);
    setEnabled(false);
}

} // namespace ks
