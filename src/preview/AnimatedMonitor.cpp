/*
 * Keeps one group's animation in step with the settings and routes pointer events to the warp
 * handles drawn over it. update() follows the preview mode and hands the selected group to the
 * visualization, newRender() gathers every change it sees into dirty, and draw() paints the group
 * first and the handles second. Presses, moves and drags are dropped while the monitor is hidden
 * or disabled, but releases are not. Warp editing is only requested or ended through
 * callbackEditWarp; the warpEditing flag is read here and never written.
 */
#include "preview/AnimatedMonitor.h"

#include "core/Callbacks.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"
#include "utils/MouseEvent.h"

#include <algorithm>

namespace ks {
namespace {

bool isWarpedImage(const AbstractElementRef& e)
{
    // The cast gives null for a null element as well as for one that is not an image, so both
    // count as not warped.
    auto img = std::dynamic_pointer_cast<ImgElement>(e);
    return img && img->curvature.warp;
}

} // namespace

AnimatedMonitor::AnimatedMonitor(Rectf& parent, Rectf& clip, vec2 offset, std::shared_ptr<TrackList> list,
                                 std::function<void(bool)> editWarp)
    : UiComponent(parent, clip, offset, 2, 2), trackList(std::move(list)), previewSettings(PreviewSettings::get()),
      callbackEditWarp(std::move(editWarp))
{
    // The handles come first: resize() calls refreshZoom() on them, and the visualization is built
    // with their offset callback.
    warpUi = std::make_shared<WarpPreviewUi>(&rect, &clipRect, trackList);
    resize();
    rotationSource.trackList = trackList;
    rotationSource.reset();
    visualization = std::make_shared<DynamicVisualization>(&rotationSource, warpUi->setPreviewOffsetCllbck);
}

AnimatedMonitor::~AnimatedMonitor() = default;

std::shared_ptr<AnimatedMonitor> AnimatedMonitor::create(Rectf& parent, Rectf& clip, vec2 offset,
                                                         std::shared_ptr<TrackList> list,
                                                         std::function<void(bool)> editWarp)
{
    // init() cannot run inside the constructor, because weak_from_this() is empty until a
    // shared_ptr owns the object.
    auto monitor = std::make_shared<AnimatedMonitor>(parent, clip, offset, std::move(list), std::move(editWarp));
    monitor->init();
    return monitor;
}

void AnimatedMonitor::init()
{
    // The queue has no removal: the entry outlives the monitor and then does nothing.
    std::weak_ptr<AnimatedMonitor> weak = weak_from_this();
    // Capturing a shared_ptr here would keep the monitor alive for as long as the queue holds the
    // entry.
    onOptionsEditing.add([weak](bool editing) {
        if (auto self = weak.lock())
            self->visualization->setFlip(editing);
    });
}

void AnimatedMonitor::update()
{
    // lastPreviewMode starts at -1, so the first update in mode 0 or above settles the visibility
    // even though nothing has changed.
    if (previewSettings->previewMode != lastPreviewMode) {
        lastPreviewMode = previewSettings->previewMode;
        if (lastPreviewMode == 0)
            show();
        else
            hide();
    }
    if (previewSettings->previewMode == 0)
        visualization->setTrackGroup(trackList->getSelectedGroup());
}

void AnimatedMonitor::resize()
{
    // The shorter side decides: a panel of 400 by 300 gives a square of 300.
    const float side = std::min(parentRect.getWidth(), parentRect.getHeight());
    localRect = Rectf(0, 0, side, side);
    updatePosition();
    warpUi->refreshZoom();
}

bool AnimatedMonitor::newRender()
{
    if (isVisible()) {
        // Every test runs, so each one stores what it saw.
        const int index = trackList->getSelectedGroupIndex();
        if (index != lastGroupIndex) {
            lastGroupIndex = index;
            dirty = true;
        }
        if (isPlaying != lastPlaying) {
            lastPlaying = isPlaying;
            dirty = true;
        }
        const bool current = trackList->updateCurrentElements();
        const bool main = trackList->updateMainElements();
        const bool config = visualization->updateDeviceConfig(trackList->getSelectedGroup());
        const bool handles = warpUi->takeChanged();
        dirty = dirty || current || main || config || handles;
    }
    // Reading and clearing dirty together makes one change answer true once. A dirty flag set
    // while the monitor is hidden is also returned and cleared here.
    const bool was = dirty;
    dirty = false;
    return was;
}

void AnimatedMonitor::draw()
{
    if (!isVisible())
        return;
    const DeviceConfig dc = trackList->getSelectedDeviceConfig();
    const Rectf r = warpUi->viewRect.getOffset(warpUi->panOffset);
    // Only the width is scaled. With a view of 300 by 300 and a scale of 0.5 the box is 150 by
    // 300, placed on the view's centre.
    Rectf box(0, 0, r.getWidth() * visualization->getScale(dc), r.getHeight());
    box.offsetCenterTo(r.getCenter());
    visualization->draw(RectShape(box), trackList->getSelectedGroup(), false, previewSettings->previewFlipBuugeng);
    if (dc.getVisualization() == 1)
        warpUi->draw();
}

void AnimatedMonitor::mouseDown(fw::MouseEvent& e)
{
    if (e.isHandled() || !isVisible() || !enabled)
        return;
    const vec2 p = utils::getEventPos(e);
    if (contains(rect, p) && !previewSettings->warpEditing && warpUi->getCurvatureModifier() && callbackEditWarp)
        callbackEditWarp(true);
    // This tests clipRect rather than rect, so a press beside the square can still reach the
    // handles. It comes after the callback, so the press that asks for warp editing is passed on
    // as well.
    if (contains(clipRect, p))
        warpUi->mouseDown(e);
}

void AnimatedMonitor::mouseMove(fw::MouseEvent& e)
{
    if (enabled && !e.isHandled() && isVisible())
        warpUi->hover(utils::getEventPos(e));
}

void AnimatedMonitor::mouseDrag(fw::MouseEvent& e)
{
    if (!e.isHandled() && isVisible() && enabled)
        warpUi->mouseDrag(e);
}

void AnimatedMonitor::mouseUp(fw::MouseEvent& e)
{
    // Passed on without any test, so a drag begun before the monitor was hidden or disabled can
    // still end.
    warpUi->mouseUp(e);
}

void AnimatedMonitor::mouseWheel(fw::MouseEvent& e)
{
    if (enabled)
        warpUi->mouseWheel(e);
}

void AnimatedMonitor::onSelectionLoopStop()
{
    if (previewSettings->previewMode == 0)
        visualization->selectionLoopStopped();
}

void AnimatedMonitor::onSelectionLoopStart()
{
    if (previewSettings->previewMode == 0)
        visualization->selectionLoopStarted();
}

void AnimatedMonitor::checkWarpEditEnd()
{
    if (!previewSettings->warpEditing)
        return;
    // Editing needs a warped main image and a stopped preview. While the selection timer is not
    // running, at least one visible element must be warped too: a warped main image with only flat
    // elements on show ends the editing.
    bool keep = isWarpedImage(trackList->getMainElement()) && !previewSettings->previewPlay;
    if (keep && !SelectionTimer::get()->running) {
        const auto visible = visualization->getVisibleElements(trackList->getSelectedGroup());
        keep = std::any_of(visible.begin(), visible.end(),
                           [](const ElementWindow& w) { return isWarpedImage(w.element); });
    }
    if (!keep && callbackEditWarp)
        callbackEditWarp(false);
}

} // namespace ks
