#pragma once
// The base of the timeline's input handlers. The composition area owns one chain of managers and
// offers every mouse and key event to each of them in a fixed order; a manager that takes an
// event marks it handled, and the managers after it leave a handled event alone. Each manager
// owns one gesture and its enabled flag tells that the gesture is in progress. Main thread only.
#include "core/KeyShortcut.h"

#include "fw/Events.h"

#include <functional>
#include <memory>
#include <vector>

namespace ks {

class TrackList;

class TrackEventManager {
public:
    explicit TrackEventManager(std::shared_ptr<TrackList> trackList);
    virtual ~TrackEventManager();
    TrackEventManager(const TrackEventManager&) = delete;
    TrackEventManager& operator=(const TrackEventManager&) = delete;

    virtual bool isEnabled();
    virtual void setEnabled(bool value);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    virtual void mouseMove(fw::MouseEvent& event);
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    virtual void mouseWheel(fw::MouseEvent& event);
    // Skips a handled event; otherwise runs the matching shortcuts (which do not mark the event),
    // then takes Escape when it cancelled an operation in progress.
    virtual void keyDown(fw::KeyEvent& event);
    virtual void keyUp(fw::KeyEvent& event);
    virtual void drawOverlay();
    virtual void update();
    // Abandons the operation in progress, undoing its provisional changes and clearing the
    // enabled flag; true when there was one.
    virtual bool cancelOperation();
    // Whether elements of the show are out of their tracks in this manager's hands: no undo step
    // may be taken then. A manager whose gesture outlasts its enabled flag says so here.
    virtual bool isHoldingElements() { return enabled; }

    void addKeyShortcut(KeyShortcut shortcut, std::function<void()> action);
    const std::vector<CallbackShortcut>& getKeyShortcuts() const { return keyShortcuts; }
    const std::shared_ptr<TrackList>& getTrackList() const { return trackList; }

protected:
    bool enabled = false;
    std::vector<CallbackShortcut> keyShortcuts;
    std::shared_ptr<TrackList> trackList;
};

using TrackEventManagerRef = std::shared_ptr<TrackEventManager>;

} // namespace ks
