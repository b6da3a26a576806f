/*
 * Lays out one upright bar per group and draws each group's current element and name into it.
 * `update` tracks the preview mode and the group count and calls `resize`, which recomputes the
 * bars through `computeLayout`; `draw` and the mouse handlers then only read the stored bars. Bar
 * i stands for group i of `getGroups(false)`, so every count and lookup here must use the same
 * `false` argument. Between two updates the bars can lag behind the list, which is why index loops
 * check both sizes.
 */
#include "preview/VerticalMonitor.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "draw/RectShape.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "preview/PropShaders.h"
#include "props/DeviceSegment.h"
#include "props/PreviewSettings.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

const ColorA selectedColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA plainColor(0.2421f, 0.2421f, 0.2578f, 1.0f);
// The hit area reaches this far above and below a column, over its name.
constexpr float nameReach = 16.0f;
// The row search tries 2 to 11 rows; 12 is the fallback when none of them gives wide enough
// columns.
constexpr int maxRows = 12;

} // namespace

VerticalMonitor::VerticalMonitor(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_,
                                 std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> settings_)
    : UiComponent(parentRect_, clipRect_, offset_),
      trackList(std::move(trackList_)),
      settings(std::move(settings_)),
      lastGroupCount(trackList->countGroups(false))
{
    resize();
}

VerticalMonitor::~VerticalMonitor() = default;

// For H = 500, W = 400 and n = 10: bars are 42 wide and a column needs 63. One row gives 40 each,
// so two rows of 5 columns at 80 are used, with row gaps of 26.7 and bars 210 high.
VerticalMonitor::Layout VerticalMonitor::computeLayout(std::size_t n, const Rectf& area)
{
    Layout out;
    if (n == 0)
        return out;
    const float H = area.getHeight();
    const float W = area.getWidth();
    out.columnWidth = W / static_cast<float>(n);
    const auto e = static_cast<float>(static_cast<double>(H) * 0.84);
    out.barW = 0.1f * e;
    const float f = 1.5f * out.barW;
    std::size_t rows = 1;
    std::size_t cols = n;
    // With `W > f`, at least one column of width f fits, so the floor in the fallback below cannot
    // yield zero columns.
    if (W > f && out.columnWidth < f) {
        // One row would crowd the columns.
        for (std::size_t k = 2; k < maxRows; ++k) {
            // Rounded up so that k rows hold all n bars: 10 groups in 3 rows need 4 columns.
            cols = (n + k - 1) / k;
            out.columnWidth = W / static_cast<float>(cols);
            rows = k;
            if (out.columnWidth >= f)
                break;
        }
        if (out.columnWidth < f) {
            // Here the width decides the column count, not n. Groups beyond 12 times `cols` get no
            // bar and are neither drawn nor clickable.
            cols = static_cast<std::size_t>(std::floor(W / f));
            out.columnWidth = W / static_cast<float>(cols);
            rows = maxRows;
        }
    }
    if (!(out.barW <= W))
        return out;
    // A bar fits but not its spacing, so everything stacks in a single column.
    if (W <= f) {
        out.columnWidth = W;
        cols = 1;
        rows = maxRows;
    }
    out.rows = static_cast<int>(rows);
    out.cols = static_cast<int>(cols);
    // The rows share the 16 % of the height that bars leave, but a gap is at least 20. With 12
    // rows that floor leaves no bar height unless H exceeds 260.
    out.gap = std::max((H - e) / static_cast<float>(rows + 1), 20.0f);
    out.barH = (H - out.gap) / static_cast<float>(rows) - out.gap;
    out.colGap = (W - static_cast<float>(cols) * out.barW) / static_cast<float>(cols + 1);
    // Rows too low for a column would give inverted ones.
    if (!(out.barH > 0.0f) || !(out.barW > 0.0f))
        return out;
    float y = area.y1 + out.gap;
    // Filled row by row and stopped at n, so the last row may be partly empty and the bar order
    // matches the group order.
    for (std::size_t row = 0; row < rows && out.bars.size() < n; ++row) {
        float x = area.x1 + out.colGap;
        for (std::size_t col = 0; col < cols && out.bars.size() < n; ++col) {
            out.bars.emplace_back(x, y, x + out.barW, y + out.barH);
            x += out.colGap + out.barW;
        }
        y += out.gap + out.barH;
    }
    return out;
}

