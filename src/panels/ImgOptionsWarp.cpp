/*
 * Builds the stabilize and warp section and handles its presets and its aspect toggle. The
 * switches, faders and wrap boxes are bound to warpVariables, so using them changes only the
 * panel's copy; applyWarp carries it into the selected images on the next update. Edit mode and
 * fixed aspect ratio are kept in PreviewSettings instead. A control that opens a row goes through
 * addComponent, and its neighbours are pushed into the components at a height noted beforehand.
 */
#include "panels/ImgOptions.h"

#include "core/ActionIds.h"
#include "preview/Preview.h"
#include "props/PreviewSettings.h"
#include "ui/Drawables.h"

#include "fw/Assets.h"
#include "fw/GlState.h"

namespace ks {

namespace {

const Color kGrey(0.442f, 0.442f, 0.458f);
const Color kBlue(0.074f, 0.549f, 0.87f);
const ColorA kDarkA(0.2421f, 0.2421f, 0.2578f, 1.0f);
const Color kLight(0.742f, 0.742f, 0.75f);
const Color kWhite(1.0f, 1.0f, 1.0f);

// Format is nested in Fader<T>, so T cannot be deduced from the argument and callers must name it,
// as in setGreyHandles<double>(cf).
template <typename T>
void setGreyHandles(typename Fader<T>::Format& f)
{
    f.setSize(vec2(200.0f, 32.0f))
        .setColorHandle(kLight)
        .setColorHoverHandle(kWhite)
        .setColorFocusHandle(kWhite)
        .setColorDisabledHandle(kGrey);
}

std::shared_ptr<DrawableBase> icon(const char* file, const Color& tint)
{
    return std::make_shared<TextureIcon>(fw::loadAsset(file), tint);
}

ToolbarMenu::Format wrapFormat(const std::string& tooltip, int align)
{
    ToolbarMenu::Format f;
    f.setColorBackground(Color(0.2421f, 0.2421f, 0.2578f)).setColorHighlight(kGrey);
    f.minWidth = 4.0f;
    f.tooltip = tooltip;
    f.hAlign = align;
    return f;
}

} // namespace

void ImgOptions::addControlsWarp()
{
    auto acc = appendAccordion("Stabilize & Warp");
    // The id has to stay the one that handleResetActions takes as kResetWarp.
    warpResetButton = addResetButton(acc, action::ImagePanelLast);
    Content& c = *acc->content;
    Rectf& parent = c.contentRect;
    const float gap = static_cast<float>(rowGap);
    c.addSpace(5.0f);

    Button::Format sf;
    sf.setTooltip("Stabilize image in space")
        .setColor(kDarkA)
        .setColorHover(ColorA(kGrey, 1.0f))
        .setSize(vec2(40.0f, 18.0f))
        .setAlign(0);
    // Stabilize shows the animated prop; switching it off goes back to the mode before.
    stabilizeSwitch = std::make_shared<ToggleSwitch>(
        parent, viewRect, warpVariables.stabilize,
        [this] {
            if (!mPreview)
                return;
            // The bound value has already changed when this runs, so true means that stabilize was
            // just switched on.
            if (warpVariables.stabilize)
                mPreview->beginWarpEdit();
            else
                mPreview->applyMode();
        },
        vec2(60.0f, 0.0f), sf);
    // The height is noted before addComponent moves on to the next row; both labels, the icon and
    // the warp switch use it to share the row.
    const float row1 = c.size.y;
    c.addComponent(stabilizeSwitch, gap);

    SimpleText::Format tf;
    tf.color = ColorA(kWhite, 1.0f);
    tf.maxWidth = -1;
    tf.fontSize = 13.0f;
    auto text = [&](const std::string& s, vec2 offset) {
        return std::make_shared<SimpleText>(parent, viewRect, offset, std::string(s), tf);
    };
    stabilizeLabel = text("Stabilize:", vec2(5.0f, row1 + 1.0f));
    c.components.push_back(stabilizeLabel);
    SimpleRect::Format rf;
    rf.size = vec2(12.0f, 12.0f);
    rf.color = ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f);
    stabilizeIcon = std::make_shared<SimpleRect>(parent, viewRect, vec2(104.0f, row1 + 3.0f),
                                                 fw::loadAsset("iconStabilizeOutlined.png"), rf);
    c.components.push_back(stabilizeIcon);
    warpLabel = text("Warp:", vec2(128.0f, row1 + 1.0f));
    c.components.push_back(warpLabel);
    sf.setTooltip("Correct circular image distortion").setAlign(1);
    warpSwitch = std::make_shared<ToggleSwitch>(parent, viewRect, warpVariables.warp, vec2(5.0f, row1), sf);
    c.components.push_back(warpSwitch);

