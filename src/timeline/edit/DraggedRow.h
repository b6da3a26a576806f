#pragma once
// The elements of one track row carried by a mouse move. The moving manager gives the row a
// target on every layout; each frame the ghost eases towards it and is drawn there, and the drop
// shifts the elements in time and tells them the segment of their new track. The row knows
// nothing about tracks, selection or the mouse. Main thread only.
#include "elements/AbstractElement.h"
#include "props/DeviceSegment.h"

#include <cstdint>
#include <vector>

namespace ks {

class DraggedRow {
public:
    enum Placement : int { Free = 0, OnTrack = 1, Below = 2, Above = 3 };

    DraggedRow(std::vector<AbstractElementRef> elements, int refTime, const DeviceSegment& segment, float top,
               float height);

    // Free moves the ghost's top at once; the other placements let it slide.
    void setTarget(int time, Placement placement, float top, float height);
    void setTargetSegment(const DeviceSegment& segment) { targetSegment = segment; }
    // One easing step of top, height and opacity.
    void update();
    // `originX`: where time 0 lies on the screen.
    void draw(float originX);
    // Shifts the elements to `time` and hands them their new segment; the same objects come back.
    std::vector<AbstractElementRef> commit(int time);
    // 0 at full opacity, 1 at the opacity off the tracks.
    float getGray() const { return 1.0f - (alpha - offTrackAlpha) / (1.0f - offTrackAlpha); }

    static constexpr float rate = 0.4f;
    static constexpr float offTrackAlpha = 0.7f;

    std::vector<AbstractElementRef> elements;
    int refTime = 0;
    int firstStart = 0;
    int lastEnd = 0;
    float y = 0.0f;
    float targetY = 0.0f;
    DeviceSegment originSegment;
    DeviceSegment targetSegment;
    float height = 0.0f;
    float targetHeight = 0.0f;
    float alpha = 1.0f;
    float targetAlpha = 1.0f;
    bool empty = true;
    Placement placement = Free;
    int rowOffset = 0;
    int timeOffset = 0;
};

} // namespace ks
