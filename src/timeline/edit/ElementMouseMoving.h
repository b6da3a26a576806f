#pragma once
// Moves the selected elements with the mouse, in time and across tracks, and keeps the element
// clipboard. A press on an element arms the move; the first drag lifts the selection out of its
// tracks into one carried row per track; the release drops the rows into the tracks under them.
// Shift keeps the elements at their time, Cmd makes the move a copy, Escape puts everything
// back. A paste or duplicate starts the same kind of move with copies from the clipboard.
// Elements that stay are never cut by a drop: the block stops next to them (or jumps past them
// once nearer the other side), and a move held at its time where they are in the way is refused.
// Main thread only.
#include "timeline/edit/DraggedRow.h"
#include "timeline/edit/EasedColor.h"
#include "timeline/edit/TrackEventManager.h"

#include "model/CopiedPictures.h"
#include "model/ElementList.h"
#include "model/Track.h"

#include <memory>
#include <vector>

namespace ks {

using utils::TrackElements;

class ElementMouseMoving : public TrackEventManager {
public:
    explicit ElementMouseMoving(const std::shared_ptr<TrackList>& trackList);

    void setEnabled(bool value) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void drawOverlay() override;
    void update() override;
    bool cancelOperation() override;

    // --- snapping ----------------------------------------------------------------------------
    void setSnapState(bool startSnapped, bool endSnapped);
    // During a copy move: the moved block's start and the end of its main element.
    std::vector<int> getExtraSnapTimes();
    int getStartOffset() const { return startOffset; }
    int getEndOffset() const { return endOffset; }

    // --- clipboard (ElementClipboard.cpp) ------------------------------------------------------
    void copyElements();
    void cutElements();
    void pasteElements();
    void duplicateElements();
    const std::vector<TrackElements>& getClipboard() const { return clipboard; }

    // --- state read by the tests and the panels -------------------------------------------------
    const std::vector<DraggedRow>& getRows() const { return rows; }
    bool isArmed() const { return pressArmed; }
    bool isCopying() const { return copying; }
    bool isTimeLocked() const { return timeLocked; }
    int getTargetTime() const { return targetTime; }
    int getRowUnderMouse() const { return rowUnderMouse; }
    // The block cannot land where it is held: a drop now puts it back.
    bool isRefused() const { return refused; }
    bool isInsideTracks() const { return insideTracks; }
    const EasedColor& getStartLineColor() const { return startLineColor; }
    const EasedColor& getEndLineColor() const { return endLineColor; }

    static constexpr fw::ColorA normalColor{1.0f, 1.0f, 1.0f, 0.3f};
    static constexpr fw::ColorA lockedColor{1.0f, 0.7f, 0.1f, 0.6f};
    static constexpr fw::ColorA snappedColor{1.0f, 0.0f, 0.8f, 0.5f};
    static constexpr fw::ColorA hiddenColor{1.0f, 1.0f, 1.0f, 0.0f};

private:
    // After elements left the clipboard: its main element is one still there; false (and the
    // clipboard emptied) when none is left.
    bool keepMainInClipboard();
    void addFilterMainElement();
    void addFilterStartTime();
    void addFilterDuration();

    std::vector<TrackElements> takeSelection();
    void prepareMoving(vec2 pressPoint, const std::vector<TrackElements>& entries);
    void updateRows(vec2 position);
    void findRowUnderMouse(vec2 position);
    // Moves `targetTime` from `wantedTime` to the nearest time at which the rows land beside the
    // elements that stay; with the time held, only marks the move refused when they are in the way.
    void fitBetweenStaying();
    void dropElements();
    void reset();
    void drawEdgeLines();
    void pickLineColors();
    // Shift and Cmd of a key event seen during a move take effect at once.
    void applyModifiers(bool shift, bool cmd);
    float originX() const;

    bool pressArmed = false;
    bool copying = false;
    bool timeLocked = false;
    std::vector<TrackElements> originals;
    std::vector<DraggedRow> rows;
    std::vector<TrackElements> clipboard;
    TrackRef clipboardMainTrack;
    AbstractElementRef clipboardMainElement;
    // The clipboard's pictures, so that a paste into another show brings them along.
    CopiedPictures clipboardPictures;
    vec2 lastMousePos{0.0f};
    int targetTime = 0;
    // Where the mouse asks the block to be, before it is fitted between the staying elements.
    int wantedTime = 0;
    bool refused = false;
    int pressTime = 0;
    // The track row of the press: the row a plain move goes back to.
    int pressRow = 0;
    int blockStart = 0;
    int mainDuration = 0;
    double pressSeconds = -1.0;
    vec2 pressPos{0.0f};
    int startOffset = 0;
    int endOffset = 0;
    bool insideTracks = true;
    // A paste whose first layouts fall between tracks starts at the anchor's row.
    int rowUnderMouse = 0;
    bool startSnapped = false;
    bool endSnapped = false;
    EasedColor startLineColor{normalColor, normalColor};
    EasedColor endLineColor{normalColor, normalColor};
    // Held weakly by the hooks on the track list.
    std::shared_ptr<ElementMouseMoving*> alive = std::make_shared<ElementMouseMoving*>(this);
};

} // namespace ks
