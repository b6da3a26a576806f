#pragma once
// Option panel of image elements, in five collapsible sections (sizing, transformations, colour
// adjustments, stabilize and warp, frame rate), each with a button that puts its values back to
// the defaults. With no image as the main element it edits the default image element, from which
// new images are made, plus the vertical repeat that new images take on hoops, cyr wheels and
// aerial hoops and the mirror flag of new images on Nimo staffs; only the title and the sizing
// section show then. Every control is bound to a panel value with a last applied copy; update
// writes a changed value into every selected image (ElementOptions::updateParam). The handler of
// onElementsPlaced gives newly placed images the default values, also while the panel is hidden.
// Main thread only.
#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "panels/ElementOptions.h"
#include "props/DeviceSegment.h"
#include "ui/Accordion.h"
#include "ui/CheckBox.h"
#include "ui/Combobox.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/SimpleRect.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"
#include "ui/ToggleSwitch.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

namespace utils {
struct ElementDevicePair;
}

class ImgOptions : public ElementOptions<ImgElement> {
public:
    ImgOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<Preview> preview);
    ~ImgOptions() override;

    void update() override;
    void resize() override;
    void draw() override;
    // In default mode only what is drawn takes clicks.
    void mouseDown(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;

    // Enabling of "Scale:", "Repeats:" and the repeats lock for the shown element.
    void updateSizingControls(const std::shared_ptr<ImgElement>& element);
    // Enabling and tints of the stabilize and warp section for the shown element.
    void updateWarpControls(const std::shared_ptr<ImgElement>& element);
    // Runs the pending reset actions (55 to 59), sets `selection` when one ran, then shows the
    // reset buttons of the sections that differ from their defaults.
    void handleResetActions(const std::shared_ptr<ImgElement>& element, bool& selection);

    void resetSizing();
    void resetImageTransformations();
    void resetImageColorAdjustments();
    void resetFpsSettings();
    void resetWarp();
    // f on every selected image element, then the show marked changed (selection mode).
    void forEachSelectedImage(const std::function<void(ImgElement&)>& f);
    // The default sizing and per-kind values for images being placed; other kinds are skipped.
    void applyNewElementDefaults(const std::vector<utils::ElementDevicePair>& pairs);

    std::string titleText;
    std::string sizeText;
    float durationMs = 0.0f;
    float previousDurationMs = 0.0f;

    double scale = 1.0;
    float spacing = 0.0f;
    double repeats = 0.0;
    double repeatV = 1.0;
    bool flipH = false;
    bool flipV = false;
    bool mirrorH = false;
    bool mirrorV = false;
    float spacingTop = 0.0f;
    float spacingBottom = 0.0f;
    float contrast = 1.0f;
    float brightness = 100.0f;
    float saturation = 1.0f;
    float hueShift = 0.0f;
    bool recolor = false;
    float recolorHue = 0.0f;
    double lastScale = 1.0;
    float lastSpacing = 0.0f;
    double lastRepeats = 0.0;
    double lastRepeatV = 1.0;
    bool lastFlipH = false;
    bool lastFlipV = false;
    bool lastMirrorH = false;
    bool lastMirrorV = false;
    float lastSpacingTop = 0.0f;
    float lastSpacingBottom = 0.0f;
    float lastContrast = 1.0f;
    float lastBrightness = 100.0f;
    float lastSaturation = 1.0f;
    float lastHueShift = 0.0f;
    bool lastRecolor = false;
    float lastRecolorHue = 0.0f;
    int frameRate = 501;
    int lastFrameRate = 501;
    bool fpsOverride = false;
    bool lastFpsOverride = false;
    CurvatureModifier::Variables warpVariables;
    CurvatureModifier::Variables lastWarpVariables;
    double hoopRepeatV = 3.0;
    double cyrWheelRepeatV = 5.0;
    double aerialHoopRepeatV = 8.0;
    bool nimoStaffMirrorV = true;
    DeviceSegment selectedSegment;
    std::string linesPerSecondText;
    bool lastEditingDefault = false;
    std::vector<std::shared_ptr<UiComponent>> defaultModeComponents;

    std::shared_ptr<SimpleText> titleLabel;
    std::shared_ptr<SimpleText> sizeLabel;
    std::shared_ptr<ImgButton> sizingResetButton;
    std::shared_ptr<ImgButton> adjustmentsResetButton;
    std::shared_ptr<ImgButton> transformationsResetButton;
    std::shared_ptr<ImgButton> fpsResetButton;
    std::shared_ptr<ImgButton> warpResetButton;
    std::shared_ptr<TextArrayNumeric<double>> repeatsField;
    std::shared_ptr<ImgToggle> repeatsLockToggle;
    std::shared_ptr<Fader<double>> scaleFader;
    std::shared_ptr<SimpleText> linesPerSecondLabel;
    std::shared_ptr<Fader<double>> repeatVFader;
    std::shared_ptr<Fader<double>> hoopRepeatVFader;
    std::shared_ptr<Fader<double>> cyrWheelRepeatVFader;
    std::shared_ptr<Fader<double>> aerialHoopRepeatVFader;
    std::shared_ptr<CheckBox> nimoStaffMirrorCheckBox;
    std::shared_ptr<Fader<float>> recolorFader;
    std::shared_ptr<Fader<int>> frameRateFader;
    std::shared_ptr<ToggleSwitch> stabilizeSwitch;
    std::shared_ptr<ToggleSwitch> warpSwitch;
    std::shared_ptr<SimpleRect> stabilizeIcon;
    std::shared_ptr<SimpleText> stabilizeLabel;
    std::shared_ptr<SimpleText> warpLabel;
    std::shared_ptr<Fader<double>> circleRepeatsFader;
    std::shared_ptr<Fader<float>> startAngleFader;
    std::shared_ptr<ImgToggle> editModeToggle;
    std::shared_ptr<ImgToggle> aspectToggle;
    std::shared_ptr<Combobox<unsigned int>> wrapXCombobox;
    std::shared_ptr<Combobox<unsigned int>> wrapYCombobox;
    std::vector<std::shared_ptr<UiComponent>> warpControls;
    std::vector<std::shared_ptr<SimpleText>> warpLabels;
    bool stabilizeAvailable = false;
    bool warpAvailable = false;
    std::vector<std::shared_ptr<Accordion>> accordions;
    int rowGap = 20;
    int smallGap = 15;

    // The "Frame rate:" value standing for no override period.
    static constexpr int kNoFpsLimit = 501;
    // Shown "Recolor:" degrees and stored hue (turns, offset by the default hue) of each other.
    static float recolorDegrees(float hue);
    static float recolorHueOf(float degrees);
    // The "Frame rate:" value of an override period in microseconds, and back.
    static int frameRateOf(double periodMicroS);
    static double periodOf(int frameRate);

private:
    void addHeader();
    void addControlsSizing();
    void addControlsTransformations();
    void addControlsAdjustments();
    void addControlsWarp();
    void addControlsFps();
    std::shared_ptr<Accordion> appendAccordion(const std::string& title);
    std::shared_ptr<ImgButton> addResetButton(const std::shared_ptr<Accordion>& accordion, int actionId);

    // The "Fixed aspect ratio" toggle: the smaller warp scale serves both axes while it is on.
    void toggleFixedAspect();
    // "Trail" and "Circle": the shown element's curvature preset into the bound variables.
    void applyWarpPreset(bool circle);

    // Header texts, the per-kind controls, the layout on a change of mode, the device facts.
    void followElement(const std::shared_ptr<ImgElement>& element);
    // Every control through updateParam, in the order the sections list them.
    void applyControls(const std::shared_ptr<ImgElement>& element, bool selection, bool refresh, bool wide);
    void applyWarp(const std::shared_ptr<ImgElement>& element, bool selection);
    void setVerticalRepeatFadersEnabled(bool enabled);

    // onElementsPlaced holds the panel weakly through this token: tests drop panels.
    std::shared_ptr<ImgOptions*> placementToken = std::make_shared<ImgOptions*>(this);
};

} // namespace ks
