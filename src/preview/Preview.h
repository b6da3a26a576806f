#pragma once
// The prop preview panel beside the timeline: six monitors (animated, static, vertical, custom,
// square overview, video) of which the preview mode and the video switch choose the visible
// ones, the mode tabs and each mode's small controls, a splitter between the prop and the video
// or overview, the rotation-speed field and the warp-editing state the image panel drives.
// Every option panel calls refresh after an edit. The main window makes the one instance and
// shares it with every panel; the process-wide queues it subscribes to hold it weakly.
// Main thread only.
#include "preview/RotationSource.h"

#include "ui/Content.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class AnimatedMonitor;
class CheckBox;
class CustomMonitor;
class ImgButton;
class ImgToggle;
class MediaPlayback;
class PreviewSettings;
class SimpleText;
class SquareMonitor;
class StaticMonitor;
class TrackList;
class VerticalMonitor;
class VideoMonitor;
template <typename T>
class TextArrayNumeric;

class Preview : public Content {
public:
    Preview(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
            std::shared_ptr<MediaPlayback> mediaPlayback, std::shared_ptr<PreviewSettings> previewSettings);
    ~Preview() override;

    void update() override;
    // The six areas from the window rectangle and the splitter ratio, then every component.
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void draw() override;
    bool newRender() override;

    // The first selected group drops its merged track and runs its refresh callback; the
    // panel is marked for redraw.
    void refresh();
    // Warp editing of the main picture: enter (a warped picture only), leave, and the
    // stabilize switch's save and restore of the mode, which leave the warp flag alone.
    void onImageWarpChanged();
    void endWarpEdit();
    void beginWarpEdit();
    void applyMode();
    void setMode(int mode);
    // Whether the preview animates: the selection loop advances.
    void updateSelectionTimer();

    // Splitter geometry on the content rectangle.
    float getSplitWidth() const;
    float getSplitOffset() const;
    float getRatioAt(float x) const;
    Rectf getSplitterRect() const;
    bool isSplitterActive() const;

    // Rebuilds the prop drawings of the animated and custom monitors; the selected group's
    // refresh callback and the playback clock's show end run it.
    std::function<void()> cllbckSetRefreshFboVisualization;

    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<MediaPlayback> mediaPlayback;
    std::shared_ptr<PreviewSettings> previewSettings;

    std::shared_ptr<AnimatedMonitor> animatedMonitor;
    std::shared_ptr<StaticMonitor> staticMonitor;
    std::shared_ptr<VerticalMonitor> verticalMonitor;
    std::shared_ptr<CustomMonitor> customMonitor;
    std::shared_ptr<SquareMonitor> squareMonitor;
    std::shared_ptr<VideoMonitor> videoMonitor;

    std::shared_ptr<SimpleText> stabilizedText;
    std::shared_ptr<TextArrayNumeric<float>> rpmField;
    std::shared_ptr<ImgButton> defaultRpmButton;
    float mRpm = -1.0f;
    std::shared_ptr<ImgToggle> playToggle;
    std::shared_ptr<ImgButton> loadVideoButton;
    std::shared_ptr<CheckBox> videoCheckBox;
    std::shared_ptr<SimpleText> layoutStateText;
    std::string layoutState = "Auto";
    std::shared_ptr<ImgButton> resetButton;
    std::shared_ptr<CheckBox> flipBuugengBox;
    std::shared_ptr<CheckBox> flipClubBox;

    std::vector<UiComponentRef> warpBackdrops;
    std::vector<UiComponentRef> warpTools;
    std::vector<UiComponentRef> dynamicGroup;
    std::vector<UiComponentRef> staticGroup;
    std::vector<UiComponentRef> modeTabs;
    std::vector<UiComponentRef> customGroup;

    // What the speed controls last showed, to notice changes.
    RotationSource shownRotation;
    bool rpmAtDefault = false;

    int appliedMode = 0;
    int savedMode = 0;
    bool savedPlay = true;
    bool lastDisplayVideo = false;
    bool lastVertical = false;
    bool lastCustom = false;

    float splitterHalfWidth = 5.0f;
    float splitRatio = 0.5f;
    float appliedRatio = 0.5f;

    Rectf fullArea;
    Rectf leftArea;
    Rectf rightArea;
    Rectf videoArea;
    Rectf toolbarColumn;
    Rectf rightBackground;

    bool overSplitter = false;
    bool wasOverSplitter = false;
    bool draggingSplitter = false;
    bool overToolbar = false;

private:
    void makeControls();
    void makeCustomControls();
    void resetCustomLayout();
    void fitCustomLayout();
    void updateToolbarVisibility();
    void takeModeActions();
    void updateModeControls();
    void updateRpmControls();
    void takeSelectionActions();
    void showWarpTools(bool shown);
    // Mouse events go to the components last added first.
    template <typename Op>
    void forwardReversed(Op op);

    // The queues and the group's callback outlive a dropped panel; they check this first.
    std::shared_ptr<Preview*> self;
};

} // namespace ks
