#pragma once
// The preview panel's monitor of preview mode 1: the selected group's current element on a flat
// drawing of its prop, sized to the prop's proportions within the largest square of the area the
// panel gives it and centred there. It shows itself exactly while the mode is 1, follows the
// selected prop model every frame while shown, and asks for a redraw only when its visualization
// saw a change. No mouse handling. Main thread only.
#include "preview/StaticVisualization.h"

#include "ui/UiComponent.h"

#include <memory>

namespace ks {

class PreviewSettings;
class TrackList;

class StaticMonitor : public UiComponent {
public:
    StaticMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<TrackList> trackList);
    ~StaticMonitor() override;

    void update() override;
    void draw() override;
    void resize() override;
    bool newRender() override;

    // The local rectangle from the selected prop model's ratio and the parent's smaller side.
    void fitToDeviceConfig();
    void selectionLoopStopped();
    void selectionLoopStarted();

    const std::shared_ptr<StaticVisualization>& getVisualization() const { return visualization; }

private:
    std::shared_ptr<StaticVisualization> visualization;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> settings;
    int lastMode = -1;
    Rectf lastSize;
};

} // namespace ks
