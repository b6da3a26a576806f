/*
 * Stacks the areas of the timeline over one scrolled content rectangle and passes updates, input
 * and drawing on to their contents. resize() does the layout: it sets the area rectangles, the
 * cached pictures, the scroll bars and the content's position, then remembers the scroll and size
 * it used. update() compares these with the current values and calls resize() on a difference, so
 * code that merely scrolls can leave the layout to the next frame. The mouse handlers record the
 * last event and the auto-scroll directions, which update() acts on each frame until they are
 * cleared.
 */
#include "timeline/TimelineWindow.h"

#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "timeline/Composition.h"
#include "timeline/MediaTrackContent.h"
#include "timeline/TimeRuler.h"
#include "timeline/history/History.h"
#include "ui/UiComponent.h"
#include "utils/Geometry.h"
#include "utils/MouseEvent.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ks {

namespace {

constexpr float verticalStep = 40.0f;
const ColorA background(0.08f, 0.08f, 0.08f, 1.0f);

vec2 positionOf(const fw::MouseEvent& event)
{
    return vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
}

} // namespace

TimelineWindow::TimelineWindow(Rectf& parentRect_, std::shared_ptr<TrackList> trackList_,
                               std::shared_ptr<MediaPlayback> mediaPlayback_, std::shared_ptr<History> history)
    : ScrollableWindow(parentRect_), mediaPlayback(std::move(mediaPlayback_)), trackList(std::move(trackList_)),
      self(std::make_shared<TimelineWindow*>(this))
{
    windowRect = parentRect;
    contentRect = parentRect;
    lastContentSize = parentRect.getSize();
    setupScrollbars();
    trackList->setup(&contentRect, &compositionRect);

    timeRuler = std::make_shared<TimeRuler>(contentRect, windowRect, trackList);
    composition = std::make_shared<Composition>(&contentRect, &compositionRect, trackList, timeRuler);
    // The order of these pushes fixes the numbers that draw() uses: 0 composition, 1 ruler, 2
    // audio, 3 video.
    contents.push(composition);
    contents.push(timeRuler);
    if (mediaPlayback) {
        contents.push(std::make_shared<AudioTrackContent>(contentRect, audioRect, mediaPlayback));
        contents.push(std::make_shared<VideoTrackContent>(contentRect, videoRect, mediaPlayback));
    }
    contents.activateAll();
    activeContent.reset();

    onGroupAppended.add([weak = std::weak_ptr<TimelineWindow*>(self)] {
        if (auto window = weak.lock())
            (*window)->verticalBar.scrollTo((*window)->verticalBar.getMaxOffset());
    });
    if (history) {
        history->callbackRestored = [weak = std::weak_ptr<TimelineWindow*>(self)] {
            if (auto window = weak.lock())
                (*window)->followSelection();
        };
        // Reading a show appended its groups one by one, each scrolled to: a show starts at its
        // first group.
        history->callbackStarted = [weak = std::weak_ptr<TimelineWindow*>(self)] {
            if (auto window = weak.lock())
                (*window)->verticalBar.setOffset(0.0f);
        };
    }
    // Has to come after the contents are made, because resize() calls into the composition.
    resize();
}

TimelineWindow::~TimelineWindow() = default;

void TimelineWindow::setupScrollbars()
{
    scroll[0] = scroll[1] = lastScroll[0] = lastScroll[1] = 0.0f;
    collapsed = false;
    // Both bars work on the same pair of offsets, x in scroll[0] and y in scroll[1]. The plain
    // wheel is given to the horizontal bar and Shift with the wheel to the vertical one.
    verticalBar.attach(&contentRect, &compositionRect, scroll);
    horizontalBar.attach(&contentRect, &viewRect, scroll);
    verticalBar.alwaysShown = horizontalBar.alwaysShown = true;
    verticalBar.step = verticalBar.wheelFactor = verticalStep;
    horizontalBar.wheelPlain = true;
    horizontalBar.wheelShift = false;
    verticalBar.wheelPlain = false;
    verticalBar.wheelShift = true;
    viewRect = rulerRect = compositionRect = audioRect = videoRect = parentRect;
    createFbo();
}

float TimelineWindow::audioFactor() const
{
    return mediaPlayback ? mediaPlayback->getAudioPlayer().scale : 0.0f;
}

float TimelineWindow::videoFactor() const
{
    return mediaPlayback ? mediaPlayback->getVideoPlayer().scale : 0.0f;
}

vec2 TimelineWindow::appliedContentSize() const
{
    return contentRect.getSize();
}

// --- layout ----------------------------------------------------------------------------------

