/*
 * Answers the release of the right button by opening a context menu at the mouse. The release is
 * offered in turn to the handle, empty-area and element checks, and the first to open something
 * marks the event handled, which makes the later ones step back. The selection is settled before a
 * menu is built, because the menus receive just the track list and work on whatever is selected or
 * active in it.
 */
#include "timeline/edit/TrackRightClicking.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "model/TrackList.h"
#include "timeline/DeviceOptionsFactory.h"
#include "timeline/edit/ElementOptionsFactory.h"
#include "ui/Menu.h"
#include "ui/UiComponent.h"

#include <utility>
#include <vector>

namespace ks {

namespace {

constexpr int32_t keyT = 116;

vec2 positionOf(const fw::MouseEvent& event)
{
    return vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
}

} // namespace

TrackRightClicking::TrackRightClicking(std::shared_ptr<TrackList> trackList_)
    : TrackEventManager(std::move(trackList_))
{
}

TrackRightClicking::~TrackRightClicking() = default;

void TrackRightClicking::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isRight())
        return;
    if (!UiComponent::contains(trackList->getVisibleRect(), positionOf(event)))
        return;
    // The order matters: the two later checks return on a handled event, so a release on a handle
    // opens the track menu and no second one.
    checkTrackHandle(event);
    checkEmptyArea(event);
    checkElement(event);
}

void TrackRightClicking::checkTrackHandle(fw::MouseEvent& event)
{
    const vec2 p = positionOf(event);
    // A copy: the menu is only opened here, but the list may be replaced while handles react.
    const std::vector<TrackGroupRef> groups = trackList->getGroups();
    for (const auto& group : groups) {
        const TrackHandleRef& handle = group->getTrackHandle();
        if (UiComponent::contains(handle->rect, p))
            openTrackMenu(group, event);
        // A handle whose name is being edited takes the click whatever the mark says.
        handle->mouseDown(event);
    }
}

void TrackRightClicking::openTrackMenu(const TrackGroupRef& group, fw::MouseEvent& event)
{
    if (group->isActive()) {
        // The flag separates the cases: false keeps the other active groups, so Delete can act on
        // them all, while true follows a full deselection.
        trackList->selectGroup(group, false);
    } else {
        trackList->deselectAll();
        trackList->selectGroup(group, true);
    }
    createTrackMenu()->open(positionOf(event));
    event.setHandled();
}

std::shared_ptr<Menu> TrackRightClicking::createTrackMenu()
{
    // The items hold this plain pointer, which does not keep the list alive: the track list must
    // outlive the menu.
    TrackList* list = trackList.get();
    auto menu = Menu::create();
    menu->addSubmenuItem("Add track above", DeviceOptionsFactory::createNewTrackMenu(list, false));
    menu->addSubmenuItem("Add track below", DeviceOptionsFactory::createNewTrackMenu(list, true));
    // The repeat item appears once a group configuration is remembered; a type of -1 means there
    // is none. The flag has the same sense as the argument above, true for below.
    if (list->newGroupConfig.getType() != -1) {
        const std::string side = list->newGroupFlag ? " below" : " above";
        auto repeat = menu->addGlobalActionItem("Add " + list->newGroupConfig.getCategoryName() + side,
                                                action::NewTrackGroup);
        repeat->setShortcut(KeyShortcut{MOD_CMD, keyT, 0});
    }
    menu->addSeparator();
    menu->addSubmenuItem("Change device", DeviceOptionsFactory::createChangeTrackMenu(list));
    menu->addSeparator();
    menu->addItem("Delete", [list] { list->deleteActiveGroups(); });
    menu->addItem("Duplicate", [list] { list->duplicateSelectedGroups(true); });
    return menu;
}

void TrackRightClicking::checkEmptyArea(fw::MouseEvent& event)
{
    const vec2 p = positionOf(event);
    // The area is tested again although mouseUp has done so, which lets this check be called on
    // its own.
    if (event.isHandled() || !UiComponent::contains(trackList->getVisibleRect(), p))
        return;
    // Over a track the event stays unhandled, which leaves it to checkElement.
    if (trackList->isOverTrack(p))
        return;
    if (trackList->isEmpty())
        postAction(action::NewTrackFromTools);
    else if (event.isRight())
        DeviceOptionsFactory::createNewTrackMenu(trackList.get(), true)->open(p);
    // Reached for other buttons too: the event is then marked even though no menu opened in a show
    // that has tracks.
    event.setHandled();
}

void TrackRightClicking::checkElement(fw::MouseEvent& event)
{
    // Unlike the empty-area check, this one does not test the visible area and relies on the
    // caller for it.
    if (event.isHandled())
        return;
    const vec2 p = positionOf(event);
    const AbstractElementRef element = trackList->getElementAt(p);
    if (!element)
        return;
    // A click on the selection keeps it; anywhere else it starts over.
    if (!element->selected)
        trackList->deselectAllElements();
    // Has to come before the menu is created, since the factory is given the list and not the
    // element.
    trackList->setMainElement(element);
    ElementOptionsFactory::createMenu(trackList.get())->open(p);
    event.setHandled();
}

} // namespace ks
