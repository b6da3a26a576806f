/*
 * Keeps the ghost of a dragged row apart from the real elements until the drop. Targets arrive
 * through setTarget, update moves the drawn values towards them, and draw shows the elements at
 * timeOffset while their own times stay unchanged. Only commit writes to the elements, and it
 * works from the time it is given, not from the eased state.
 */
#include "timeline/edit/DraggedRow.h"

#include "draw/Draw.h"

#include <cmath>
#include <limits>
#include <utility>

namespace ks {

namespace {

void ease(float& current, float target, float tolerance)
{
    if (current == target)
        return;
    // The distance is taken before the step, so the snap depends on where the step began. From 0
    // to 10 with tolerance 1 the values run 4, 6.4, 7.84, 8.704, 9.2224 and then 10.
    const float d = target - current;
    current += DraggedRow::rate * d;
    if (std::fabs(d) < tolerance)
        current = target;
}

} // namespace

DraggedRow::DraggedRow(std::vector<AbstractElementRef> elements_, int refTime_, const DeviceSegment& segment,
                       float top, float height_)
    : elements(std::move(elements_)), refTime(refTime_), y(top), originSegment(segment), targetSegment(segment),
      height(height_), targetHeight(height_)
{
    empty = elements.empty();
    // Front and back stand for the whole range, so the elements must come in time order. An empty
    // row gets the extreme values, which never win a minimum or maximum taken over several rows.
    firstStart = empty ? std::numeric_limits<int>::max() : elements.front()->startTime;
    lastEnd = empty ? std::numeric_limits<int>::min() : elements.back()->endTime;
}

void DraggedRow::setTarget(int time, Placement placement_, float top, float height_)
{
    timeOffset = time - refTime;
    targetY = top;
    targetHeight = height_;
    targetAlpha = placement_ == OnTrack ? 1.0f : offTrackAlpha;
    if (placement_ == Free)
        y = top;
    placement = placement_;
}

void DraggedRow::update()
{
    ease(y, targetY, 1.0f);
    ease(height, targetHeight, 1.0f);
    ease(alpha, targetAlpha, 0.05f);
}

void DraggedRow::draw(float originX)
{
    const vec2 origin(originX, y);
    for (const auto& e : elements) {
        if (placement != OnTrack) {
            Rectf shadow = e->getTrackRectAtOffset(origin, timeOffset, height);
            shadow.offset(vec2(5.0f, 6.0f));
            Draw::rect(shadow, ColorA(0.0f, 0.0f, 0.0f, 0.33f));
        }
        // An element that keeps its size keeps the look of its own track.
        const DeviceSegment segment = e->keepOrigSize ? originSegment : targetSegment;
        e->drawAtOffset(origin, timeOffset, segment, height, alpha, getGray());
    }
}

std::vector<AbstractElementRef> DraggedRow::commit(int time)
{
    // With refTime 1000 and a drop at 1500, an element at 200 to 700 ends at 700 to 1200. refTime
    // is not moved along, so a second call would shift the elements again.
    const int d = time - refTime;
    for (const auto& e : elements) {
        // Direct writes: the length and the parameters stay as they are.
        e->startTime += d;
        e->endTime += d;
        e->segmentChanged(originSegment, targetSegment);
        e->markEdited();
    }
    return elements;
}

} // namespace ks
