#pragma once
// The 35-pixel time strip at the top of the timeline window: labelled ticks for the zoom, the
// play range with its two handles, the markers, the preview's selection loop and, while playing
// with the devices, their progress. Over the whole timeline it draws the playback cursor, the
// mouse-time guide and the marker lines. The mouse moves the cursor, drags the play range's ends
// and selects and moves markers; M adds a marker, O and I set the range ends. It publishes the
// visible time range every frame. A page (Content) of the timeline window; main thread only.
#include "draw/TextLabel.h"
#include "ui/AssetTexture.h"
#include "ui/Content.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class TrackList;

class TimeRuler : public Content {
public:
    // The ticks of the visible range at the current zoom.
    struct TickPlan {
        int major = 0;
        int minor = 0;
        std::vector<int> times;
        std::vector<std::string> labels;
    };

    // contentRect scrolls with the timeline (its left edge is the x of time 0); visibleRect is the
    // window's clip, whose top 35 pixels the ruler takes.
    TimeRuler(Rectf& contentRect, Rectf& visibleRect, std::shared_ptr<TrackList> trackList);

    void update() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    void activate() override;
    void draw() override;
    void drawOverlay() override;
    bool newRender() override;

    // A drag of the cursor or a range end is on, or markers moved in this drag.
    bool isDragging() const;

    // Marker operations on the process-wide list.
    static void addMarker(int time);
    void deleteSelectedMarkers();
    // Time of the marker within 6 pixels of p in the marker band; none when hidden or absent.
    std::optional<int> nearestMarker(vec2 p) const;
    TickPlan tickPlan() const;

    // Screen x of a time.
    float xOf(int time) const;

    const Rectf& getRulerRect() const { return rulerRect; }
    const Rectf& getHandleStrip() const { return handleStrip; }
    const Rectf& getMarkerStrip() const { return markerStrip; }
    int getAnchorIndex() const { return anchorIndex; }

    static constexpr float height = 35.0f;
    static const std::array<int, 18> majorSteps;
    static const std::array<int, 18> minorSteps;

private:
    static void sortMarkers();
    static void deselectAllMarkers();
    void layoutStrips();
    void endDrags();

    int anchorIndex = -1;
    bool markersMoved = false;
    bool draggingMarkers = false;
    bool markerClicked = false;
    int lastDragTime = 0;
    Rectf rulerRect;
    Rectf handleStrip;
    Rectf markerStrip;
    Rectf markerImageRect{0.0f, 0.0f, 10.0f, 10.0f};
    AssetTexture startHandleTexture{"tri02.png"};
    AssetTexture endHandleTexture{"tri01.png"};
    vec2 lastMousePos{-1.0e6f, -1.0e6f};
    bool draggingCursor = false;
    bool draggingStart = false;
    bool draggingEnd = false;
    bool hoverHandle = false;
    int cachedShowStart = 0;
    int cachedShowEnd = 0;
    float cachedZoom = 0.0f;
    bool cachedDeviceSync = false;
    Color cursorColor;
    ColorA guideColor;
    ColorA guideTargetColor;
    std::array<float, 4> guideSnap{0.01f, 0.01f, 0.01f, 0.01f};
    float guideEase = 0.3f;
    std::vector<int> highlightTimes;
    Rectf cachedParentRect;
    std::shared_ptr<TrackList> trackList;
    bool keyReady = true;
    // Tick labels kept between renders; only changed texts are measured again.
    std::vector<TextLabel> tickLabels;
    // The queues keep their listeners after the ruler is gone; they check this first.
    std::shared_ptr<TimeRuler*> self;
};

} // namespace ks
