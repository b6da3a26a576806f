#pragma once
// The rubber band: a left press on empty track space (or anywhere with Alt) and a drag select
// every element the band touches. Shift adds the elements selected when the band started, Cmd
// toggles them against the band; both may change during the drag and the selection follows at
// once. The enabled flag means a band is in progress. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "elements/AbstractElement.h"

#include <memory>
#include <vector>

namespace ks {

class ElementAreaSelection : public TrackEventManager {
public:
    explicit ElementAreaSelection(std::shared_ptr<TrackList> trackList);

    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void drawOverlay() override;
    // Selection only: no element leaves its track.
    bool isHoldingElements() override { return false; }

    // The band in window coordinates, corners in any order.
    Rectf getBand() const;

    static const ColorA fillColor;
    static const ColorA outlineColor;

private:
    vec2 viewOrigin() const;
    void applyBand();
    void takeModifiers(unsigned modifiers);

    // Relative to the view origin, so it stays on its content while the view scrolls.
    vec2 anchor{0.0f};
    vec2 current{0.0f};
    std::vector<AbstractElementRef> previousSelection;
    bool shift = false;
    bool cmd = false;
};

} // namespace ks
