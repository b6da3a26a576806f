#pragma once
// Selects elements with the mouse: a plain click makes one element the only selected and main
// one, a Cmd-click adds an element or takes it out, a Shift-click selects everything between the
// selection origin and the click, and a click on empty track space selects the group there.
// A press on an element that is already selected waits: a drag moves the whole selection, a
// release without drag narrows the selection to that element. The enabled flag means a press
// is pending. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include <memory>

namespace ks {

class SelectionOrigin;

class ElementMultiselect : public TrackEventManager {
public:
    ElementMultiselect(std::shared_ptr<TrackList> trackList, std::shared_ptr<SelectionOrigin> origin);

    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    // Selection only: no element leaves its track.
    bool isHoldingElements() override { return false; }

private:
    std::shared_ptr<SelectionOrigin> origin;
};

} // namespace ks
