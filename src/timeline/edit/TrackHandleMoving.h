#pragma once
// Third in the timeline's chain: drags the active track groups by a handle to another place in
// the list, or copies them there while Ctrl is held. The selection manager arms it on every
// press on a handle; the drag starts past a distance or after half a second, a white line shows
// the drop point and the release moves (or copies) the groups there. Escape abandons the drag.
// Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "fw/Geometry.h"

namespace ks {

class TrackHandleMoving : public TrackEventManager {
public:
    explicit TrackHandleMoving(std::shared_ptr<TrackList> trackList);

    // Waits for a drag from `position` beyond `threshold` pixels.
    void arm(vec2 position, float threshold);
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void drawOverlay() override;
    bool cancelOperation() override;
    // Moves or copies the active groups to the drop index.
    void dropTracks(fw::MouseEvent& event);

    // The y of the drop line, whether or not it is shown; false without a drop point.
    bool getDropLineY(float& y);
    bool isDragging() const { return dragging; }
    bool isDuplicate() const { return duplicate; }
    int getDropIndex() const { return dropIndex; }

    // Cursor pictures while moving and while copying.
    static constexpr int moveCursor = 4;
    static constexpr int copyCursor = 5;
    // Half a second of holding starts the drag at the next movement.
    static constexpr double holdSeconds = 0.5;
    // How near a group edge the mouse must be to drop there.
    static constexpr float edgeDistance = 15.0f;

private:
    void setDuplicate(bool value);
    void updateDropIndex(vec2 p);

    bool duplicate = false;
    int dropIndex = -1;
    float threshold = 10.0f;
    vec2 pressPos{0.0f, 0.0f};
    double pressSeconds = 0.0;
    bool dragging = false;
};

} // namespace ks
