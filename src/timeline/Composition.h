#pragma once
// The track area of the timeline window, below the time ruler: the show's track groups one under
// another. It edits nothing itself; it hands every mouse and key event to the chain of timeline
// event managers, in one fixed order, and each manager decides from the handled mark and its own
// state whether the event is its own. Besides, it keeps the scrollable content rectangle as large
// as the show (never smaller than the view), publishes the time under the mouse and the x of time
// 0, draws the track list with a hint over an empty view, and answers the window's questions
// while a drag runs. Main thread only.
#include "timeline/edit/TrackEventManager.h"
#include "ui/Content.h"

#include "fw/Geometry.h"

#include <memory>
#include <vector>

namespace ks {

class SelectionOrigin;
class SimpleText;
class TimeRuler;
class TrackList;

class Composition : public Content {
public:
    // The content rectangle is the window's scrollable area (x of time 0 at its left edge), the
    // view rectangle its visible part; the window keeps both.
    Composition(Rectf* contentRect, Rectf* viewRect, std::shared_ptr<TrackList> trackList,
                std::shared_ptr<TimeRuler> timeRuler);
    ~Composition() override;

    // Builds the managers and the chain.
    void setup();

    void update() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    // Unlike a plain page, no components to resize: the size follows the show.
    void activate() override;
    void draw() override;
    void drawOverlay() override;
    // The own flag or the track list's (the question clears both).
    bool newRender() override;

    // The groups' height, or the view's when that is larger (the content then pinned to it).
    void updateHeight();
    // The later of the show end and the kept end plus 400 pixels, or the music plus two
    // minutes; the view's width when that is larger (pinned to its left edge).
    void updateWidth();
    void updateSize();
    // After the window zoomed around the mouse: the time under the last drag position follows.
    void onZoomChanged();
    // After the window scrolled the content under a resting mouse.
    void updateMouseTime();
    bool isDraggingHorizontally();
    bool isDraggingVertically();
    bool isDragging();
    // The zoom at which the music with two minutes after it and the show end with its margin
    // both fit the visible width.
    float getFitZoom() const;

    // Whether a manager holds elements out of their tracks (undo steps wait for its end).
    bool isGestureEngaged();
    // Whether draw shows the hint: the current view holds no group.
    bool showsHint();
    const std::shared_ptr<SimpleText>& getEmptyText() const { return emptyText; }
    // The chain in forwarding order.
    std::vector<TrackEventManagerRef>& getManagers() { return managers; }
    // The anchor of range selections, shared by the click and arrow-key selection.
    const std::shared_ptr<SelectionOrigin>& getSelectionOrigin() const { return selectionOrigin; }
    vec2 getLastDragPos() const { return lastDragPos; }
    int getKeptShowEnd() const { return keptShowEnd; }

    // Room after the show end, in pixels.
    static constexpr float endMargin = 400.0f;
    // Room after the music, in milliseconds.
    static constexpr int musicMargin = 120000;

private:
    void setMouseTime(float x);

    Rectf lastRect;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<TimeRuler> timeRuler;
    std::shared_ptr<SimpleText> emptyText;
    vec2 lastDragPos{0.0f, 0.0f};
    int lastShowStart = 0;
    // The show end the width follows: while the end is dragged, only a later one is taken.
    int keptShowEnd = 0;
    std::shared_ptr<SelectionOrigin> selectionOrigin;
    std::vector<TrackEventManagerRef> managers;
    // Members of the chain the drag queries ask; empty until their managers exist.
    TrackEventManagerRef trackHandleMoving;
    TrackEventManagerRef elementPlacement;
    TrackEventManagerRef elementResizing;
    TrackEventManagerRef elementVerticalResizing;
    TrackEventManagerRef elementMouseMoving;
    TrackEventManagerRef elementAreaSelection;
};

} // namespace ks
