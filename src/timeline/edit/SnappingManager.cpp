/*
 * Pulls mouseTime onto nearby points of interest while the mouse moves or drags. Edges are handled
 * as offsets from the mouse, so an edge lies at offset + mouseTime and moving mouseTime moves
 * every edge with it. snap picks the active operation, tries its candidates in a fixed order and
 * stops at the first hit. The result goes back to the moving or vertical resizing manager where
 * one of them is active, and to the ruler callbacks in every case.
 */
#include "timeline/edit/SnappingManager.h"

#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "timeline/TimeRuler.h"
#include "timeline/edit/ElementFromLib.h"
#include "timeline/edit/ElementMouseMoving.h"
#include "timeline/edit/ElementPlacement.h"
#include "timeline/edit/ElementResizing.h"
#include "timeline/edit/ElementVerticalResizing.h"

#include <cmath>
#include <utility>

namespace ks {

namespace {

// Measuring in pixels makes snapDistance a reach on the screen rather than a span of time.
float pixelDistance(int a, int b)
{
    return std::fabs(utils::timeToPixels(a) - utils::timeToPixels(b));
}

bool enabledManager(const std::shared_ptr<TrackEventManager>& manager)
{
    return manager && manager->isEnabled();
}

} // namespace

SnappingManager::SnappingManager(std::shared_ptr<TrackList> trackList_, std::shared_ptr<ElementMouseMoving> moving_,
                                 std::shared_ptr<ElementVerticalResizing> verticalResizing_,
                                 std::shared_ptr<ElementFromLib> fromLib_, std::shared_ptr<ElementPlacement> placement_,
                                 std::shared_ptr<ElementResizing> resizing_, std::shared_ptr<TimeRuler> timeRuler_)
    : TrackEventManager(std::move(trackList_)), moving(std::move(moving_)),
      verticalResizing(std::move(verticalResizing_)), fromLib(std::move(fromLib_)), placement(std::move(placement_)),
      resizing(std::move(resizing_)), timeRuler(std::move(timeRuler_))
{
}

void SnappingManager::mouseMove(fw::MouseEvent&)
{
    snap();
}

void SnappingManager::mouseDrag(fw::MouseEvent& event)
{
    // A handled drag leaves mouseTime as it is.
    if (!event.isHandled())
        snap();
}

void SnappingManager::snap()
{
    std::vector<int> snapped;
    if (enabledManager(moving)) {
        const int s = moving->getStartOffset();
        const int e = moving->getEndOffset();
        // A hit has already changed mouseTime when this returns, so the exact check of the other
        // edge and the times pushed below use the snapped position.
        const Edge edge = snapMovedEdges(s, e);
        bool startSnapped = edge == Edge::Start;
        bool endSnapped = edge == Edge::End;
        // The other edge counts only when it lands exactly on a point of interest.
        if (startSnapped)
            endSnapped = isOnSnapCandidate(e);
        else if (endSnapped)
            startSnapped = isOnSnapCandidate(s);
        moving->setSnapState(startSnapped, endSnapped);
        if (startSnapped)
            snapped.push_back(s + mouseTime);
        if (endSnapped)
            snapped.push_back(e + mouseTime);
    } else if (enabledManager(verticalResizing)) {
        // The manager gives an absolute time; subtracting mouseTime turns it into the offset that
        // snapPoint expects.
        const bool hit = snapPoint(verticalResizing->getDraggedEdgeTime() - mouseTime);
        verticalResizing->setSnapped(hit);
        if (hit)
            snapped.push_back(verticalResizing->getDraggedEdgeTime());
    } else if (enabledManager(fromLib) || enabledManager(placement) || enabledManager(resizing) ||
               (timeRuler && timeRuler->isDragging())) {
        // Offset 0 snaps the mouse time itself.
        const bool hit = snapPoint(0);
        onRulerMarkColor.call(hit ? snappedColor : freeColor);
        if (hit)
            snapped.push_back(mouseTime);
    } else {
        // Hovering still lands on the play range and 0, but nothing shows as snapped.
        snapToPlayRange(0);
        onRulerMarkColor.call(freeColor);
    }
    // Called on every pass, even with an empty list, so that listeners also learn when a snap has
    // ended.
    onRulerMarkTimes.call(snapped);
}

// Moves mouseTime so that the edge at this offset lands on the candidate, if it is within reach; a
// distance equal to snapDistance still counts. With offset -200, mouseTime 1190 and candidate
// 1000, the edge is at 990, and mouseTime becomes 1200 to put it on 1000. On a miss nothing
// changes.
bool SnappingManager::trySnap(int offset, int candidate)
{
    if (pixelDistance(offset + mouseTime, candidate) > snapDistance)
        return false;
    mouseTime = candidate - offset;
    return true;
}

// Compares distances cut to whole pixels, and the earlier candidate wins a tie: 3.8 followed by
// 3.2 both count as 3, so the first stays. An empty list gives no value.
std::optional<int> SnappingManager::nearest(const std::vector<int>& candidates, int edgeTime)
{
    std::optional<int> best;
    long bestDistance = 0;
    for (const int c : candidates) {
        const long whole = static_cast<long>(pixelDistance(c, edgeTime));
        if (!best || whole < bestDistance) {
            best = c;
            bestDistance = whole;
        }
    }
    return best;
}

std::vector<int> SnappingManager::collectElementEdges()
{
    std::vector<int> edges;
    for (const auto& group : trackList->getGroups())
        for (const auto& track : group->getTracks())
            for (const auto& element : track->getElements()) {
                edges.push_back(element->startTime);
                edges.push_back(element->endTime);
            }
    if (moving)
        for (const int t : moving->getExtraSnapTimes())
            edges.push_back(t);
    return edges;
}

// Tries the fixed points, then markers, then element edges, and within each group the start before
// the end. The first fixed point within reach wins even if a later one is closer, so currentTime
// goes before the show's start and end. The edge returned is the one that caused the snap.
SnappingManager::Edge SnappingManager::snapMovedEdges(int startOffset, int endOffset)
{
    // The fixed points attract a moved edge whatever the allowances say.
    const int fixed[] = {currentTime, showStartTime, showEndTime, 0};
    for (const int candidate : fixed)
        if (trySnap(startOffset, candidate))
            return Edge::Start;
    for (const int candidate : fixed)
        if (trySnap(endOffset, candidate))
            return Edge::End;
    if (showMarkers) {
        if (snapToMarkers(startOffset))
            return Edge::Start;
        if (snapToMarkers(endOffset))
            return Edge::End;
    }
    const auto edges = collectElementEdges();
    for (const auto& [offset, edge] : {std::pair{startOffset, Edge::Start}, std::pair{endOffset, Edge::End}}) {
        // Each edge gets its own nearest candidate, and the end is tried only when the start has
        // missed.
        if (const auto c = nearest(edges, offset + mouseTime); c && trySnap(offset, *c))
            return edge;
    }
    return Edge::None;
}

// Returns at the first hit, because each successful trySnap moves mouseTime and a second one could
// pull the point off its target again. Element edges come last and have no switch here.
bool SnappingManager::snapPoint(int offset)
{
    if (snapToCursor && trySnap(offset, currentTime))
        return true;
    if (snapToPlayRange(offset))
        return true;
    if (showMarkers && snapToMarkers(offset))
        return true;
    return snapToElementEdges(offset);
}

bool SnappingManager::snapToPlayRange(int offset)
{
    if (snapToShowStart && trySnap(offset, showStartTime))
        return true;
    if (snapToShowEnd && trySnap(offset, showEndTime))
        return true;
    // Time 0 attracts even with both switches off.
    return trySnap(offset, 0);
}

bool SnappingManager::snapToMarkers(int offset)
{
    std::vector<int> times;
    for (const auto& marker : timeMarkers)
        if (marker.snapTarget)
            times.push_back(marker.time);
    // Without a marker that is a snap target, nearest gives no value and the result is false.
    const auto c = nearest(times, offset + mouseTime);
    return c && trySnap(offset, *c);
}

bool SnappingManager::snapToElementEdges(int offset)
{
    const auto c = nearest(collectElementEdges(), offset + mouseTime);
    return c && trySnap(offset, *c);
}

// Only tests the position and leaves mouseTime alone, since moving it would pull the edge that has
// just snapped off its point.
bool SnappingManager::isOnSnapCandidate(int offset)
{
    auto candidates = collectElementEdges();
    for (const auto& marker : timeMarkers)
        if (marker.snapTarget)
            candidates.push_back(marker.time);
    candidates.push_back(showStartTime);
    candidates.push_back(showEndTime);
    candidates.push_back(0);
    const int edgeTime = offset + mouseTime;
    const auto c = nearest(candidates, edgeTime);
    return c && *c == edgeTime;
}

} // namespace ks
