#pragma once
// Two small conversion corners on every effect and image element, at the top-left and top-right
// of its rectangle. Hovering one shows a cursor announcing what a press makes there; the press
// makes that element at the corner's edge, coloured to continue the colours that meet there, and
// hands it to the placement, which drags it out to its length. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "model/Track.h"

#include <memory>

namespace ks {

class ElementPlacement;

class ElementModifCorners : public TrackEventManager {
public:
    ElementModifCorners(std::shared_ptr<TrackList> trackList, std::shared_ptr<ElementPlacement> placement);

    void setEnabled(bool value) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool cancelOperation() override;

    // 0 the start corner, 1 the end corner.
    int getSide() const { return side; }
    int getEdgeTime() const { return edgeTime; }
    Color getBeforeColor() const { return beforeColor; }
    Color getAfterColor() const { return afterColor; }
    const AbstractElementRef& getHoveredElement() const { return hoveredElement; }

    static constexpr float cornerSize = 7.0f;
    static constexpr float minElementPixels = 20.0f;
    static constexpr int cursorSolid = 6;
    static constexpr int cursorGradient = 7;
    static constexpr int cursorFlash = 8;
    static constexpr int cursorCrossfade = 9;

    // The cursor a corner of this kind shows; -1 for none.
    static int cursorFor(ElementType type, bool shift);

private:
    // 0 start hit, 1 end hit, -1 none.
    int hitCorner(const AbstractElementRef& element, const TrackRef& track, vec2 p, bool shift) const;
    bool findCorner(vec2 p, bool shift);
    AbstractElementRef createElement(bool shift) const;

    Color afterColor{0.0f, 0.0f, 0.0f};
    Color beforeColor{0.0f, 0.0f, 0.0f};
    int side = 0;
    AbstractElementRef hoveredElement;
    TrackRef hoveredTrack;
    int edgeTime = -1;
    std::shared_ptr<ElementPlacement> placement;
};

} // namespace ks
