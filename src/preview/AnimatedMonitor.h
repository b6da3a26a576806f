#pragma once
// The preview panel's animated monitor: the selected group spinning in the largest centred
// square of the panel, the warp editor's handles over poi. Keeps the record of whether the
// element on show turns at its own speed, starts warp editing on a click over a warped main
// picture and ends it when it no longer applies, and holds the looped selection still while an
// option panel changes a value. Shown in preview mode 0 only. Main thread only.
#include "preview/DynamicVisualization.h"
#include "preview/RotationSource.h"
#include "preview/WarpPreviewUi.h"

#include "ui/UiComponent.h"

#include <functional>
#include <memory>

namespace ks {

class PreviewSettings;
class TrackList;

class AnimatedMonitor : public UiComponent, public std::enable_shared_from_this<AnimatedMonitor> {
public:
    // Made and subscribed to the option panels' edits.
    static std::shared_ptr<AnimatedMonitor> create(Rectf& parentRect, Rectf& clipRect, vec2 offset,
                                                   std::shared_ptr<TrackList> trackList,
                                                   std::function<void(bool)> callbackEditWarp);
    // Follows no edits until init().
    AnimatedMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<TrackList> trackList,
                    std::function<void(bool)> callbackEditWarp);
    ~AnimatedMonitor() override;

    // The option panels' editing flag reaches the visualization while the monitor lives.
    void init();

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& e) override;
    void mouseDrag(fw::MouseEvent& e) override;
    void mouseDown(fw::MouseEvent& e) override;
    void mouseUp(fw::MouseEvent& e) override;
    void mouseWheel(fw::MouseEvent& e) override;
    bool newRender() override;

    void onSelectionLoopStop();
    void onSelectionLoopStart();
    // Ends warp editing when the main element or the preview no longer allow it.
    void checkWarpEditEnd();

    RotationSource rotationSource;
    std::shared_ptr<WarpPreviewUi> warpUi;
    std::shared_ptr<DynamicVisualization> visualization;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    std::function<void(bool)> callbackEditWarp;
    int lastPreviewMode = -1;
    int lastGroupIndex = -1;
    bool lastPlaying = false;
};

} // namespace ks
