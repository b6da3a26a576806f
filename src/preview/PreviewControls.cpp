/*
 * Builds the controls of the preview pane and sorts them into groups, so that a mode change can
 * show or hide a whole set at once. makeControls fills components and the groups;
 * makeCustomControls, which it calls midway, does the same for the custom mode. previewSettings
 * and the animated and custom monitors with their zoom objects must exist beforehand, since they
 * are read while building. Buttons report a click either by an action id handed to them or by a
 * lambda that calls a monitor or this object directly.
 */
#include "preview/Preview.h"

#include "core/ActionIds.h"
#include "model/TrackList.h"
#include "preview/AnimatedMonitor.h"
#include "preview/CustomMonitor.h"
#include "props/PreviewSettings.h"
#include "ui/CheckBox.h"
#include "ui/Drawables.h"
#include "ui/ImgButton.h"
#include "ui/SimpleRect.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"
#include "ui/ToggleSwitch.h"
#include "ui/WindowSwitch.h"

#include "fw/Assets.h"
#include "fw/Log.h"

namespace ks {

namespace {

// kGrey, kBlue and kWhite have twins with the same values in PreviewModes.cpp, where
// updateRpmControls compares the RPM field's colours with them. Change both sets together, or the
// field starts with a colour that counts as changed.
const ColorA kGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA kBlue(0.0f, 0.4765f, 0.7968f, 1.0f);
const ColorA kDark(0.08f, 0.08f, 0.08f, 1.0f);
const ColorA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A 20 x 20 picture button with a 3 x 3 inset, aligned as given.
Button::Format iconFormat(const std::string& tooltip, int align, int verticalAlign)
{
    Button::Format f;
    f.setTooltip(tooltip)
        .setSize(vec2(20.0f, 20.0f))
        .setImagePadding(vec2(3.0f, 3.0f))
        .setAlign(align)
        .setVerticalAlign(verticalAlign);
    return f;
}

SimpleText::Format textFormat(const ColorA& colour, int align, int verticalAlign)
{
    SimpleText::Format f;
    f.color = colour;
    f.fontSize = 13.0f;
    f.align = align;
    f.verticalAlign = verticalAlign;
    return f;
}

} // namespace

void Preview::makeControls()
{
    // Registers a control in components and, if a group is given, there too. Both lists refer to
    // the same object, so hiding it through the group is enough.
    auto add = [this](const UiComponentRef& c, std::vector<UiComponentRef>* group = nullptr) {
        components.push_back(c);
        if (group)
            group->push_back(c);
    };
    Rectf& content = contentRect;
    Rectf& clip = viewRect;

    // The tabs only post their ids; update switches the mode.
    Button::Format tab;
    tab.setSize(vec2(77.0f, 20.0f)).setAlign(1);
    const char* tabNames[] = {"Dynamic", "Static", "Vertical", "Custom"};
    const int tabActions[] = {action::PreviewMode0, action::PreviewMode1, action::PreviewMode2, action::PreviewMode3};
    // The index is both the mode number and the row: y is 10 + 30 * i, which puts the tabs at 10,
    // 40, 70 and 100, above the custom controls that start at 140. tabNames and tabActions must
    // keep the order of the modes.
    for (int i = 0; i < 4; ++i) {
        tab.setText(tabNames[i]);
        add(std::make_shared<WindowSwitch>(content, clip, tabActions[i], i, previewSettings->previewMode,
                                           vec2(10.0f, 10.0f + 30.0f * static_cast<float>(i)), tab),
            &modeTabs);
    }

    Button::Format play;
    play.setSize(vec2(20.0f, 20.0f))
        .setImagePadding(vec2(4.0f, 3.0f))
        .setColor(kDark)
        .setColorPressed(kDark)
        .setColorHover(kDark)
        .setAlign(1);
    playToggle = std::make_shared<ImgToggle>(
        content, clip, previewSettings->previewPlay, vec2(88.0f, 10.0f),
        std::make_shared<TextureIcon>(fw::loadAsset("bPause.png"), Color(kGrey.r, kGrey.g, kGrey.b)),
        std::make_shared<TextureIcon>(fw::loadAsset("bPlay.png"), Color(kGrey.r, kGrey.g, kGrey.b)), play);
    add(playToggle, &dynamicGroup);

    makeCustomControls();

    CheckBox::Format video;
    video.text = "Video:";
    video.align = 1;
    video.verticalAlign = 1;
    videoCheckBox = std::make_shared<CheckBox>(toolbarColumn, clip, vec2(10.0f, 10.0f), previewSettings->displayVideo,
                                               video);
    add(videoCheckBox);

    // One format serves both black rectangles: the second keeps colour and vertical alignment and
    // replaces align and size. They are added before the other leftArea controls, so they come
    // earlier in components.
    SimpleRect::Format backdrop;
    backdrop.color = ColorA(0.0f, 0.0f, 0.0f, 1.0f);
    backdrop.verticalAlign = 1;
    backdrop.size = vec2(124.0f, 24.0f);
    add(std::make_shared<SimpleRect>(leftArea, clip, vec2(-2.0f, -2.0f), backdrop), &warpBackdrops);
    backdrop.align = 1;
    backdrop.size = vec2(81.0f, 20.0f);
    add(std::make_shared<SimpleRect>(leftArea, clip, vec2(1.0f, -2.0f), backdrop), &warpBackdrops);

    TextArray::Format rpm;
    rpm.setText("RPM:")
        .setSize(vec2(29.0f, 16.0f))
        .setAlign(1)
        .setVerticalAlign(1)
        .setMaxLength(3)
        .setTextAlign(2)
        .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorText(kGrey)
        .setColorLabel(kGrey)
        .setRoundingPrecision(0);
    rpmField = std::make_shared<TextArrayNumeric<float>>(leftArea, clip, vec2(0.0f, -1.0f), mRpm, 40.0f, 300.0f, rpm);
    // Hands the edited mRpm to the rotation source, which does not read the field itself.
    rpmField->callbackFinished = [this] {
        KS_LOG_I("mRpm: " << mRpm);
        animatedMonitor->rotationSource.setRpm(mRpm);
    };
    add(rpmField, &dynamicGroup);

    stabilizedText = std::make_shared<SimpleText>(leftArea, clip, vec2(4.0f, 1.0f), std::string("Stabilized"),
                                                  textFormat(kBlue, 1, 1));
    add(stabilizedText, &dynamicGroup);

    Button::Format reset = iconFormat("Set default RPM", 1, 1);
    reset.setDrawBackground(false).setColorText(kGrey);
    // The default is looked up at the click, so it follows the device selected then. The handler
    // leaves mRpm alone; updateRpmControls copies the speed into it once it sees that the speed
    // has come to equal the default.
    defaultRpmButton = std::make_shared<ImgButton>(
        leftArea, clip,
        [this] {
            animatedMonitor->rotationSource.setRpm(PreviewSettings::getDefaultRpm(trackList->getSelectedDeviceConfig()));
        },
        vec2(62.0f, -3.0f), fw::loadAsset("bUndo.png"), reset);
    // Not in dynamicGroup, because mode 0 alone does not decide its visibility: updateRpmControls
    // shows it when the speed differs from the default, and updateModeControls hides it in the
    // other modes.
    add(defaultRpmButton);

    // The lambdas below hold their own copy of this pointer, so they go on addressing the zoom
    // object present now, even if the monitor's member is replaced later.
    auto warpUi = animatedMonitor->warpUi;
    add(std::make_shared<SimpleText>(leftArea, clip, vec2(60.0f, 3.0f), warpUi->zoomLabel, textFormat(kWhite, 0, 1)),
        &warpTools);
    add(std::make_shared<ImgButton>(leftArea, clip, [warpUi] { warpUi->resetZoom(); }, vec2(100.0f, 0.0f),
                                    fw::loadAsset("bUndo.png"), iconFormat("Original size", 0, 1)),
        &warpTools);
    add(std::make_shared<ImgButton>(leftArea, clip, [warpUi] { warpUi->zoomOut(); }, vec2(0.0f, 0.0f),
                                    fw::loadAsset("bMinus.png"), iconFormat("Zoom out", 0, 1)),
        &warpTools);
    add(std::make_shared<ImgButton>(leftArea, clip, [warpUi] { warpUi->zoomIn(); }, vec2(30.0f, 0.0f),
                                    fw::loadAsset("bPlus.png"), iconFormat("Zoom in", 0, 1)),
        &warpTools);

    CheckBox::Format flip;
    flip.text = "Flip:";
    flip.verticalAlign = 1;
    // The groups settle visibility when the mode changes; updateModeControls then refines it by
    // the kind of device. The club box is in staticGroup, yet it also appears in mode 0 for kind
    // 4.
    flipBuugengBox = std::make_shared<CheckBox>(leftArea, clip, vec2(0.0f), previewSettings->previewFlipBuugeng, flip);
    add(flipBuugengBox, &dynamicGroup);
    flipClubBox = std::make_shared<CheckBox>(leftArea, clip, vec2(0.0f), previewSettings->previewFlipClub, flip);
    add(flipClubBox, &staticGroup);

    Button::Format load;
    load.setTooltip("Load Video...")
        .setSize(vec2(31.0f, 30.0f))
        .setDrawBackground(false)
        .setColorText(ColorA(0.0f, 0.473f, 0.793f, 1.0f))
        .setAlign(2)
        .setVerticalAlign(2);
    loadVideoButton =
        std::make_shared<ImgButton>(videoArea, clip, action::LoadVideo, vec2(0.0f), fw::loadAsset("bLoadVideo.png"), load);
    add(loadVideoButton);
}

void Preview::makeCustomControls()
{
    auto add = [this](const UiComponentRef& c) {
        components.push_back(c);
        customGroup.push_back(c);
    };
    Rectf& content = contentRect;
    Rectf& clip = viewRect;

    add(std::make_shared<ImgButton>(content, clip, [this] { fitCustomLayout(); }, vec2(67.0f, 140.0f),
                                    fw::loadAsset("bFitToScreen.png"), iconFormat("Fit to screen", 1, 0)));
    // Texts sit a little lower than the buttons in their row, 144 against 140 and 174 against 170,
    // since size 13 text beside a 20 high button leaves about (20 - 13) / 2 = 3.5 above it.
    layoutStateText = std::make_shared<SimpleText>(content, clip, vec2(35.0f, 144.0f), layoutState,
                                                   textFormat(kGrey, 1, 0));
    add(layoutStateText);
    resetButton = std::make_shared<ImgButton>(content, clip, [this] { resetCustomLayout(); }, vec2(10.0f, 140.0f),
                                              fw::loadAsset("bUndo.png"), iconFormat("Reset", 1, 0));
    add(resetButton);
    auto ui = customMonitor->ui;
    add(std::make_shared<ImgButton>(content, clip, [ui] { ui->zoomOut(); }, vec2(67.0f, 170.0f),
                                    fw::loadAsset("bMinus.png"), iconFormat("Zoom out", 1, 0)));
    add(std::make_shared<ImgButton>(content, clip, [ui] { ui->zoomIn(); }, vec2(42.0f, 170.0f),
                                    fw::loadAsset("bPlus.png"), iconFormat("Zoom in", 1, 0)));
    add(std::make_shared<SimpleText>(content, clip, vec2(10.0f, 174.0f), ui->zoomLabel, textFormat(kWhite, 1, 0)));

    Button::Format toggle;
    toggle.setTooltip("Display animated preview")
        .setSize(vec2(40.0f, 18.0f))
        .setColor(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f))
        .setColorHover(kGrey)
        .setAlign(1);
    // Takes the same previewPlay setting as playToggle, so modes 0 and 3 share one play state.
    add(std::make_shared<ToggleSwitch>(content, clip, previewSettings->previewPlay, vec2(10.0f, 200.0f), toggle));
    add(std::make_shared<SimpleText>(content, clip, vec2(58.0f, 202.0f), std::string("Play:"), textFormat(kGrey, 1, 0)));
}

} // namespace ks
