#pragma once
// Second in the timeline's chain: hands mouse and key events to the handles of the current
// groups, whose name fields do the renaming, and cancels an edit on Escape before any later
// manager sees the key. Main thread only.
#include "timeline/edit/TrackEventManager.h"

namespace ks {

class TrackHandleEditing : public TrackEventManager {
public:
    explicit TrackHandleEditing(std::shared_ptr<TrackList> trackList);

    // A handled event is left alone; otherwise every handle gets it, also after one took it.
    void mouseDown(fw::MouseEvent& event) override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    // Cancels the edit of every handle; true when one was editing.
    bool cancelOperation() override;
};

} // namespace ks
