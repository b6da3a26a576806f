/*
 * Runs one preview per track group and arranges them in a grid until the user places them by hand.
 * update() reacts to the mode, to the number of groups and to refresh requests, and each of these
 * leads to resize(), which sets the rectangle, refreshes the zoom and then calls layoutItems().
 * Pointer events go to the layout editor in ui, while newRender() merges the changes of the list,
 * the visualizations and the editor into one answer.
 */
#include "preview/CustomMonitor.h"

#include "core/Callbacks.h"
#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "model/TrackViewOptions.h"
#include "props/PreviewSettings.h"
#include "utils/MouseEvent.h"

#include <algorithm>
#include <cmath>

namespace ks {

CustomMonitor::CustomMonitor(Rectf& parent, Rectf& clip, vec2 offset, std::shared_ptr<TrackList> list,
                             std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parent, clip, offset, 2, 2), trackList(std::move(list)), previewSettings(std::move(settings))
{
    // The editor must exist before resize(), which uses it when mode 3 is already set.
    ui = std::make_shared<CustomPreviewUi>(&rect, &clipRect, trackList);
    lastGroupCount = trackList->countGroups();
    resize();
}

CustomMonitor::~CustomMonitor() = default;

std::shared_ptr<CustomMonitor> CustomMonitor::create(Rectf& parent, Rectf& clip, vec2 offset,
                                                     std::shared_ptr<TrackList> list,
                                                     std::shared_ptr<PreviewSettings> settings)
{
    auto monitor = std::make_shared<CustomMonitor>(parent, clip, offset, std::move(list), std::move(settings));
    monitor->init();
    return monitor;
}

void CustomMonitor::init()
{
    // The queue has no removal: the entry outlives the monitor and then does nothing.
    std::weak_ptr<CustomMonitor> weak = weak_from_this();
    onOptionsEditing.add([weak](bool editing) {
        auto self = weak.lock();
        if (!self)
            return;
        if (TrackViewItem* item = self->trackList->getTrackViewOptions().getFirstNonEmptyItem())
            if (auto visualization = item->getVisualization())
                visualization->setFlip(editing);
    });
}

void CustomMonitor::update()
{
    const int mode = previewSettings->previewMode;
    // lastMode starts at -1, so the first update always enters this branch for modes 0 and up, and
    // in a mode other than 3 it sets the key priority to 0. resize() does nothing in other modes,
    // so entering mode 3 must call it to catch up with the panel's size.
    if (mode != lastMode) {
        lastMode = mode;
        if (mode == 3) {
            show();
            resize();
            KeyPriority::get() = 1;
        } else {
            hide();
            KeyPriority::get() = 0;
        }
    }
    if (mode != 3)
        return;
    // Only the number is compared; replacing one group with another leaves it equal and causes no
    // new layout here.
    const std::size_t count = trackList->countGroups();
    if (count != lastGroupCount) {
        lastGroupCount = count;
        resize();
    }
    auto& options = trackList->getTrackViewOptions();
    for (auto& item : options.getItems())
        if (auto visualization = item.getVisualization())
            visualization->setTrackGroup(item.getGroup());
    if (options.takeRefresh())
        resize();
    ui->update();
}

void CustomMonitor::resize()
{
    if (previewSettings->previewMode != 3)
        return;
    // The order matters: layoutItems() reads both localRect and the editor's zoom.
    localRect = Rectf(0, 0, parentRect.getWidth(), parentRect.getHeight());
    updatePosition();
    ui->refreshZoom();
    layoutItems();
}

void CustomMonitor::layoutItems()
{
    auto& options = trackList->getTrackViewOptions();
    if (!options.isAutosetup())
        return;
    auto& items = options.getItems();
    const std::size_t n = items.size();
    // Without groups there is no grid to make.
    if (n == 0)
        return;
    const float z = ui->zoom;
    // The area is grown by one margin on each side and each square later shrinks by the same
    // margin, so neighbours stand two margins apart while the outer margins fall outside the
    // monitor. At zoom 1 a monitor of 974 by 574 gives w = 1000 and h = 600.
    const float m = 13.0f * z;
    const float w = localRect.getWidth() * z + 2.0f * m;
    const float h = localRect.getHeight() * z + 2.0f * m;
    // Written as a negation so that NaN is refused too; a zero area would divide by zero below.
    if (!(w > 0.0f && h > 0.0f) || !std::isfinite(w * h))
        return;
    // k is chosen so that g.x * g.y equals n, the grid of perfect squares if fractions were
    // allowed. Six items in 1000 by 600 give g of about (3.16, 1.90).
    const float k = std::sqrt(static_cast<float>(n)) / std::sqrt(w * h);
    const vec2 g(w * k, h * k);
    const vec2 f = glm::floor(g);
    const vec2 r = g - f;
    std::size_t columns = 0;
    std::size_t rows = 0;
    float side = 0.0f;
    // The axis with the smaller fraction is rounded down and the other count is rounded up to hold
    // all items. In the example 0.90 > 0.16, so there are 3 columns, (6 + 2) / 3 = 2 rows and a
    // side of 600 / 2 = 300.
    if (r.y > r.x) {
        columns = static_cast<std::size_t>(f.x);
        if (columns > 0) {
            rows = (n + columns - 1) / columns;
            side = h / static_cast<float>(rows);
        }
    } else {
        rows = static_cast<std::size_t>(f.y);
        if (rows > 0) {
            columns = (n + rows - 1) / rows;
            side = w / static_cast<float>(columns);
        } else {
            // An area much wider than high holds less than one row of cells: one row, each
            // square no larger than its cell.
            rows = 1;
            columns = n;
            // Three items in 1000 by 50 come here: the side is min(333, 50) = 50.
            side = std::min(w / static_cast<float>(columns), h);
        }
    }
    if (columns > 0) {
        const vec2 cell(w / static_cast<float>(columns), h / static_cast<float>(rows));
        // The room left over is shared equally around the squares. In the example 1000 - 900
        // leaves 100, which is 16.7 on each side of each column and nothing between the rows.
        const vec2 inset((w - side * static_cast<float>(columns)) / static_cast<float>(columns) / 2.0f,
                         (h - side * static_cast<float>(rows)) / static_cast<float>(rows) / 2.0f);
        const float s = ui->getScale();
        // A square smaller than its two margins becomes empty instead of negative.
        const float inner = std::max(side - 2.0f * m, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const vec2 at(static_cast<float>(i % columns), static_cast<float>(i / columns));
            // Half the area is subtracted because item positions are measured from the view's
            // centre. The first of the six items lands at about (-333, -150) before the division
            // by s turns pixels into layout units.
            const vec2 centre = inset + at * cell + vec2(side * 0.5f) - vec2(w, h) * 0.5f;
            TrackViewItem& item = items[i];
            item.setSize(vec2(inner) / s, true);
            item.setPosition(centre / s, true);
            item.setRotation(0.0f, true);
            item.fitAspectRatio();
        }
    }
    ui->fitToView();
}

bool CustomMonitor::newRender()
{
    if (isVisible()) {
        // Every test runs, so each one stores what it saw.
        const bool current = trackList->updateCurrentElements();
        const bool main = trackList->updateMainElements();
        bool changed = current || main;
        const int selected = trackList->getSelectedGroupIndex();
        if (selected != lastSelectedGroup) {
            lastSelectedGroup = selected;
            changed = true;
        }
        if (isPlaying != lastPlaying) {
            lastPlaying = isPlaying;
            changed = true;
        }
        // The call stands to the left of the or, so a change already found does not skip the
        // remaining visualizations.
        for (auto& item : trackList->getTrackViewOptions().getItems())
            if (auto visualization = item.getVisualization())
                changed = visualization->updateDeviceConfig(item.getGroup()) || changed;
        changed = ui->takeChanged() || changed;
        dirty = dirty || changed;
    }
    const bool was = dirty;
    dirty = false;
    return was;
}

void CustomMonitor::draw()
{
    if (isVisible())
        ui->draw();
}

void CustomMonitor::mouseMove(fw::MouseEvent& e)
{
    if (enabled)
        ui->mouseMove(e);
}

void CustomMonitor::mouseDown(fw::MouseEvent& e)
{
    if (!enabled || e.isHandled() || !contains(clipRect, utils::getEventPos(e)))
        return;
    KeyPriority::get() = 1;
    dirty = true;
    ui->mouseDown(e);
}

void CustomMonitor::mouseDrag(fw::MouseEvent& e)
{
    if (!e.isHandled() && isVisible() && enabled)
        ui->mouseDrag(e);
}

void CustomMonitor::mouseUp(fw::MouseEvent& e)
{
    // Not filtered, so a drag or rubber band in progress is finished even when the monitor has
    // been disabled or hidden.
    ui->mouseUp(e);
}

void CustomMonitor::mouseWheel(fw::MouseEvent& e)
{
    if (enabled)
        ui->mouseWheel(e);
}

namespace {

// Calls f with a reference for every item that has a visualization, so f has no null to handle.
template <typename F>
void forEachVisualization(TrackList& list, F&& f)
{
    for (auto& item : list.getTrackViewOptions().getItems())
        if (auto visualization = item.getVisualization())
            f(*visualization);
}

} // namespace

void CustomMonitor::onSelectionLoopStop()
{
    forEachVisualization(*trackList, [](AbstractVisualization& v) { v.selectionLoopStopped(); });
}

void CustomMonitor::onSelectionLoopStart()
{
    forEachVisualization(*trackList, [](AbstractVisualization& v) { v.selectionLoopStarted(); });
}

void CustomMonitor::refreshFboVisualization()
{
    forEachVisualization(*trackList, [](AbstractVisualization& v) { v.refreshFbo(); });
}

void CustomMonitor::resetLayout()
{
    // This must come before resize(): it makes the items automatic again, and layoutItems()
    // returns early for a layout that is not.
    ui->resetLayout();
    resize();
}

} // namespace ks