void TimelineWindow::layoutAreas()
{
    viewRect = parentRect;
    viewRect.x2 -= verticalBar.thickness;
    viewRect.y2 -= horizontalBar.thickness;
    rulerRect = compositionRect = audioRect = videoRect = viewRect;
    rulerRect.y2 = rulerRect.y1 + rulerHeight;
    compositionRect.y1 = viewRect.y1 + compositionTop;
    const float audioHeight = mediaTrackHeight * audioFactor();
    const float videoHeight = mediaTrackHeight * videoFactor();
    // The media tracks are taken off the bottom, with one pixel between areas. For a view from y 0
    // to 600 and both factors 1, the composition runs from 36 to 499, audio from 500 to 550, and
    // video from 551 to the view's end at 600.
    float bottom = compositionRect.y2 - (audioHeight + videoHeight + 1.0f);
    // In a low window the composition keeps its 80 pixels at the cost of the media tracks: with a
    // view from 0 to 150 and both factors 1, bottom would be 49 and becomes 116.
    if (bottom - compositionRect.y1 < minCompositionHeight)
        bottom = std::min(viewRect.y2, compositionRect.y1 + minCompositionHeight);
    compositionRect.y2 = bottom;
    audioRect.y1 = bottom + 1.0f;
    audioRect.y2 = audioRect.y1 + audioHeight;
    videoRect.y1 = audioRect.y2 + 1.0f;
    videoRect.y2 = viewRect.y2;
    compositionRect = Draw::pixelAlign(compositionRect);
    audioRect = Draw::pixelAlign(audioRect);
    videoRect = Draw::pixelAlign(videoRect);
    lastAudioFactor = audioFactor();
    lastVideoFactor = videoFactor();
}

void TimelineWindow::createFbo()
{
    // During a live resize the existing pictures are kept, whatever the new rectangles are,
    // instead of being recreated at each step.
    if (liveResize)
        return;
    recreateFbo(rulerFbo, rulerRect);
    recreateFbo(fbo, compositionRect);
    recreateFbo(audioFbo, audioRect);
    recreateFbo(videoFbo, videoRect);
}

void TimelineWindow::resize()
{
    contents.setDirty();
    // Too small for a layout: the rectangles and pictures stay as they were, and collapsed makes
    // update(), draw() and the wheel handler return at once until a larger size arrives.
    if (parentRect.getHeight() < minSize || parentRect.getWidth() < minSize) {
        collapsed = true;
        return;
    }
    collapsed = false;
    layoutAreas();
    createFbo();
    composition->updateHeight();
    composition->updateWidth();
    // The ruler was given a reference to this rectangle, so it must be current before
    // contents.resize().
    windowRect = parentRect;
    // Comes before the positioning: a bar that is no longer needed sets its offset to 0, and the
    // content has to be placed with that value.
    updateScrollbarVisibility();
    updateContentRectPosition();
    contents.resize();
    lastScroll[0] = scroll[0];
    lastScroll[1] = scroll[1];
    lastContentSize = contentRect.getSize();
}

void TimelineWindow::updateScrollbarVisibility()
{
    verticalBar.needed = contentRect.getHeight() > compositionRect.getHeight();
    if (!verticalBar.needed)
        scroll[1] = 0.0f;
    horizontalBar.needed = contentRect.getWidth() > compositionRect.getWidth();
    if (!horizontalBar.needed)
        scroll[0] = 0.0f;
    verticalBar.updateRects();
    horizontalBar.updateRects();
}

void TimelineWindow::updateContentRectPosition()
{
    const vec2 size = contentRect.getSize();
    // Scrolling moves the content the opposite way. With the composition's corner at (0, 36) and
    // offsets of 100 and 40, the content starts at (-100, -4), so time 0 lies 100 pixels left of
    // the view.
    const vec2 corner = compositionRect.getUpperLeft() - vec2(scroll[0], scroll[1]);
    contentRect = Rectf(corner, corner + size);
}

// --- per frame -------------------------------------------------------------------------------

void TimelineWindow::update()
{
    if (collapsed)
        return;
    // After scrolling, another time lies under a mouse that has not moved, so the mouse time is
    // worked out again once the content is in its new place.
    if (scroll[0] != lastScroll[0] || scroll[1] != lastScroll[1]) {
        resize();
        composition->updateMouseTime();
    }
    if (contentRect.getSize() != lastContentSize)
        resize();
    if (audioFactor() != lastAudioFactor || videoFactor() != lastVideoFactor)
        resize();
    if (autoScrollLeft)
        horizontalBar.scrollBackward(autoScrollSpeed.x);
    if (autoScrollRight)
        horizontalBar.scrollForward(autoScrollSpeed.x);
    if (autoScrollUp)
        verticalBar.scrollBackward(autoScrollSpeed.y);
    if (autoScrollDown)
        verticalBar.scrollForward(autoScrollSpeed.y);
    // A mouse held still outside the area sends no events, so the last one is repeated on each
    // scrolling frame.
    if (autoScrollLeft || autoScrollRight || autoScrollUp || autoScrollDown)
        replayMouse();
    takeViewActions();
    verticalBar.update();
    horizontalBar.update();
    contents.update();
}

