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
    trackList->addEditedElementsCallback([this] { drawEditedElements(); });
    addFilterMainElement();
    addFilterDuration();
    addFilterStartTime();
}

void EditingElementsManager::addFilterMainElement()
{
    trackList->addMainElementFilter([this](AbstractElementRef element) {
        if (!isEnabled())
            return element;
        auto main = utils::findMainElement(getEditedElements());
        return main ? main : element;
    });
}

void EditingElementsManager::addFilterDuration()
{
    trackList->addDurationFilter([this](int duration) {
        if (!isEnabled())
            return duration;
        const auto main = utils::findMainElement(getEditedElements());
        return main ? static_cast<int>(main->getDuration()) : duration;
    });
}

void EditingElementsManager::addFilterStartTime()
{
    trackList->addStartTimeFilter([this](int start) {
        if (!isEnabled())
            return start;
        const auto edited = getEditedElements();
        return edited.empty() ? start : static_cast<int>(utils::getTimeRange(edited).first);
    });
}

} // namespace ks
