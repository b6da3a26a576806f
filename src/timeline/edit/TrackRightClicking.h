#pragma once
// The first manager of the timeline's chain: on the release of the right button in the track
// area it opens the menu of what lies under the mouse. Over a group's handle the track menu (add
// a group above or below, repeat the last addition, change the model, delete, duplicate); below
// the groups the new-track menu, or in an empty show the timeline tools' "New track" menu
// (action 40); over an element the element menu. A release that opens a menu is marked handled,
// so the managers after it leave it alone. Main thread only.
#include "model/TrackGroup.h"
#include "timeline/edit/TrackEventManager.h"

#include <memory>

namespace ks {

class Menu;

class TrackRightClicking : public TrackEventManager {
public:
    explicit TrackRightClicking(std::shared_ptr<TrackList> trackList);
    ~TrackRightClicking() override;

    // Nothing for a handled event, another button, or a release outside the visible track area.
    void mouseUp(fw::MouseEvent& event) override;

    // For every current group whose handle lies under the mouse: openTrackMenu; every handle
    // then gets the release as a press, which it takes whatever the handled mark says.
    void checkTrackHandle(fw::MouseEvent& event);
    // Off the tracks: the new-track menu, or action 40 in an empty view; marks the event handled.
    void checkEmptyArea(fw::MouseEvent& event);
    // Over an element: it becomes the main element (an unselected one alone) and its menu opens.
    void checkElement(fw::MouseEvent& event);

    // An active group becomes the selected one and the others stay active; an inactive one
    // becomes the only active group. Then the track menu opens at the mouse; marks the event.
    void openTrackMenu(const TrackGroupRef& group, fw::MouseEvent& event);
    std::shared_ptr<Menu> createTrackMenu();
};

} // namespace ks