void TimelineWindow::replayMouse()
{
    // The event itself is kept within the composition, while the override position carries the
    // real one. With the area ending at x 1000 and the mouse at 1040, the contents get 1000 as
    // position and 1040 as override.
    const vec2 inside(std::clamp(lastMousePos.x, compositionRect.x1, compositionRect.x2),
                      std::clamp(lastMousePos.y, compositionRect.y1, compositionRect.y2));
    const unsigned buttons = lastMouseEventKind == 1 ? fw::mods::LeftDown : 0u;
    utils::ExtendedMouseEvent event(ivec2(static_cast<int>(inside.x), static_cast<int>(inside.y)), fw::MouseEvent::None,
                                    buttons);
    event.setOverridePos(ivec2(static_cast<int>(lastMousePos.x), static_cast<int>(lastMousePos.y)));
    if (lastMouseEventKind == 0)
        contents.mouseMove(event);
    else
        contents.mouseDrag(event);
}

void TimelineWindow::draw()
{
    if (collapsed)
        return;
    // All the contents are asked before anything is rendered, so rendering one area cannot change
    // the answer of another within the frame.
    compositionNeedsRender = contents.newRenderAt(0);
    rulerNeedsRender = contents.newRenderAt(1);
    audioNeedsRender = contents.newRenderAt(2);
    videoNeedsRender = contents.newRenderAt(3);
    Draw::rect(parentRect, background);
    render(compositionNeedsRender, compositionRect, 0, fbo, fboTexture);
    render(audioNeedsRender, audioRect, 2, audioFbo, audioTexture);
    render(videoNeedsRender, videoRect, 3, videoFbo, videoTexture);
    render(rulerNeedsRender, rulerRect, 1, rulerFbo, rulerTexture);
    verticalBar.draw();
    horizontalBar.draw();
    Draw::flush();
}

// --- input -----------------------------------------------------------------------------------

void TimelineWindow::mouseMove(fw::MouseEvent& event)
{
    // The base class handles the event first, so that updateAutoScroll() asks about the
    // composition's drag state as it is after this event.
    ScrollableWindow::mouseMove(event);
    lastMouseEventKind = 0;
    updateAutoScroll(positionOf(event));
    lastMousePos = positionOf(event);
}

void TimelineWindow::mouseDrag(fw::MouseEvent& event)
{
    ScrollableWindow::mouseDrag(event);
    lastMouseEventKind = 1;
    updateAutoScroll(positionOf(event));
    lastMousePos = positionOf(event);
}

void TimelineWindow::mouseDown(fw::MouseEvent& event)
{
    ScrollableWindow::mouseDown(event);
}

void TimelineWindow::mouseUp(fw::MouseEvent& event)
{
    ScrollableWindow::mouseUp(event);
    stopAutoScroll();
}

void TimelineWindow::keyDown(fw::KeyEvent& event)
{
    ScrollableWindow::keyDown(event);
}

void TimelineWindow::keyUp(fw::KeyEvent& event)
{
    ScrollableWindow::keyUp(event);
}

void TimelineWindow::mouseWheel(fw::MouseEvent& event)
{
    if (collapsed)
        return;
    const bool zoomKey = event.isAltDown() || event.isMetaDown() || event.isControlDown();
    if (zoomKey && UiComponent::contains(windowRect, positionOf(event))) {
        // Distance of the mouse time from the view's left edge, taken before the zoom changes.
        // With that time 500 pixels into the content and the content starting 300 left of the
        // view, it is 200. One wheel unit asks for 1.4 times the zoom; unless clamped, the time
        // moves to 700 and the new offset is 700 - 200 = 500, which leaves it under the mouse.
        const float anchor = utils::timeToPixels(mouseTime) + contentRect.x1 - viewRect.x1;
        const double requested = (static_cast<double>(event.getWheelIncrement()) * 0.4 + 1.0) * timelineZoom;
        setTimelineZoom(clampZoom(requested));
        const float x = utils::timeToPixels(mouseTime) - anchor;
        composition->onZoomChanged();
        horizontalBar.setOffset(x);
        resize();
        mouseMove(event);
    }
    verticalBar.mouseWheel(event);
    horizontalBar.mouseWheel(event);
    contents.mouseWheel(event);
}

void TimelineWindow::updateAutoScroll(vec2 p)
{
    stopAutoScroll();
    if (!composition->isDragging())
        return;
    // Scrolling starts 10 pixels before the area's edge: for an area from x 0 to 1000, a
    // horizontal drag scrolls left below 10 and right above 990.
    const Rectf inner(compositionRect.x1 + autoScrollInset, compositionRect.y1 + autoScrollInset,
                      compositionRect.x2 - autoScrollInset, compositionRect.y2 - autoScrollInset);
    if (UiComponent::contains(inner, p))
        return;
    if (composition->isDraggingHorizontally()) {
        autoScrollLeft = p.x < inner.x1;
        autoScrollRight = p.x > inner.x2;
    }
    if (composition->isDraggingVertically()) {
        autoScrollUp = p.y < inner.y1;
        autoScrollDown = p.y > inner.y2;
    }
    autoScrollSpeed = utils::distanceOutsideRect(inner, p);
}

void TimelineWindow::stopAutoScroll()
{
    // The speed may keep its old value, since update() reads it only where one of these flags is
    // set.
    autoScrollLeft = autoScrollRight = autoScrollUp = autoScrollDown = false;
}

} // namespace ks
