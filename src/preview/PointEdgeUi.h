#pragma once
// The base of the direct-manipulation editors drawn over the prop preview: one turnable active
// rectangle with four corner and four edge handles, the editor's zoom (by steps) and pan.
// Mouse events become hover feedback (cursor pictures), handle drags, moving, rotating, wheel
// zoom and middle-button panning; what a drag changes is the subclass's. Main thread only.
#include "preview/PointUi.h"

#include "fw/Events.h"
#include "fw/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class TrackList;

class PointEdgeUi {
public:
    PointEdgeUi();
    virtual ~PointEdgeUi() = default;
    PointEdgeUi(const PointEdgeUi&) = delete;
    PointEdgeUi& operator=(const PointEdgeUi&) = delete;

    virtual void update() {}
    // Something to edit: handles, moves and rotation work only then.
    virtual bool isActive() = 0;
    virtual void draw() = 0;
    // Whether the middle button may pan.
    virtual bool acceptsEvent(fw::MouseEvent&) { return true; }
    // Whether something visible changed since the last call; clears it.
    virtual bool takeChanged();
    virtual void mouseDown(fw::MouseEvent& e);
    virtual void mouseDrag(fw::MouseEvent& e);
    virtual void mouseUp(fw::MouseEvent& e);
    virtual void beginEdit() {}
    virtual void endEdit() {}
    virtual void beginMove(fw::MouseEvent& e) = 0;
    virtual void move(fw::MouseEvent& e) = 0;
    virtual void updateActiveRect() = 0;
    virtual void transformation(Transform t, fw::MouseEvent& e) = 0;
    virtual bool isRotating() { return false; }
    virtual float getRotation() { return 0.0f; }
    virtual void beginRotation() {}
    virtual void rotate(float) {}
    virtual void endRotation() {}

    // Corner handles resize both sides, left and right edges the width, top and bottom the height.
    void setActiveRectCllbcks();
    void mouseMove(fw::MouseEvent& e);
    void hover(vec2 p);
    void mouseWheel(fw::MouseEvent& e);
    void zoomIn();
    void zoomOut();
    void setZoom(float z);
    void resetZoom();
    // After a resize of the content rectangle.
    void refreshZoom();
    // The size the active rectangle takes for a handle at `p`; it keeps its centre, so both
    // opposite sides move. At least 1 by 1.
    vec2 computeSize(Transform t, vec2 p, bool keepAspect) const;

    std::string zoomLabel = "100%";
    bool insideHover = false;
    bool insideCursorShown = false;
    float ringWidth = 7.0f;
    Rectf* contentRect = nullptr;
    Rectf* boundsRect = nullptr;
    std::shared_ptr<TrackList> trackList;
    bool changed = true;
    bool moving = false;
    vec2 downPosition{0.0f, 0.0f};
    bool rotationEnabled = false;
    bool rotationHover = false;
    bool rotationCursorShown = false;
    float downAngle = 0.0f;
    float cornerAngle = 0.0f;
    RectShape activeShape;
    PointUi point0, point1, point2, point3;
    EdgeUi edgeTop{&point0, &point1};
    EdgeUi edgeRight{&point1, &point2};
    EdgeUi edgeBottom{&point2, &point3};
    EdgeUi edgeLeft{&point3, &point0};
    std::vector<PointUi*> points;
    std::vector<EdgeUi*> edges;
    std::vector<float> zoomSteps;
    float zoom = 1.0f;
    float minZoom = 0.0f;
    float maxZoom = 16.0f;
    Rectf viewRect;
    vec2 panOffset{0.0f, 0.0f};
    vec2 panStart{0.0f, 0.0f};
    bool panning = false;

private:
    void stepZoom(bool in);
};

} // namespace ks
