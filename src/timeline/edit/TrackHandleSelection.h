#pragma once
// Fourth in the timeline's chain: selects track groups by clicks on their handles. A plain click
// selects one group, a Ctrl-click toggles one group in or out of the active groups, a Shift-click
// selects the range from the anchor. Every left press on a handle arms the moving manager and
// asks for the track options panel; a press on an active group waits for its release, so that a
// drag moves the active groups without changing them. Main thread only.
#include "timeline/edit/TrackEventManager.h"
#include "timeline/edit/TrackHandleMoving.h"

#include <memory>

namespace ks {

class TrackHandleSelection : public TrackEventManager {
public:
    TrackHandleSelection(const std::shared_ptr<TrackList>& trackList, const std::shared_ptr<TrackHandleMoving>& moving);

    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void press(fw::MouseEvent& event);
    void selectOnClick(fw::MouseEvent& event);
    // The anchor follows the group list: the first selected group, or none.
    void refreshAnchor();

    int getAnchorIndex() const { return anchorIndex; }

    // The options panel of the track groups.
    static constexpr int trackOptionsKind = 1000;

private:
    std::shared_ptr<TrackHandleMoving> moving;
    int anchorIndex = -1;
    // The track list's listener outlives no manager: it checks this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace ks
