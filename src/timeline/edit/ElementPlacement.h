#pragma once
// Lays a new element onto the timeline. Another manager creates it with no length at the time
// where placing starts and hands it over; from then until the next press or release the element
// runs from that anchor to the time under the mouse, over the tracks from the target tracks to
// the one under the mouse, shown as translucent copies (one per track of the show, index-aligned
// with the tracks at hand-over). A press or release puts one copy into each track of the range;
// Escape abandons it. Image copies are fitted to their tracks: with Shift as one picture over the
// whole range, else per track and, for a library drop, per group. Main thread only.
#include "timeline/edit/EditingElementsManager.h"

#include "model/Track.h"

#include <memory>
#include <vector>

namespace ks {

class ElementPlacement : public EditingElementsManager {
public:
    explicit ElementPlacement(std::shared_ptr<TrackList> trackList);

    // Starts (or restarts) a placement of `element`, given with start == end, from `tracks`.
    // `fitGroups`: the copies are fitted to the track groups they span (library drops).
    void addElement(AbstractElementRef element, std::vector<TrackRef> tracks, bool fitGroups);

    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    // Abandons a placement; always false, so the Escape that caused it stays unhandled.
    bool cancelOperation() override;
    void drawEditedElements() override;
    std::vector<AbstractElementRef> getEditedElements() override;

    bool isPending() const { return pending; }
    bool isSpread() const { return spread; }
    int getFirstTrackIndex() const { return firstTrack; }
    int getLastTrackIndex() const { return lastTrack; }
    int getAnchorTime() const { return anchorTime; }

private:
    void applyShift(bool shift);
    void refreshCopies();
    void broadcastPairs();
    void updateRange(const vec2& position);
    void stretchTo(int32_t time);
    void commit();
    void reset();
    // Fits copy `index` to its track within `list`; only image and crossfade copies change.
    void fitCopy(size_t index, const TrackRef& track, const std::vector<TrackRef>& list, bool keepSize,
                 bool resetAspect, int preset);
    void spreadFit();
    void groupFit();
    bool rangeValid(size_t trackCount) const;
    void onMouse(fw::MouseEvent& event);

    bool spread = false;
    bool fitGroups = false;
    std::vector<TrackRef> targetTracks;
    std::vector<AbstractElementRef> copies;
    int32_t anchorTime = -1;
    bool pending = false;
    int firstTrack = -1;
    int lastTrack = -1;
    bool trackFilterAdded = false;
};

} // namespace ks
