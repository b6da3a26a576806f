#pragma once
// A prop drawn spinning with the show on it. Here: the box ratio by prop kind, which sizes the
// track view items. Main thread only.
#include "model/AbstractVisualization.h"

namespace ks {

class DynamicVisualization : public AbstractVisualization {
public:
    void setTrackGroup(const TrackGroupRef& g) override { group = g; }
    // The spinning picture comes with the animated preview; until then nothing is drawn.
    void draw(const RectShape&, const TrackGroupRef&, bool, bool) override {}
    bool updateDeviceConfig(const TrackGroupRef&) override { return false; }
    void selectionLoopStopped() override {}
    void selectionLoopStarted() override {}
    void refreshFbo() override {}
    // Clubs are drawn narrower than their circle of light.
    float getScale(const DeviceConfig& config) override { return config.getVisualization() == 4 ? 0.78f : 1.0f; }
    void setMode(int) override {}
    void setFlip(bool) override {}

private:
    TrackGroupRef group;
};

// Lets track view items make these two kinds.
void registerVisualizations();

} // namespace ks
