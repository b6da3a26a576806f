#pragma once
// Stretches elements across neighbouring tracks. A press on the top or bottom border of a track
// where an element lies under the mouse, then a drag up or down, gives every track passed over a
// copy of the selection; a sideways drag beyond a threshold shifts the copies into a staircase
// towards the mouse time; with Shift, image and crossfade copies each show their slice of one
// picture laid over the whole block. A double click fills the free tracks in that direction.
// During the drag the selection is out of its tracks, held here; the release puts the copies in
// through the insertion rule and Escape puts the originals back. Main thread only.
#include "timeline/edit/EasedColor.h"
#include "timeline/edit/TrackEventManager.h"

#include "model/ElementList.h"
#include "model/Track.h"

#include <memory>
#include <vector>

namespace ks {

enum class VerticalEdge : int { None = 0, Top = 1, Bottom = 2 };

class ElementVerticalResizing : public TrackEventManager {
public:
    explicit ElementVerticalResizing(std::shared_ptr<TrackList> trackList);
    ~ElementVerticalResizing() override;

    void setEnabled(bool value) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void drawOverlay() override;
    void update() override;
    bool cancelOperation() override;

    // --- snapping ---------------------------------------------------------------------------
    void setSnapped(bool snapped);
    // The time of the selection edge that follows the mouse.
    int getDraggedEdgeTime();

    VerticalEdge getSide() const { return side; }
    bool isHovering() const { return hovering; }
    bool isTimeMoved() const { return timeMoved; }
    bool isSpread() const { return spread; }
    int getTrackIndex() const { return trackIndex; }
    int getOtherEnd() const { return otherEnd; }
    int getTargetIndex() const { return targetIndex; }
    const std::vector<utils::TrackElements>& getOriginals() const { return originals; }
    const std::vector<utils::TrackElements>& getCopies() const { return copies; }
    const EasedColor& getStartLineColor() const { return startLineColor; }
    const EasedColor& getEndLineColor() const { return endLineColor; }

    static constexpr float bandOutside = 7.0f;
    static constexpr float bandInside = 6.0f;
    static constexpr float sideThreshold = 20.0f;
    static constexpr float spreadSideThreshold = 50.0f;
    static constexpr float virtualTrackHeight = 40.0f;
    static constexpr int cursorVerticalResize = 1;
    static constexpr fw::ColorA snappedColor{1.0f, 0.0f, 0.8f, 0.5f};
    static constexpr fw::ColorA freeColor{1.0f, 1.0f, 1.0f, 0.3f};
    static constexpr fw::ColorA hiddenColor{1.0f, 1.0f, 1.0f, 0.0f};

private:
    void findBorder(vec2 p);
    void takeSelection();
    int findOtherEnd() const;
    void applyDrag(vec2 p);
    int targetTrackIndex(vec2 p, bool up) const;
    void buildCopies(int offset);
    void spreadCopy(const AbstractElementRef& copy, int i, int j);
    void commitCopies();
    void resetState();
    void fillFreeTracks();
    void applyShift(bool shift);
    void drawGhosts();
    void drawCopies();
    void clearCopyLists();

    bool spread = false;
    bool hovering = false;
    bool timeMoved = false;
    VerticalEdge side = VerticalEdge::None;
    AbstractElementRef hitElement;
    int trackIndex = -1;
    int otherEnd = -1;
    int targetIndex = -1;
    int pressTime = -1;
    vec2 pressPos{0.0f};
    vec2 currentPos{0.0f};
    float overshoot = 0.0f;
    std::vector<utils::TrackElements> originals;
    std::vector<utils::TrackElements> copies;
    // The times of each copies list, kept for the insertion rule.
    std::vector<std::vector<utils::TimeSpan>> copyTimes;
    EasedColor startLineColor{freeColor, freeColor, {0.01f, 0.01f, 0.01f, 0.01f}, 0.4f};
    EasedColor endLineColor{freeColor, freeColor, {0.01f, 0.01f, 0.01f, 0.01f}, 0.4f};
    int selectionStart = -1;
    int mainDuration = -1;
    // Held weakly by the hooks on the track list.
    std::shared_ptr<ElementVerticalResizing*> alive = std::make_shared<ElementVerticalResizing*>(this);
};

} // namespace ks
