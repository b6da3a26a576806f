#pragma once
// The base of the managers that edit copies of elements before they commit them. While such a
// manager is enabled, the track list draws its copies and answers the main element, the
// selection start and the main element's duration from them, so every panel sees the edit in
// progress; while it is disabled its hooks pass everything through. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "elements/AbstractElement.h"

#include <memory>
#include <vector>

namespace ks {

class EditingElementsManager : public TrackEventManager {
public:
    using TrackEventManager::TrackEventManager;

    // Draws the copies being edited; called inside the track list's draw whatever the state.
    virtual void drawEditedElements();
    virtual std::vector<AbstractElementRef> getEditedElements();

protected:
    // Each derived manager calls this once in its constructor. The hooks hold the manager
    // weakly: a timeline window may go while its track list stays, and the hooks of a manager
    // that is gone pass everything through.
    void addCallbacksEditedElements();
    void addFilterMainElement();
    void addFilterDuration();
    void addFilterStartTime();

private:
    std::shared_ptr<EditingElementsManager*> self = std::make_shared<EditingElementsManager*>(this);
};

} // namespace ks
