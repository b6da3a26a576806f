#pragma once
// The arrow keys on the timeline. Without Cmd they navigate: Left and Right jump the playback
// cursor to the previous or next boundary (element edges, shown markers, the play range) and
// select the element under it in the selected track, Up and Down select under the cursor in the
// track above or below, Shift extends from the selection origin and Alt nudges the cursor by a
// pixel. With Cmd they edit the main element: the first such key lifts it out of its track, the
// next ones move it between boundaries, swap it with a touching neighbour, move it across tracks,
// stretch it over several tracks or move one edge; releasing Cmd or pressing the mouse puts it
// back, one copy per track of its span. The enabled flag means an element is lifted. Main thread
// only.
#include "timeline/edit/EditingElementsManager.h"

#include <memory>
#include <vector>

namespace ks {

class SelectionOrigin;
class Track;

class ElementKeyMoving : public EditingElementsManager {
public:
    ElementKeyMoving(std::shared_ptr<TrackList> trackList, std::shared_ptr<SelectionOrigin> origin);

    void mouseDown(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void drawOverlay() override;
    std::vector<AbstractElementRef> getEditedElements() override;

    void liftMainElement();
    void commitKeyMove();

    const AbstractElementRef& getLifted() const { return lifted; }
    int getFirstTrack() const { return firstTrack; }
    int getLastTrack() const { return lastTrack; }

    // Extra distance Left and Right skip while the show plays, ms.
    int playSkip = 500;

private:
    void navigateVertical(int delta, bool shift);
    void navigateHorizontal(bool right, bool shift);
    void nudge(bool right);
    void cmdHorizontal(bool right);
    void moveEdge(bool right);
    void moveTracks(int delta);
    void spanTracks(int delta);
    bool swapWithNeighbour(bool right);
    void moveLiftedToBoundary(bool right);
    // Deselects everything, then makes the last element of the track under the cursor main.
    AbstractElementRef selectAtCursor(const std::shared_ptr<Track>& track);
    void updateOrigin(const AbstractElementRef& selected, bool shift);
    void refreshTrackSelection();
    int clampTrack(int index);
    std::vector<int> boundaries();

    AbstractElementRef lifted;
    int firstTrack = 0;
    int lastTrack = 0;
    std::shared_ptr<SelectionOrigin> origin;
};

} // namespace ks
