#pragma once
// A prop drawn spinning with the show on it: how many turns the prop has made at the play time
// (or inside the looped selection), which elements lit it during the last turn, and each of them
// handed with its turn window to the animated program of the prop's kind; the club keeps a trail.
// Owned by the animated monitor (with its rotation record and the warp editor's offset routine)
// and by the track view items (with neither). Main thread only.
#include "model/AbstractVisualization.h"
#include "preview/ElementWindow.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ks {

class TrailRenderer;
struct RotationSource;

class DynamicVisualization : public AbstractVisualization {
public:
    // May rewrite the phase, the window's offsets and whether drawing goes on after the element.
    using PreviewOffsetCallback =
        std::function<void(const AbstractElementRef&, float& rotation, float& startOffset, float& endOffset, bool& drawAll)>;

    // The range of the selection loop and the turns made over all of it.
    struct LoopInfo {
        int start = 0;
        int duration = 0;
        float rotations = 0.0f;
    };

    explicit DynamicVisualization(RotationSource* rotationSource = nullptr, PreviewOffsetCallback callback = {});
    ~DynamicVisualization() override;

    void setTrackGroup(const TrackGroupRef& group) override;
    void draw(const RectShape& shape, const TrackGroupRef& group, bool reverse, bool flip) override;
    bool updateDeviceConfig(const TrackGroupRef& group) override;
    void selectionLoopStopped() override;
    void selectionLoopStarted() override;
    void refreshFbo() override;
    // Clubs are drawn narrower than their circle of light.
    float getScale(const DeviceConfig& config) override { return config.getVisualization() == 4 ? 0.78f : 1.0f; }
    void setMode(int) override {}
    // Set while an option panel changes a value: the looped selection then holds still.
    void setFlip(bool flag) override { editing = flag; }

    // The elements that lit the prop during the last turn before the phase, with their windows.
    std::vector<ElementWindow> getVisibleElements(const TrackGroupRef& group);

    // The speed an element is shown at; always a finite number above 0.
    static float getElementRpm(const AbstractElementRef& element, const DeviceConfig& config);
    // Turns made over `ms` milliseconds at `rpm`.
    static float turns(long long ms, float rpm);
    static float rotationsAtTime(int time, const TrackGroupRef& group);
    static std::vector<AbstractElementRef> collectLoopElements(const TrackGroupRef& group, LoopInfo& info);
    static float rotationsInLoop(int loopTime, const std::vector<AbstractElementRef>& elements, const LoopInfo& info,
                                 const TrackGroupRef& group);
    // The element's window after the running (phase, time) pair, which it advances.
    static ElementWindow makeVisibleElement(const AbstractElementRef& element, std::pair<float, int>& running,
                                            const TrackGroupRef& group);
    TrailRenderer& getClubFbo();

    float getRotation() const { return rotation; }
    bool isEditing() const { return editing; }
    bool getDrawAll() const { return drawAll; }

private:
    // The selection loop runs and has something to turn through; an empty loop counts as none.
    // The phase a stopped show is drawn at: at least one turn into the element under the cursor
    // when the turn before the cursor lit nothing else, so that no element starts dark.
    static float stillRotation(const TrackGroupRef& group, float phase);
    static bool loopRuns(const TrackGroupRef& group, LoopInfo* info = nullptr,
                         std::vector<AbstractElementRef>* elements = nullptr);

    bool dirty = true;
    float rotation = 0.0f;
    std::unique_ptr<TrailRenderer> clubFbo;
    RotationSource* rotationSource;
    size_t lastVisibleCount = 0;
    int lastCursorTime = 0;
    DeviceConfig deviceConfig;
    bool lastPreviewPlay;
    bool editing = false;
    bool drawAll = true;
    PreviewOffsetCallback previewOffsetCallback;
};

// Lets track view items make these two kinds.
void registerVisualizations();

} // namespace ks
