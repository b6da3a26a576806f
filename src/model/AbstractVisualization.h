#pragma once
// A prop drawing of one track group: the interface of the animated and the static kinds that the
// preview's monitors and the track view items call once per frame, in this order: setTrackGroup
// from their update, updateDeviceConfig when they decide whether to redraw, draw when they render,
// getScale when they lay the prop's box out. The drawings themselves live with the preview, a
// floor above the show model, so the preview registers how to make them (VisualizationMakers) and
// the items make theirs through it. Main thread only.
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"

#include "draw/RectShape.h"

#include <functional>
#include <memory>

namespace ks {

class AbstractVisualization {
public:
    virtual ~AbstractVisualization() = default;
    virtual void setTrackGroup(const TrackGroupRef& group) = 0;
    // `reverse` mirrors left to right, `flip` top to bottom, where the kind uses them.
    virtual void draw(const RectShape& shape, const TrackGroupRef& group, bool reverse, bool flip) = 0;
    // Whether the drawing changed since the last call; clears the change.
    virtual bool updateDeviceConfig(const TrackGroupRef& group) = 0;
    // The preview stopped or started looping the clicked elements.
    virtual void selectionLoopStopped() = 0;
    virtual void selectionLoopStarted() = 0;
    virtual void refreshFbo() = 0;
    // Width-to-height ratio of the box the prop is drawn in.
    virtual float getScale(const DeviceConfig& config) = 0;
    virtual void setMode(int mode) = 0;
    virtual void setFlip(bool flip) = 0;
};

using VisualizationRef = std::shared_ptr<AbstractVisualization>;

// Until the preview registers its makers, items have no drawings and keep their sizes as set.
struct VisualizationMakers {
    std::function<VisualizationRef()> makeStatic;
    std::function<VisualizationRef()> makeDynamic;

    static VisualizationMakers& get();
};

} // namespace ks