    Fader<double>::Format cf;
    setGreyHandles<double>(cf);
    // The scale runs from 1 to 10, while text entry has limits of 1 and 20. The value -1, outside
    // both ranges, is shown as "default". updateWarpControls sets the rounding again according to
    // the mode.
    cf.setLabel("Circle repeats:")
        .setDefaultValue(4.0)
        .setScaleBreakpoints({1.0f, 10.0f})
        .setQuasiRoundingPrecision(2)
        .setTextMinMax(1.0f, 20.0f)
        .addUniqueValue("-1", "default");
    circleRepeatsFader =
        std::make_shared<Fader<double>>(parent, viewRect, vec2(5.0f, 0.0f), warpVariables.radialLength, cf);
    // Noted for the edit mode and aspect toggles, which are placed 12 and 13 below this height.
    const float row6 = c.size.y;
    c.addComponent(circleRepeatsFader, gap);

    Fader<float>::Format af;
    setGreyHandles<float>(af);
    af.setLabel("Start angle:")
        .setDefaultValue(0.0f)
        .setScaleBreakpoints({0.0f, 360.0f})
        .setTextMinMax(0.0f, 360.0f)
        .setQuasiRoundingPrecision(0);
    startAngleFader = std::make_shared<Fader<float>>(parent, viewRect, vec2(5.0f, 0.0f), warpVariables.startAngle, af);
    c.addComponent(startAngleFader, gap);

    auto settings = PreviewSettings::get();
    Button::Format ef = makeToggleFormat("Edit mode");
    ef.setSize(vec2(20.0f, 20.0f)).setAlign(1).setImagePadding(vec2(0.0f, 0.0f));
    // The preview owns the mode; the toggle shows it and asks the preview to switch.
    editModeToggle = std::make_shared<ImgToggle>(parent, viewRect, settings->warpEditing, [this] {
            if (!mPreview)
                return;
            // Unlike with the stabilize switch, the setting still holds the old state here: true
            // means that editing is on and has to end. Starting it uses the same call that
            // applyWarp makes after a warp change.
            if (PreviewSettings::get()->warpEditing)
                mPreview->endWarpEdit();
            else
                mPreview->onImageWarpChanged();
        }, vec2(5.0f, row6 + 12.0f),
                                                 icon("iconEditWarp.png", kBlue), icon("iconEditWarp.png", kGrey), ef);
    c.components.push_back(editModeToggle);
    // Being in components puts the control into the section, while warpControls lets
    // updateWarpControls enable it together with warp. The two switches and the two faders stay
    // out of that list because they follow rules of their own.
    warpControls.push_back(editModeToggle);
    Button::Format xf = makeToggleFormat("Fixed aspect ratio");
    xf.setSize(vec2(20.0f, 20.0f)).setAlign(1).setImagePadding(vec2(0.0f, 0.0f));
    aspectToggle = std::make_shared<ImgToggle>(parent, viewRect, settings->fixedAspectRatio,
                                               [this] { toggleFixedAspect(); }, vec2(35.0f, row6 + 13.0f),
                                               icon("iconAspectRatio.png", kBlue), icon("iconAspectRatio.png", kGrey), xf);
    c.components.push_back(aspectToggle);
    warpControls.push_back(aspectToggle);

