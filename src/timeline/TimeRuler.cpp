#include "timeline/TimeRuler.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "model/TrackList.h"
#include "timeline/edit/SelectionTimer.h"
#include "utils/Time.h"

#include <algorithm>
#include <cmath>

namespace ks {

namespace {
constexpr ColorA black{0.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorA blue{0.0f, 0.4765f, 0.7968f, 1.0f};
constexpr ColorA lightBlue{0.0784f, 0.5882f, 0.8745f, 1.0f};
constexpr ColorA white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr ColorA cursorLine{1.0f, 1.0f, 1.0f, 0.5f};
constexpr ColorA magenta{1.0f, 0.0f, 0.8f, 1.0f};
constexpr ColorA red{1.0f, 0.0f, 0.0f, 1.0f};
constexpr ColorA markerColor{1.0f, 1.0f, 0.2f, 0.6f};
constexpr ColorA selectedMarkerColor{1.0f, 1.0f, 0.666f, 1.0f};
constexpr ColorA guideDefault{1.0f, 1.0f, 1.0f, 0.3f};
constexpr float scrollBarWidth = 16.0f;
// Squared pick distance: a press closer than 6 pixels hits a marker.
constexpr float markerPick = 36.0f;
constexpr float minMajorPixels = 120.0f;

constexpr int keyM = 109;
constexpr int keyO = 111;
constexpr int keyI = 105;

bool sameColor(const ColorA& a, const ColorA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
} // namespace

const std::array<int, 18> TimeRuler::majorSteps{10,    20,    50,    100,   200,    500,    1000,    2000,    5000,
                                                10000, 20000, 30000, 60000, 120000, 300000, 600000, 1200000, 2400000};
const std::array<int, 18> TimeRuler::minorSteps{1,    1,    10,   10,    10,    100,   100,   100,   1000,
                                                1000, 1000, 1000, 10000, 10000, 60000, 60000, 60000, 60000};

TimeRuler::TimeRuler(Rectf& contentRect_, Rectf& visibleRect_, std::shared_ptr<TrackList> trackList_)
    : Content(contentRect_, visibleRect_), cachedShowStart(showStartTime), cachedShowEnd(showEndTime),
      cachedZoom(timelineZoom), cachedDeviceSync(isDeviceSync), cursorColor(blue.r, blue.g, blue.b),
      guideColor(guideDefault), guideTargetColor(guideDefault), trackList(std::move(trackList_)),
      self(std::make_shared<TimeRuler*>(this))
{
    layoutStrips();
    cachedParentRect = contentRect;
    dirty = true;
    std::weak_ptr<TimeRuler*> weak = self;
    onRulerMarkColor.add([weak](fw::ColorA color) {
        if (auto ruler = weak.lock())
            (*ruler)->guideTargetColor = color;
    });
    onRulerMarkTimes.add([weak](std::vector<int> times) {
        if (auto ruler = weak.lock())
            (*ruler)->highlightTimes = std::move(times);
    });
}

float TimeRuler::xOf(int time) const
{
    return utils::timeToPixels(time) + contentRect.x1;
}

void TimeRuler::layoutStrips()
{
    const float top = viewRect.y1;
    rulerRect = Rectf(viewRect.x1, top, viewRect.x2, top + height);
    handleStrip = Rectf(viewRect.x1, top + 25.0f, viewRect.x2, top + 35.0f);
    markerStrip = Rectf(viewRect.x1, top + 16.0f, viewRect.x2, top + 25.0f);
}

// --- markers -----------------------------------------------------------------------------------

void TimeRuler::sortMarkers()
{
    std::stable_sort(timeMarkers.begin(), timeMarkers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    timeMarkers.erase(std::unique(timeMarkers.begin(), timeMarkers.end(),
                                  [](const Marker& a, const Marker& b) { return a.time == b.time; }),
                      timeMarkers.end());
}

void TimeRuler::deselectAllMarkers()
{
    for (auto& marker : timeMarkers)
        marker.selected = false;
}

void TimeRuler::addMarker(int time)
{
    showMarkers = true;
    deselectAllMarkers();
    for (const auto& marker : timeMarkers)
        if (marker.time == time)
            return;
    timeMarkers.push_back(Marker{time, time, false, true});
    sortMarkers();
}

void TimeRuler::deleteSelectedMarkers()
{
    std::erase_if(timeMarkers, [](const Marker& m) { return m.selected; });
    anchorIndex = -1;
    sortMarkers();
    dirty = true;
}

std::optional<int> TimeRuler::nearestMarker(vec2 p) const
{
    if (!markerStrip.contains(p) || timeMarkers.empty())
        return std::nullopt;
    const float y = viewRect.y1 + 20.0f;
    float best = 0.0f;
    int bestTime = 0;
    bool found = false;
    for (const auto& marker : timeMarkers) {
        float dx = xOf(marker.time) - p.x;
        float dy = y - p.y;
        float d = dx * dx + dy * dy;
        if (!found || d < best) {
            best = d;
            bestTime = marker.time;
            found = true;
        }
    }
    if (best < markerPick)
        return bestTime;
    return std::nullopt;
}

bool TimeRuler::isDragging() const
{
    return draggingCursor || draggingStart || draggingEnd || markersMoved;
}

// --- frame -------------------------------------------------------------------------------------

void TimeRuler::update()
{
    if (!active)
        return;
    if (!(contentRect == cachedParentRect))
        resize();
    const float origin = contentRect.x1;
    visibleEndTime = utils::pixelsToTime(viewRect.x2 - origin - scrollBarWidth);
    visibleStartTime = utils::pixelsToTime(viewRect.x1 - origin);

    if (takeAction(action::AddMarker))
        addMarker(currentTime);
    if (takeAction(action::DeleteMarkers))
        deleteSelectedMarkers();
    if (takeAction(action::ToggleMarkers)) {
        showMarkers = !showMarkers;
        dirty = true;
    }

    if (!sameColor(guideColor, guideTargetColor)) {
        const bool close = std::abs(guideTargetColor.r - guideColor.r) <= guideSnap[0] &&
                           std::abs(guideTargetColor.g - guideColor.g) <= guideSnap[1] &&
                           std::abs(guideTargetColor.b - guideColor.b) <= guideSnap[2];
        guideColor.r += guideEase * (guideTargetColor.r - guideColor.r);
        guideColor.g += guideEase * (guideTargetColor.g - guideColor.g);
        guideColor.b += guideEase * (guideTargetColor.b - guideColor.b);
        guideColor.a += guideEase * (guideTargetColor.a - guideColor.a);
        if (close)
            guideColor = guideTargetColor;
    }
}

void TimeRuler::resize()
{
    if (!active)
        return;
    layoutStrips();
    dirty = true;
    cachedParentRect = contentRect;
}

void TimeRuler::activate()
{
    active = true;
    // The window may have been laid out while the ruler was hidden.
    layoutStrips();
    cachedParentRect = contentRect;
    dirty = true;
}

bool TimeRuler::newRender()
{
    bool changed = false;
    if (cachedShowStart != showStartTime || cachedShowEnd != showEndTime || cachedZoom != timelineZoom ||
        cachedDeviceSync != isDeviceSync) {
        cachedShowStart = showStartTime;
        cachedShowEnd = showEndTime;
        cachedZoom = timelineZoom;
        cachedDeviceSync = isDeviceSync;
        changed = true;
    }
    changed = SelectionTimer::hasChanged() || changed;
    bool result = dirty || changed || isDeviceSync;
    dirty = false;
    return result;
}

TimeRuler::TickPlan TimeRuler::tickPlan() const
{
    TickPlan plan;
    const int s = utils::pixelsToTime(viewRect.x1 - contentRect.x1);
    const int span = utils::pixelsToTime(viewRect.getWidth());
    size_t i = 0;
    while (i + 1 < majorSteps.size() && utils::timeToPixels(majorSteps[i]) < minMajorPixels)
        ++i;
    plan.major = majorSteps[i];
    plan.minor = minorSteps[i];
    // Rounded down, also before time 0, so the first label lies at or left of the edge.
    long long rem = ((static_cast<long long>(s) % plan.major) + plan.major) % plan.major;
    const bool withMillis = plan.major < 1000;
    for (long long t = s - rem; t <= static_cast<long long>(s) + span; t += plan.major) {
        plan.times.push_back(static_cast<int>(t));
        plan.labels.push_back(utils::formatTime(static_cast<int>(t), withMillis));
    }
    return plan;
}

void TimeRuler::draw()
{
    if (!active)
        return;
    const float top = viewRect.y1;
    Draw::rect(rulerRect, black);
    Draw::rect(handleStrip, blue);

    auto timer = SelectionTimer::get();
    if (timer->active && timer->running) {
        float xs = std::clamp(xOf(timer->start), handleStrip.x1, handleStrip.x2);
        float xe = std::clamp(xOf(timer->end), handleStrip.x1, handleStrip.x2);
        if (xe - xs > 0.0f) {
            Draw::rect(Rectf(xs, handleStrip.y1, xe, handleStrip.y2), ColorA(1.0f, 1.0f, 1.0f, 0.3f));
            Draw::rect(Rectf(xs, handleStrip.y1, xOf(SelectionTimer::getLoopTime()), handleStrip.y2),
                       ColorA(1.0f, 1.0f, 1.0f, 0.2f));
        }
    }

    if (isDeviceSync) {
        float x = std::clamp(xOf(currentTime), handleStrip.x1, handleStrip.x2);
        Draw::rect(Rectf(handleStrip.x1, handleStrip.y1, x, handleStrip.y2), red);
    }

    const float xStart = xOf(showStartTime);
    const float xEnd = xOf(showEndTime);
    Draw::rect(Rectf(xStart, top + 32.0f, xEnd, top + 35.0f), magenta);
    Draw::texture(startHandleTexture.get(), markerImageRect.getOffset(vec2(xStart, top + 25.0f)));
    Draw::texture(endHandleTexture.get(), markerImageRect.getOffset(vec2(xEnd - 10.0f, top + 25.0f)));

    const TickPlan plan = tickPlan();
    if (tickLabels.size() < plan.times.size())
        tickLabels.resize(plan.times.size());
    for (size_t k = 0; k < plan.times.size(); ++k) {
        const int t = plan.times[k];
        const float x = xOf(t);
        Draw::line(vec2(x, top + 24.0f), vec2(x, top + 35.0f), white, false, 1.0f);
        for (int m = plan.minor; m < plan.major; m += plan.minor) {
            const float xm = xOf(t + m);
            Draw::line(vec2(xm, top + 30.0f), vec2(xm, top + 35.0f), white, false, 1.0f);
        }
        TextLabel& label = tickLabels[k];
        if (label.fontSize != 10.0f)
            label.setFontSize(10.0f);
        if (label.text != plan.labels[k])
            label.setText(plan.labels[k]);
        label.setPosition(vec2(x, top + 20.0f), 1);
        Draw::label(label, vec2(0.0f, 0.0f));
    }
}

void TimeRuler::drawOverlay()
{
    if (!active || viewRect.getHeight() <= scrollBarWidth)
        return;
    const float top = viewRect.y1;
    const float bottom = viewRect.y2;

    if (visibleStartTime <= mouseTime && mouseTime <= visibleEndTime && viewRect.contains(lastMousePos)) {
        const float x = xOf(mouseTime);
        Draw::line(vec2(x, top + 3.0f), vec2(x, bottom), guideColor, false, 1.0f);
    }

    if (showMarkers) {
        // Not a binary search: a marker drag leaves the list unsorted until the release.
        for (const auto& marker : timeMarkers) {
            if (marker.time < visibleStartTime || marker.time > visibleEndTime)
                continue;
            const bool highlighted =
                std::find(highlightTimes.begin(), highlightTimes.end(), marker.time) != highlightTimes.end();
            const ColorA& color = highlighted ? magenta : marker.selected ? selectedMarkerColor : markerColor;
            const float x = xOf(marker.time);
            Draw::line(vec2(x, top + 24.0f), vec2(x, bottom - scrollBarWidth), color, false, 1.0f);
            Draw::diamond(vec2(x, top + 20.0f), color, 4.0f);
        }
    }

    if (visibleStartTime <= currentTime && currentTime <= visibleEndTime) {
        const float x = xOf(currentTime);
        Draw::line(vec2(x, top + 3.0f), vec2(x, bottom - scrollBarWidth), cursorLine, false, 1.0f);
        Draw::diamond(vec2(x, top + 6.0f), isDeviceSync ? red : ColorA(cursorColor, 1.0f), 5.0f);
    }
}

// --- input -------------------------------------------------------------------------------------

void TimeRuler::mouseMove(fw::MouseEvent& event)
{
    if (!active)
        return;
    lastMousePos = vec2(event.getPos());
    if (handleStrip.contains(lastMousePos) && (mouseTime == showEndTime || mouseTime == showStartTime)) {
        cursorType = 0;
        hoverHandle = true;
    } else if (hoverHandle) {
        cursorType = -1;
        hoverHandle = false;
    }
    const bool onCursor = rulerRect.contains(lastMousePos) && currentTime == mouseTime;
    const ColorA& color = onCursor ? lightBlue : blue;
    cursorColor = Color(color.r, color.g, color.b);
}

void TimeRuler::mouseDown(fw::MouseEvent& event)
{
    if (!active || event.isHandled())
        return;
    const vec2 p(event.getPos());
    lastMousePos = p;
    const std::optional<int> hit = nearestMarker(p);

    if (!rulerRect.contains(p) || !event.isLeftDown() || event.isAltDown()) {
        deselectAllMarkers();
        return;
    }
    // The end handle wins where both ends coincide.
    if (mouseTime == showEndTime && handleStrip.contains(p)) {
        draggingEnd = true;
        snapToShowEnd = false;
        isShowEndDragged = true;
        return;
    }
    if (mouseTime == showStartTime && handleStrip.contains(p)) {
        draggingStart = true;
        snapToShowStart = false;
        return;
    }
    if (!hit || !showMarkers) {
        deselectAllMarkers();
        currentTime = std::max(0, mouseTime);
        onSetTime.call(currentTime);
        postAction(action::RestartPreviewTimer);
        draggingCursor = true;
        snapToCursor = false;
        return;
    }

    const int h = *hit;
    const int count = static_cast<int>(timeMarkers.size());
    int c = 0;
    while (c < count && timeMarkers[static_cast<size_t>(c)].time != h)
        ++c;
    auto selectAt = [h, this](int index) {
        for (auto& m : timeMarkers)
            if (m.time == h)
                m.selected = true;
        anchorIndex = index;
    };
    if (event.isMetaDown()) {
        for (int k = 0; k < count; ++k) {
            Marker& m = timeMarkers[static_cast<size_t>(k)];
            if (m.time != h)
                continue;
            m.selected = !m.selected;
            if (m.selected)
                anchorIndex = k;
        }
    } else if (event.isShiftDown()) {
        const int from = std::max(0, std::min(anchorIndex, c));
        const int to = std::min(count - 1, std::max(anchorIndex, c));
        deselectAllMarkers();
        anchorIndex = c;
        for (int k = from; k <= to; ++k)
            timeMarkers[static_cast<size_t>(k)].selected = true;
    } else if (timeMarkers[static_cast<size_t>(c)].selected) {
        selectAt(c);
    } else {
        deselectAllMarkers();
        selectAt(c);
        currentTime = h;
    }

    markerClicked = true;
    if (timeMarkers[static_cast<size_t>(c)].selected) {
        draggingMarkers = true;
        lastDragTime = mouseTime;
        for (auto& m : timeMarkers)
            if (m.selected)
                m.snapTarget = false;
    }
    if (trackList)
        trackList->deselectAllElements();
}

void TimeRuler::mouseDrag(fw::MouseEvent& event)
{
    if (!active)
        return;
    lastMousePos = vec2(event.getPos());
    if (event.isHandled())
        return;
    if (draggingEnd && mouseTime > showStartTime) {
        showEndTime = mouseTime;
        dirty = true;
    }
    if (draggingStart && 0 <= mouseTime && mouseTime < showEndTime) {
        showStartTime = mouseTime;
        dirty = true;
    } else if (draggingMarkers) {
        markersMoved = true;
        const int delta = mouseTime - lastDragTime;
        for (auto& m : timeMarkers)
            if (m.selected)
                m.time += delta;
        lastDragTime = mouseTime;
    }
    if (draggingCursor) {
        currentTime = std::max(0, mouseTime);
        onSetTime.call(currentTime);
        postAction(action::RestartPreviewTimer);
    }
}

void TimeRuler::mouseUp(fw::MouseEvent& event)
{
    if (markerClicked) {
        if (!event.isShiftDown() && !event.isMetaDown() && !markersMoved) {
            deselectAllMarkers();
            if (anchorIndex >= 0 && anchorIndex < static_cast<int>(timeMarkers.size()))
                timeMarkers[static_cast<size_t>(anchorIndex)].selected = true;
        }
        markerClicked = false;
    }
    if (markersMoved) {
        std::erase_if(timeMarkers, [](const Marker& m) { return m.time < 0; });
        sortMarkers();
    }
    endDrags();
}

void TimeRuler::endDrags()
{
    markersMoved = false;
    draggingMarkers = false;
    draggingCursor = false;
    draggingStart = false;
    draggingEnd = false;
    isShowEndDragged = false;
    snapToCursor = true;
    snapToShowStart = true;
    snapToShowEnd = true;
    for (auto& m : timeMarkers)
        m.snapTarget = true;
}

void TimeRuler::keyDown(fw::KeyEvent& event)
{
    if (event.isHandled())
        return;
    // Ctrl+O and Ctrl+I open and import projects; with Alt the key is another shortcut's too.
    if (event.getModifiers() & (fw::mods::Ctrl | fw::mods::Cmd | fw::mods::Alt))
        return;
    switch (event.getCode()) {
    case keyM:
        if (keyReady) {
            addMarker(currentTime);
            keyReady = false;
        }
        break;
    case keyO:
        showEndTime = std::max(currentTime, showStartTime);
        dirty = true;
        break;
    case keyI:
        showStartTime = std::max(0, std::min(currentTime, showEndTime));
        dirty = true;
        break;
    default:
        break;
    }
}

void TimeRuler::keyUp(fw::KeyEvent&)
{
    keyReady = true;
}

} // namespace ks
