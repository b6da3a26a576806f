/*
 * Turns presses and releases on track handles into selection changes. A press on an inactive group
 * selects at once; on an active group the enabled flag stays set and the choice is made at the
 * release, unless that release arrives already handled, as it does after a drag. The anchor index
 * remembers where a Shift range starts.
 */
#include "timeline/edit/TrackHandleSelection.h"

#include "core/Callbacks.h"
#include "model/TrackList.h"
#include "utils/MouseEvent.h"

namespace ks {

TrackHandleSelection::TrackHandleSelection(const std::shared_ptr<TrackList>& trackList_,
                                           const std::shared_ptr<TrackHandleMoving>& moving_)
    : TrackEventManager(trackList_), moving(moving_)
{
    trackList->addGroupsChangedCallback([this, token = std::weak_ptr<bool>(alive)] {
        if (token.lock())
            refreshAnchor();
    });
}

void TrackHandleSelection::refreshAnchor()
{
    anchorIndex = trackList->getSelectedGroupIndex();
}

void TrackHandleSelection::mouseDown(fw::MouseEvent& event)
{
    // Right clicks belong to the right-click menus.
    if (event.isHandled() || event.isRight() || event.isRightDown())
        return;
    const vec2 p = utils::getEventPos(event);
    if (trackList->getHandleAt(p)) {
        // Set before press, which clears it again when it has already selected and the release has
        // nothing left to do.
        setEnabled(true);
        press(event);
        onShowOptions.call(static_cast<ElementType>(trackOptionsKind));
        event.setHandled();
        return;
    }
    // A press on a group off its handle just moves the anchor; the event stays unhandled for the
    // later managers.
    const int index = trackList->getGroupIndexAt(p);
    if (index != -1)
        anchorIndex = index;
}

void TrackHandleSelection::press(fw::MouseEvent& event)
{
    const vec2 p = utils::getEventPos(event);
    const auto group = trackList->getGroupAtHandle(p);
    if (!group)
        return;
    if (group->isActive()) {
        // Decided at the release: a click selects, a drag keeps the selection.
        moving->arm(p, 10.0f);
    } else {
        moving->arm(p, 20.0f);
        selectOnClick(event);
        setEnabled(false);
    }
}

void TrackHandleSelection::mouseUp(fw::MouseEvent& event)
{
    if (!enabled)
        return;
    // A release that ended a drag was handled by the moving manager, so the selection stays, but
    // the flag below is still cleared.
    if (!event.isHandled())
        selectOnClick(event);
    setEnabled(false);
    event.setHandled();
}

void TrackHandleSelection::selectOnClick(fw::MouseEvent& event)
{
    const vec2 p = utils::getEventPos(event);
    const int index = trackList->getGroupIndexAtHandle(p);
    if (index < 0)
        return;
    const auto group = trackList->getGroups()[static_cast<size_t>(index)];
    if (event.isShiftDown() && anchorIndex != -1) {
        // The anchor is not moved here: with anchor 2, Shift-clicks on 5 and then 3 ask for 2 to 5
        // and then 2 to 3.
        trackList->selectGroupRange(anchorIndex, index);
        return;
    }
    if (!event.isMetaDown()) {
        trackList->deselectAll();
        group->select();
    } else {
        trackList->unselectGroups();
        if (group->isActive())
            group->deselectAll();
        else
            group->setActive(true);
        // Asked again after the toggle: a group just switched on is also selected, one just
        // switched off is not.
        if (group->isActive())
            group->select();
        trackList->deselectAllElements();
    }
    anchorIndex = index;
}

} // namespace ks