    Button::Format bf;
    bf.setText("Trail")
        .setTooltip("Align image to light trail")
        .setColor(kDarkA)
        .setColorHover(ColorA(kGrey, 1.0f))
        .setAlign(1)
        .setSize(vec2(67.0f, 20.0f));
    // The offset of 83 is the 6 of the Circle button plus its width of 67 and 10 between them.
    auto trail = std::make_shared<Button>(parent, viewRect, [this] { applyWarpPreset(false); }, vec2(83.0f, 0.0f), bf);
    const float row10 = c.size.y;
    c.addComponent(trail, gap);
    warpControls.push_back(trail);
    // The format is used again, so Circle shares colours, alignment and size with Trail.
    bf.setText("Circle").setTooltip("Fit image to whole circle");
    auto circle = std::make_shared<Button>(parent, viewRect, [this] { applyWarpPreset(true); }, vec2(6.0f, row10), bf);
    c.components.push_back(circle);
    warpControls.push_back(circle);

    auto alignTo = text("Align to:", vec2(5.0f, row10 + 3.0f));
    c.components.push_back(alignTo);
    // Labels are listed apart from the controls because they are only tinted when warp changes,
    // not enabled.
    warpLabels.push_back(alignTo);
    auto fill = text("Fill method:", vec2(5.0f, 0.0f));
    c.addComponent(fill, static_cast<float>(smallGap));
    warpLabels.push_back(fill);

    wrapXCombobox = std::make_shared<Combobox<unsigned int>>(parent, viewRect, vec2(25.0f, 0.0f), warpVariables.wrapX,
                                                             wrapFormat("Horizontal wrap", 0));
    // Noted before the row is closed, for the second box and the letters in front of both.
    const float row14 = c.size.y;
    c.addComponent(wrapXCombobox, static_cast<float>(smallGap));
    warpControls.push_back(wrapXCombobox);
    auto h = text("H:", vec2(5.0f, row14 + 4.0f));
    c.components.push_back(h);
    warpLabels.push_back(h);
    wrapYCombobox = std::make_shared<Combobox<unsigned int>>(parent, viewRect, vec2(6.0f, row14), warpVariables.wrapY,
                                                             wrapFormat("Vertical wrap", 1));
    c.components.push_back(wrapYCombobox);
    warpControls.push_back(wrapYCombobox);
    auto v = text("V:", vec2(110.0f, row14 + 4.0f));
    c.components.push_back(v);
    warpLabels.push_back(v);

    // The options carry OpenGL wrap constants, so these are what ends up in wrapX and wrapY;
    // choosing "Edge" stores GL_CLAMP_TO_EDGE.
    for (const auto& box : {wrapXCombobox, wrapYCombobox}) {
        box->addOption("Repeat", GL_REPEAT, true);
        box->addOption("Edge", GL_CLAMP_TO_EDGE, true);
        box->addOption("Black", GL_CLAMP_TO_BORDER, true);
        box->addOption("Mirror", GL_MIRRORED_REPEAT, true);
    }
}

void ImgOptions::toggleFixedAspect()
{
    auto settings = PreviewSettings::get();
    // The toggle leaves the flip to this method. Switching it off returns at once and keeps both
    // scales as they are.
    settings->fixedAspectRatio = !settings->fixedAspectRatio;
    if (!settings->fixedAspectRatio)
        return;
    // The larger scale gives way: 1.5 by 1.2 becomes 1.2 by 1.2, and so does 1.2 by 1.5. Only the
    // panel's copy changes here, and applyWarp passes it on.
    if (warpVariables.scaleX > warpVariables.scaleY)
        warpVariables.scaleX = warpVariables.scaleY;
    else
        warpVariables.scaleY = warpVariables.scaleX;
}

void ImgOptions::applyWarpPreset(bool circle)
{
    const auto element = getElement();
    for (const auto& m : element->modifierList.modifiers) {
        // The first curvature modifier decides and ends the search; an element without one leaves
        // warpVariables unchanged. The preset is calculated for the shown element, yet applyWarp
        // gives the same values to every selected image.
        if (const auto curvature = std::dynamic_pointer_cast<CurvatureModifier>(m)) {
            warpVariables = circle ? curvature->getCircleFitVariables() : curvature->getTrailAlignedVariables();
            return;
        }
    }
}

} // namespace ks
