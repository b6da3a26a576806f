#pragma once
// What a track view item needs of the prop drawings that show its group: the group to draw, the
// width-to-height ratio of the drawn prop and, for the static kinds, the view mode. The drawings
// themselves live with the preview, a floor above the show model, so the preview registers how to
// make them (VisualizationMakers) and the items make theirs through it. Main thread only.
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"

#include <functional>
#include <memory>

namespace ks {

class AbstractVisualization {
public:
    virtual ~AbstractVisualization() = default;
    virtual void setTrackGroup(const TrackGroupRef& group) = 0;
    virtual float getScale(const DeviceConfig& config) = 0;
    virtual void setMode(int mode) = 0;
};

using VisualizationRef = std::shared_ptr<AbstractVisualization>;

// Until the preview registers its makers, items have no drawings and keep their sizes as set.
struct VisualizationMakers {
    std::function<VisualizationRef()> makeStatic;
    std::function<VisualizationRef()> makeDynamic;

    static VisualizationMakers& get();
};

} // namespace ks
