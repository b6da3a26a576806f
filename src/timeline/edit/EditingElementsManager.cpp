/*
 * Connects a manager's working copies to the track list through one draw callback and three
 * filters. Each hook first locks its weak handle, and the filters then ask getEditedElements
 * afresh, so a derived manager only has to supply its current copies. With no usable copy, a
 * filter returns the value it was given.
 */
#include "timeline/edit/EditingElementsManager.h"

#include "model/ElementList.h"
#include "model/TrackList.h"

namespace ks {

void EditingElementsManager::drawEditedElements() {}

std::vector<AbstractElementRef> EditingElementsManager::getEditedElements()
{
    return {};
}

void EditingElementsManager::addCallbacksEditedElements()
{
    // The handle points to a small cell holding the raw manager pointer, and the cell dies with
    // the manager. Locking it keeps the cell alive, not the manager.
    trackList->addEditedElementsCallback([weak = std::weak_ptr<EditingElementsManager*>(self)] {
        if (auto manager = weak.lock())
            (*manager)->drawEditedElements();
    });
    addFilterMainElement();
    addFilterDuration();
    addFilterStartTime();
}

void EditingElementsManager::addFilterMainElement()
{
    trackList->addMainElementFilter([weak = std::weak_ptr<EditingElementsManager*>(self)](AbstractElementRef element) {
        auto manager = weak.lock();
        if (!manager || !(*manager)->isEnabled())
            return element;
        auto main = utils::findMainElement((*manager)->getEditedElements());
        return main ? main : element;
    });
}

void EditingElementsManager::addFilterDuration()
{
    trackList->addDurationFilter([weak = std::weak_ptr<EditingElementsManager*>(self)](int duration) {
        auto manager = weak.lock();
        if (!manager || !(*manager)->isEnabled())
            return duration;
        const auto main = utils::findMainElement((*manager)->getEditedElements());
        return main ? static_cast<int>(main->getDuration()) : duration;
    });
}

void EditingElementsManager::addFilterStartTime()
{
    trackList->addStartTimeFilter([weak = std::weak_ptr<EditingElementsManager*>(self)](int start) {
        auto manager = weak.lock();
        if (!manager || !(*manager)->isEnabled())
            return start;
        const auto edited = (*manager)->getEditedElements();
        // An empty list is caught here so that no time range is taken from nothing.
        return edited.empty() ? start : static_cast<int>(utils::getTimeRange(edited).first);
    });
}

} // namespace ks
