#pragma once
// Pulls the time under the mouse onto nearby points of interest while an edit runs: the
// playback cursor, the play range, time 0, the snappable markers and the element edges. It sits
// before the element managers in the chain and rewrites the shared mouse time, so they read
// the snapped value; it tells the moving and vertical-resizing managers which edges snapped,
// colours the ruler's mouse line and publishes the snapped times for the ruler to highlight.
// It keeps no state of its own. Main thread only.
#include "timeline/edit/TrackEventManager.h"

#include "fw/Color.h"

#include <memory>
#include <optional>
#include <vector>

namespace ks {

class ElementMouseMoving;
class ElementVerticalResizing;
class ElementFromLib;
class ElementPlacement;
class ElementResizing;
class TimeRuler;

class SnappingManager : public TrackEventManager {
public:
    SnappingManager(std::shared_ptr<TrackList> trackList, std::shared_ptr<ElementMouseMoving> moving,
                    std::shared_ptr<ElementVerticalResizing> verticalResizing, std::shared_ptr<ElementFromLib> fromLib,
                    std::shared_ptr<ElementPlacement> placement, std::shared_ptr<ElementResizing> resizing,
                    std::shared_ptr<TimeRuler> timeRuler);

    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;

    // Screen distance within which an edge snaps, inclusive.
    static constexpr float snapDistance = 6.0f;
    static constexpr fw::ColorA snappedColor{1.0f, 0.0f, 0.8f, 0.5f};
    static constexpr fw::ColorA freeColor{1.0f, 1.0f, 1.0f, 0.3f};

private:
    enum class Edge { None, Start, End };

    void snap();
    Edge snapMovedEdges(int startOffset, int endOffset);
    bool snapPoint(int offset);
    bool snapToPlayRange(int offset);
    bool snapToMarkers(int offset);
    bool snapToElementEdges(int offset);
    bool isOnSnapCandidate(int offset);

    // Every element's start and end in track order, then the moving manager's extra times.
    std::vector<int> collectElementEdges();
    // Sets the mouse time so the edge at `offset` falls on `candidate` when it is within reach.
    static bool trySnap(int offset, int candidate);
    // The candidate nearest to the edge by whole pixels; the first of equals wins.
    static std::optional<int> nearest(const std::vector<int>& candidates, int edgeTime);

    std::shared_ptr<ElementMouseMoving> moving;
    std::shared_ptr<ElementVerticalResizing> verticalResizing;
    std::shared_ptr<ElementFromLib> fromLib;
    std::shared_ptr<ElementPlacement> placement;
    std::shared_ptr<ElementResizing> resizing;
    std::shared_ptr<TimeRuler> timeRuler;
};

} // namespace ks