void VerticalMonitor::layout()
{
    if (trackList->isEmpty()) {
        barRects.clear();
        return;
    }
    Layout l = computeLayout(trackList->countGroups(false), rect);
    barRects = std::move(l.bars);
    columnWidth = l.columnWidth;
}

void VerticalMonitor::resize()
{
    // In other modes the rectangles stay stale; `update` calls this again on entering mode 2.
    if (settings->previewMode != 2)
        return;
    localRect = Rectf(0.0f, 0.0f, parentRect.getWidth(), parentRect.getHeight());
    updatePosition();
    layout();
}

void VerticalMonitor::update()
{
    // `show` and `hide` are called only on a mode change. `lastMode` starts at -1, so the first
    // update applies the current mode too.
    if (settings->previewMode != lastMode) {
        lastMode = settings->previewMode;
        if (lastMode == 2) {
            show();
            resize();
        } else {
            hide();
        }
    }
    if (settings->previewMode == 2) {
        const std::size_t n = trackList->countGroups(false);
        if (n != lastGroupCount) {
            lastGroupCount = n;
            resize();
        }
    }
}

bool VerticalMonitor::newRender()
{
    // Nothing is compared while hidden, so a time that moved meanwhile still differs from
    // `lastTime` and forces a redraw once shown.
    if (isVisible()) {
        if (changes.check(*trackList))
            dirty = true;
        if (currentTime != lastTime) {
            lastTime = currentTime;
            dirty = true;
        }
    }
    return UiComponent::newRender();
}

void VerticalMonitor::draw()
{
    if (!isVisible())
        return;
    const std::vector<TrackGroupRef> groups = trackList->getGroups(false);
    const bool playing = isPlaying;
    // The column program draws at once: what the batch holds lies below it.
    Draw::flush();
    // Groups may have been added or removed since the last layout; the smaller count keeps both
    // indexings in range.
    const std::size_t count = std::min(groups.size(), barRects.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TrackGroupRef& group = groups[i];
        if (!group)
            continue;
        const Rectf& bar = barRects[i];
        const DeviceConfig config = group->getDeviceConfig();
        const DeviceSegment segment = config.mergeSegments();
        const TrackRef track = group->getMergedTrack();
        const AbstractElementRef element = track ? track->getElementAtCurrentTime() : nullptr;
        if (element) {
            // Time since the element began. The difference is taken before the conversion to
            // float, which holds whole numbers exactly only up to 16,777,216.
            const float t = static_cast<float>(static_cast<long long>(currentTime) - element->startTime);
            PropShaders::drawPoiColumn(element->getTexture(), RectShape(bar), segment.resolution, playing,
                                       config.getType() == 10, static_cast<float>(element->getLimitedScaleMicroS(segment)),
                                       static_cast<float>(element->getSpacingScale(segment)),
                                       static_cast<float>(element->getScaleForColumns(segment)), t);
        }
        const ColorA& colour = group->isSelected() ? selectedColor : plainColor;
        Draw::text(utils::fitText(group->getName(), true, columnWidth, 13.0f), vec2(bar.x1, bar.y2 + 15.0f), colour, 0,
                   13.0f);
    }
}

bool VerticalMonitor::takesMouse(const fw::MouseEvent& event) const
{
    return enabled && !event.isHandled() && contains(clipRect, vec2(event.getPos()));
}

void VerticalMonitor::mouseDown(fw::MouseEvent& event)
{
    if (!takesMouse(event))
        return;
    const vec2 p(event.getPos());
    // Hit areas of neighbouring rows can overlap: at a gap of 20 each reaches 16 into it. The
    // first match wins, so the shared strip belongs to the upper bar.
    for (std::size_t i = 0; i < barRects.size(); ++i) {
        if (contains(barRects[i].inflated(vec2(0.0f, nameReach)), p)) {
            trackList->selectGroupAt(i);
            postAction(action::ScrollToSelectedGroup);
            return;
        }
    }
}

void VerticalMonitor::mouseMove(fw::MouseEvent& event)
{
    if (!takesMouse(event))
        return;
    const vec2 p(event.getPos());
    for (std::size_t i = 0; i < barRects.size(); ++i) {
        const Rectf hover = barRects[i].inflated(vec2(0.0f, nameReach));
        // The bar may outlive its group until the next update, hence the count check before
        // indexing.
        if (contains(hover, p) && i < trackList->countGroups(false))
            requestTooltip(trackList->getGroups(false)[i]->getName(), hover);
    }
}

} // namespace ks
