#pragma once
// Pulls a new crossfade out of an element's edge: with Shift held over the start or end of an
// element the drag-crossfade cursor shows, and a left press there makes a zero-length crossfade
// at the edge time in that track and hands it to the placement, which stretches it with the
// mouse. The cursor is the only feedback; nothing is drawn. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "model/Track.h"

#include <memory>

namespace ks {

class ElementPlacement;

class ElementDragCrossfade : public TrackEventManager {
public:
    ElementDragCrossfade(const std::shared_ptr<TrackList>& trackList, const std::shared_ptr<ElementPlacement>& placement);

    void setEnabled(bool value) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool cancelOperation() override;

    // The edge hit test: keeps the track and time of the edge under the mouse and answers
    // whether the mode may switch on (Shift held).
    bool findHoveredEdge(fw::MouseEvent& event);
    bool hasHoveredEdge() const { return hoverTime >= 0; }
    int getHoverTime() const { return hoverTime; }
    const TrackRef& getHoverTrack() const { return hoverTrack; }

    static constexpr int cursorDragCrossfade = 10;
    // Half the width of an edge band.
    static constexpr float edgeReach = 7.0f;
    static constexpr float minElementPixels = 20.0f;

private:
    // The edge time under the mouse for one element, or -1.
    int getEdgeTime(const AbstractElementRef& element, const TrackRef& track, vec2 p) const;

    TrackRef hoverTrack;
    int hoverTime = -1;
    bool pressed = false;
    int savedCursor = -1;
    std::shared_ptr<ElementPlacement> placement;
};

} // namespace ks
