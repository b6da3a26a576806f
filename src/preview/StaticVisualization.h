#pragma once
// A prop drawn flat at one moment of the show (column, circle, fan, club or blade): the element of
// the group at the playback time, or in the looped selection, through the static prop programs.
// Owned by a track view item (which follows the preview's play switch and passes its mode on) or
// by the static monitor (which keeps mode 1). It redraws only on a change of element, time, play
// state, prop model or mode. Main thread only; it holds no graphics resources of its own.
#include "model/AbstractVisualization.h"

#include "elements/AbstractElement.h"

namespace ks {

struct DeviceSegment;

class StaticVisualization : public AbstractVisualization {
public:
    // With followPreviewPlay the preview's play switch governs what is shown: while it is off,
    // time moves inside one element change nothing and each element shows the middle of its
    // first pass.
    explicit StaticVisualization(bool followPreviewPlay) : followPreviewPlay(followPreviewPlay) {}

    // Picks the element to show; a different one asks for a redraw.
    void setTrackGroup(const TrackGroupRef& group) override;
    // `reverse` is not used; `flip` mirrors top to bottom, except in mode 3.
    void draw(const RectShape& shape, const TrackGroupRef& group, bool reverse, bool flip) override;
    bool updateDeviceConfig(const TrackGroupRef& group) override;
    void selectionLoopStopped() override {}
    void selectionLoopStarted() override {}
    void refreshFbo() override {}
    // 1 for mode 3 (Image), the column's for mode 2 (Vertical), else by the prop's kind.
    float getScale(const DeviceConfig& config) override;
    // Always asks for a redraw, whether or not the mode changed.
    void setMode(int m) override
    {
        mode = m;
        dirty = true;
    }
    void setFlip(bool) override {}

    int getMode() const { return mode; }
    bool followsPreviewPlay() const { return followPreviewPlay; }
    const AbstractElementRef& getCurrentElement() const { return currentElement; }

    // The middle of the element's first pass over `segment`, in ms from its start; 0 when the
    // pass count is not a positive number.
    static int middleOfFirstPass(AbstractElement& element, const DeviceSegment& segment);
    // The time inside `element` to show, in ms, with `playing` set while a selection loops.
    int timeInside(AbstractElement& element, const DeviceSegment& segment, bool& playing) const;

private:
    // The play switch of the preview holds this visualization still.
    bool heldStill() const;

    bool dirty = true;
    AbstractElementRef currentElement;
    AbstractElementRef drawnElement;
    int lastTime = 0;
    bool lastPlaying = false;
    DeviceConfig deviceConfig;
    bool followPreviewPlay;
    int mode = 1;
};

} // namespace ks
