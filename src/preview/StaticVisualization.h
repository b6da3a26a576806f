#pragma once
// A prop drawn flat at one moment of the show (strip, circle, fan or blade). Here: the box ratio
// by prop kind and view mode, which sizes the track view items. Main thread only.
#include "model/AbstractVisualization.h"

#include <utility>

namespace ks {

class StaticVisualization : public AbstractVisualization {
public:
    // With followPreviewPlay the preview's play switch governs what is shown.
    explicit StaticVisualization(bool followPreviewPlay) : followPreviewPlay(followPreviewPlay) {}

    void setTrackGroup(const TrackGroupRef& g) override { group = g; }
    // Width-to-height ratio of the box the prop is drawn in: 1 for mode 3 (Image), the column's
    // for mode 2 (Vertical), else by the prop's visualisation kind.
    float getScale(const DeviceConfig& config) override;
    void setMode(int m) override
    {
        mode = m;
        dirty = true;
    }

    int getMode() const { return mode; }
    bool followsPreviewPlay() const { return followPreviewPlay; }
    bool takeDirty() { return std::exchange(dirty, false); }

private:
    bool dirty = true;
    bool followPreviewPlay;
    int mode = 1;
    TrackGroupRef group;
};

} // namespace ks
