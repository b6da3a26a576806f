/*
 * Keeps a flat prop drawing fitted to its parent and passes the selected group to the
 * visualization that draws it. While enabled, update fits the rectangle and sets the group,
 * newRender asks the visualization whether anything changed, and draw paints it.
 */
#include "preview/StaticMonitor.h"

#include "model/TrackList.h"
#include "props/PreviewSettings.h"

#include <algorithm>

namespace ks {

// Centred in the parent both ways.
StaticMonitor::StaticMonitor(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, std::shared_ptr<TrackList> trackList_)
    : UiComponent(parentRect_, clipRect_, offset_, 2, 2),
      visualization(std::make_shared<StaticVisualization>(false)),
      trackList(std::move(trackList_)),
      settings(PreviewSettings::get())
{
    fitToDeviceConfig();
    resize();
}

StaticMonitor::~StaticMonitor() = default;

// The ratio is width to height, and the longer side takes the parent's smaller side. In a parent
// of 400 by 300, a ratio of 0.3125 gives 93.75 by 300 and a ratio of 1.915 gives 300 by about
// 156.7.
void StaticMonitor::fitToDeviceConfig()
{
    const float ratio = visualization->getScale(trackList->getSelectedDeviceConfig());
    const float d = std::min(parentRect.getWidth(), parentRect.getHeight());
    const float w = std::min(1.0f, ratio) * d;
    const float h = (ratio > 1.0f ? 1.0f / ratio : 1.0f) * d;
    localRect = Rectf(0.0f, 0.0f, w, h);
}

void StaticMonitor::update()
{
    if (settings->previewMode != lastMode) {
        lastMode = settings->previewMode;
        if (lastMode == 1)
            show();
        else
            hide();
    }
    if (!enabled)
        return;
    fitToDeviceConfig();
    // resize does not compute localRect itself, so the fit has to come first.
    if (localRect != lastSize)
        resize();
    visualization->setTrackGroup(trackList->getSelectedGroup());
}

void StaticMonitor::resize()
{
    updatePosition();
    lastSize = localRect;
    dirty = true;
}

bool StaticMonitor::newRender()
{
    if (isVisible() && visualization->updateDeviceConfig(trackList->getSelectedGroup()))
        dirty = true;
    return UiComponent::newRender();
}

void StaticMonitor::draw()
{
    if (!isVisible())
        return;
    visualization->draw(RectShape(rect), trackList->getSelectedGroup(), false, settings->previewFlipClub);
}

void StaticMonitor::selectionLoopStopped()
{
    visualization->selectionLoopStopped();
}

void StaticMonitor::selectionLoopStarted()
{
    visualization->selectionLoopStarted();
}

} // namespace ks
