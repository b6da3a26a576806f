#pragma once
// The preview panel's custom view (preview mode 3): every track group of the current view drawn
// at once in its own preview item, edited with the custom layout editor it owns. While every item
// is still placed automatically it lays them out in a grid of equal squares that fills the
// monitor. Forwards the panel's visualisation commands to every item and tells the panel when to
// redraw. Takes the keyboard actions (KeyPriority 1) while shown or pressed. Main thread only.
#include "preview/CustomPreviewUi.h"

#include "ui/UiComponent.h"

#include <cstddef>
#include <memory>

namespace ks {

class PreviewSettings;
class TrackList;

class CustomMonitor : public UiComponent, public std::enable_shared_from_this<CustomMonitor> {
public:
    // Made and subscribed to the option panels' edits.
    static std::shared_ptr<CustomMonitor> create(Rectf& parentRect, Rectf& clipRect, vec2 offset,
                                                 std::shared_ptr<TrackList> trackList,
                                                 std::shared_ptr<PreviewSettings> previewSettings);
    // Follows no edits until init().
    CustomMonitor(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<PreviewSettings> previewSettings);
    ~CustomMonitor() override;

    // The option panels' editing flag reaches the first item with an element while the monitor
    // lives.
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

    // The automatic grid; a layout placed by hand is left alone.
    void layoutItems();
    void onSelectionLoopStop();
    void onSelectionLoopStart();
    void refreshFboVisualization();
    void resetLayout();

    std::shared_ptr<CustomPreviewUi> ui;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<PreviewSettings> previewSettings;
    int lastMode = -1;
    bool lastPlaying = false;
    int lastSelectedGroup = -1;
    std::size_t lastGroupCount = 0;
};

} // namespace ks
