#pragma once
// The scrollable window in which the show is edited: the time ruler on top, the composition area
// (track groups, with all timeline editing) under it, then the music and the video track. The four
// areas share one scrolled content rectangle, so a time lies at the same x in each, and each area
// is rendered into a cached picture of its own, re-rendered only when its content asks. The window
// zooms with Alt/Cmd and the wheel around the mouse, zooms around the playback cursor on request,
// takes the actions that move the view, and scrolls by itself while an edit is dragged past the
// composition area, replaying the last mouse event so the edit follows. Main thread only.
#include "ui/ScrollableWindow.h"

#include "fw/Events.h"
#include "fw/Fbo.h"
#include "fw/Geometry.h"
#include "fw/Texture.h"

#include <memory>

namespace ks {

class Composition;
class History;
class MediaPlayback;
class TimeRuler;
class TrackList;

class TimelineWindow : public ScrollableWindow {
public:
    TimelineWindow(Rectf& parentRect, std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback,
                   std::shared_ptr<History> history);
    ~TimelineWindow() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void createFbo() override;

    void layoutAreas();
    // Zooms so that the playback cursor keeps its place, or comes into the middle when it was out
    // of view.
    void zoomAroundCursor(float requested);
    void zoomIn();
    void zoomOut();
    // The clamped zoom without moving the view.
    void setZoom(float requested);
    // Centres a time in the view, smoothly.
    void scrollToTime(int ms);
    void followMainElement();
    void followSelectedGroup();
    void followSelection();
    void updateAutoScroll(vec2 p);
    void stopAutoScroll();
    void updateScrollbarVisibility();
    void updateContentRectPosition();

    // A requested zoom clamped: never above the largest, never below the smaller of the current
    // and the fit zoom.
    float clampZoom(double requested) const;

    const std::shared_ptr<Composition>& getComposition() const { return composition; }
    const std::shared_ptr<TimeRuler>& getTimeRuler() const { return timeRuler; }
    bool isTooSmall() const { return collapsed; }

    static constexpr float rulerHeight = 35.0f;
    static constexpr float compositionTop = 36.0f;
    static constexpr float mediaTrackHeight = 50.0f;
    static constexpr float minCompositionHeight = 80.0f;
    static constexpr float minSize = 16.0f;
    static constexpr float autoScrollInset = 10.0f;

    gl::FboRef rulerFbo, audioFbo, videoFbo;
    gl::TextureRef rulerTexture, audioTexture, videoTexture;
    Rectf rulerRect, compositionRect, audioRect, videoRect;
    bool rulerNeedsRender = true;
    bool compositionNeedsRender = true;
    bool audioNeedsRender = true;
    bool videoNeedsRender = true;
    bool autoScrollLeft = false;
    bool autoScrollRight = false;
    bool autoScrollUp = false;
    bool autoScrollDown = false;
    vec2 autoScrollSpeed{0.0f, 0.0f};
    vec2 lastMousePos{0.0f, 0.0f};
    // 0 move, 1 drag.
    int lastMouseEventKind = 0;
    // The window rect: the parent as of the last layout.
    Rectf windowRect;

private:
    void setupScrollbars();
    void takeViewActions();
    void replayMouse();
    // The display factors of the media areas; 0 while the window has no media track contents.
    float audioFactor() const;
    float videoFactor() const;
    // Content rect size the last layout saw.
    vec2 appliedContentSize() const;

    std::shared_ptr<Composition> composition;
    std::shared_ptr<TimeRuler> timeRuler;
    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::shared_ptr<TrackList> trackList;
    float lastAudioFactor = 0.0f;
    float lastVideoFactor = 0.0f;
    // Callbacks on process-wide queues hold this weakly: the queues may outlive the window.
    std::shared_ptr<TimelineWindow*> self;
};

} // namespace ks
