// The view-moving half of the timeline window: zoom, the view actions and following the selection.
#include "timeline/TimelineWindow.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "elements/AbstractElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "timeline/Composition.h"

#include <algorithm>

namespace ks {

namespace {

// Within the play range.
int clampToShow(int t)
{
    // The upper bound is applied last, so if the range were ever inverted the end time would win.
    return std::min(showEndTime, std::max(t, showStartTime));
}

} // namespace

float TimelineWindow::clampZoom(double requested) const
{
    // The floor is the smaller of the current and the fit zoom, but never below minTimelineZoom.
    // With a minimum of 0.01, a fit of 0.05 and a current zoom of 0.1, a request for 0.03 gives
    // 0.05. At a current zoom of 0.02 the floor is 0.02, so a view already below fit is not forced
    // up to it.
    const double lowest = std::max(static_cast<double>(minTimelineZoom),
                                   std::min(static_cast<double>(timelineZoom), static_cast<double>(composition->getFitZoom())));
    return static_cast<float>(std::min(static_cast<double>(maxTimelineZoom), std::max(lowest, requested)));
}

void TimelineWindow::setZoom(float requested)
{
    setTimelineZoom(clampZoom(requested));
}

void TimelineWindow::zoomAroundCursor(float requested)
{
    // The cursor's distance from the left edge of the view, which has to be measured before the
    // zoom changes.
    const float old = utils::timeToPixels(currentTime) + contentRect.x1 - viewRect.x1;
    setTimelineZoom(clampZoom(requested));
    const float c = utils::timeToPixels(currentTime);
    const float w = viewRect.getWidth();
    // A cursor outside the view is centred; one inside moves 40% of the way to the centre. With a
    // width of 1000, old at 200 and c at 900, the target is 0.4 * 400 + 0.6 * 700 = 580, which
    // puts the cursor at 320.
    const float f = (old < 0.0f || old > w) ? 1.0f : 0.4f;
    const float target = f * (c - w * 0.5f) + (1.0f - f) * (c - old);
    composition->onZoomChanged();
    horizontalBar.setOffset(target);
    resize();
}

void TimelineWindow::zoomIn()
{
    // The two factors are not inverses: zooming in and then out takes 1.0 to 1.8 and then to 1.08.
    zoomAroundCursor(timelineZoom * 1.8f);
}

void TimelineWindow::zoomOut()
{
    zoomAroundCursor(timelineZoom * 0.6f);
}

void TimelineWindow::scrollToTime(int ms)
{
    // Half a view width is subtracted so that the time lands in the middle; times near zero ask
    // for a negative offset.
    horizontalBar.scrollTo(utils::timeToPixels(ms) - viewRect.getWidth() * 0.5f);
}

// The checks are independent, so several actions can run in one call, each starting from the
// scroll position and time the earlier ones left.
void TimelineWindow::takeViewActions()
{
    namespace a = action;
    if (takeAction(a::ZoomIn))
        zoomIn();
    if (takeAction(a::ZoomOut))
        zoomOut();
    if (takeAction(a::PageRight)) {
        // Read before the bar moves, because the new time is worked out from the old offset. From
        // 2000 with a width of 1000 it becomes pixel 3500, the middle of the page that starts at
        // 3000. During playback the time is left alone.
        const float before = scroll[0];
        horizontalBar.scrollForward(horizontalBar.getViewLength());
        if (!isPlaying)
            currentTime = clampToShow(utils::pixelsToTime(viewRect.getWidth() * 1.5f + before));
    }
    if (takeAction(a::PageLeft)) {
        // Same idea to the left: from 2000 the time goes to pixel 1500, the middle of the page
        // that starts at 1000.
        const float before = scroll[0];
        horizontalBar.scrollBackward(horizontalBar.getViewLength());
        if (!isPlaying)
            currentTime = clampToShow(utils::pixelsToTime(viewRect.getWidth() * -0.5f + before));
    }
    if (takeAction(a::GoToShowStart)) {
        // The first use moves the time to the start and centres it; a repeat, with the time
        // already there, scrolls to the very left.
        if (currentTime == showStartTime) {
            horizontalBar.scrollTo(0.0f);
        } else {
            currentTime = showStartTime;
            scrollToTime(showStartTime);
        }
        onSetTime.call(currentTime);
    }
    if (takeAction(a::GoToShowEnd)) {
        if (currentTime == showEndTime) {
            horizontalBar.scrollTo(horizontalBar.getMaxOffset());
        } else {
            currentTime = showEndTime;
            scrollToTime(showEndTime);
        }
        onSetTime.call(currentTime);
    }
    if (takeAction(a::CentreShowStart))
        scrollToTime(showStartTime);
    // Leaves the current time 50 pixels in from the left edge instead of centring it.
    if (takeAction(a::ScrollToCurrentTime))
        horizontalBar.scrollTo(utils::timeToPixels(currentTime) - 50.0f);
    if (takeAction(a::SyncGroupSelection)) {
        for (const auto& group : trackList->getGroups()) {
            // A group without a handle counts as not editing and is deselected.
            const auto& handle = group->getTrackHandle();
            if (handle && handle->isEditing())
                group->select();
            else
                group->deselectAll();
        }
        followSelectedGroup();
    }
    if (takeAction(a::ScrollToSelectedGroup))
        followSelectedGroup();
    if (takeAction(a::ScrollToSelection)) {
        followMainElement();
        followSelectedGroup();
    }
}

void TimelineWindow::followMainElement()
{
    const AbstractElementRef e = trackList->getMainElement();
    const int t = currentTime;
    const bool inView = visibleStartTime <= t && t <= visibleEndTime;
    // With no main element, or with the current time inside it, the current time is what must stay
    // visible, and the view moves only if it is not.
    if (!e || (e->startTime <= t && t <= e->endTime)) {
        if (!inView)
            scrollToTime(t);
        return;
    }
    const int s = e->startTime;
    // An element starting left of the view gets its start 10 pixels inside the left edge. One
    // starting right of it gets its end 10 pixels inside the right edge: an end at pixel 5000 and
    // a width of 1000 give offset 4010. A start already in view causes no scroll.
    if (s < visibleStartTime)
        horizontalBar.scrollTo(utils::timeToPixels(s) - 10.0f);
    else if (s > visibleEndTime)
        horizontalBar.scrollTo(utils::timeToPixels(s + e->getDuration() - utils::pixelsToTime(viewRect.getWidth())) + 10.0f);
}

void TimelineWindow::followSelectedGroup()
{
    const TrackGroupRef g = trackList->getSelectedGroup();
    if (!g)
        return;
    const auto tracks = trackList->getTracks();
    if (tracks.empty())
        return;
    // Subtracting the first track's top turns screen positions into scroll offsets, whatever the
    // current scroll is.
    const float top = tracks.front()->getRect().y1;
    const Rectf bounds = g->getBounds();
    // Both checks use the bounds copied above, so the first scroll does not disturb the second. If
    // the group sticks out at both ends, the bottom alignment is applied last.
    if (bounds.y1 < compositionRect.y1)
        verticalBar.scrollTo(bounds.y1 - top);
    if (bounds.y2 > compositionRect.y2)
        verticalBar.scrollTo(bounds.y2 - top - compositionRect.getHeight());
}

void TimelineWindow::followSelection()
{
    followMainElement();
    followSelectedGroup();
}

} // namespace ks
