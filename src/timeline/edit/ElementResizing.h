#pragma once
// Changes the length of elements by dragging an edge: the start or end of an element, or the
// joint where one ends and the next begins. Every selected element of every track changes with
// the one under the mouse; with Alt they are stretched proportionally over their common range.
// During a resize the elements are out of their tracks and held here; the release puts them back
// through the insertion rule. A double click extends an edge to the next stop. Main thread only.
#include "timeline/edit/EditingElementsManager.h"

#include "model/Track.h"

#include <memory>
#include <vector>

namespace ks {

enum class ResizeEdge : int { None = 0, End = 1, Joint = 2, Start = 3 };

struct ResizeElement {
    AbstractElementRef element;
    int startTime = 0;
    int endTime = 0;
    double relStart = -1.0;
    double relEnd = -1.0;
    double lengthScale = 0.0;
};

// Collected elements of one track in which each starts where the previous one ends.
struct ResizeRun {
    int start = 0;
    int end = 0;
    std::vector<ResizeElement> elements;
};

struct ResizeTrack {
    TrackRef track;
    std::vector<ResizeRun> runs;
};

class ElementResizing : public EditingElementsManager {
public:
    explicit ElementResizing(std::shared_ptr<TrackList> trackList);
    ~ElementResizing() override;

    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool cancelOperation() override;
    void drawEditedElements() override;
    std::vector<AbstractElementRef> getEditedElements() override;

    void prepareResizing();

    bool isHovering() const { return hovering; }
    ResizeEdge getEdgeKind() const { return edgeKind; }
    int getEdgeTime() const { return edgeTime; }
    const std::vector<ResizeTrack>& getRecords() const { return trackRecords; }

    static constexpr float edgeReach = 6.0f;
    static constexpr float minElementPixels = 20.0f;

private:
    bool findEdge(vec2 position);
    ResizeEdge detectEdgeKind();
    void collectElements();
    void computeRange();
    void applyResize();
    void separateRuns(ResizeTrack& record, bool right);
    void refreshKeptSizes(ResizeTrack& record);
    void commitResize();
    void resetEdge();
    void extendToNeighbours();
    std::vector<int> collectStops(const ResizeTrack& record, const std::vector<int>& common) const;
    static std::vector<ResizeElement*> elementsOf(ResizeTrack& record);

    bool altDown = false;
    bool hovering = false;
    ResizeEdge edgeKind = ResizeEdge::None;
    TrackRef hoverTrack;
    int edgeTime = -1;
    int dragTime = -1;
    int rangeStart = 0;
    int rangeEnd = 0;
    std::vector<ResizeTrack> trackRecords;
};

} // namespace ks
