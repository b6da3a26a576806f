/*
 * Builds the option panel for image elements from a header and a column of accordion sections, and
 * converts between the units shown and the units stored. The controls are handed references to the
 * panel's own fields, not to an element, so those fields must outlive them. Within a section,
 * size.y serves as the running row position: a control pushed straight into components takes its y
 * from it, while addComponent places a control as a row of its own. The order of these calls
 * therefore decides what shares a row. The static functions at the end translate recolor hues and
 * frame periods in both directions.
 */
#include "panels/ImgOptions.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "draw/UiTextures.h"
#include "model/ElementList.h"
#include "ui/Drawables.h"

#include "fw/Assets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {

namespace {

const Color kGrey(0.442f, 0.442f, 0.458f);
const Color kBlue(0.074f, 0.549f, 0.87f);
// The same grey as kDark with an alpha added, for setters that are given a ColorA; change both
// together.
const ColorA kDarkA(0.2421f, 0.2421f, 0.2578f, 1.0f);
const Color kDark(0.2421f, 0.2421f, 0.2578f);
const Color kLight(0.742f, 0.742f, 0.75f);
const Color kWhite(1.0f, 1.0f, 1.0f);
const Color kMagenta(1.0f, 0.0f, 0.8f);
const Color kMagentaLight(1.0f, 0.2f, 1.0f);

// Shared by the flip, mirror and Nimo check boxes, so a change here alters the look of all of
// them.
CheckBox::Format checkFormat(const std::string& text, const std::string& tooltip)
{
    CheckBox::Format f;
    f.text = text;
    f.tooltip = tooltip;
    f.spacing = 10;
    f.align = 0;
    f.verticalAlign = 0;
    f.boxAlign = 1;
    f.color = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    f.colorPressed = ColorA(kGrey, 1.0f);
    f.colorHover = kDarkA;
    f.colorText = ColorA(kWhite, 1.0f);
    return f;
}

// The switches at the right end of a fader row.
Button::Format switchFormat(const std::string& tooltip, int align)
{
    Button::Format f;
    // The height of 18 is repeated as a plain number where the recolor and FPS switches are
    // placed; changing it here means changing it there too.
    f.setTooltip(tooltip).setColor(kDarkA).setColorHover(ColorA(kGrey, 1.0f)).setSize(vec2(40.0f, 18.0f)).setAlign(align);
    return f;
}

// T appears only inside a nested type name, so the compiler cannot deduce it and callers must
// spell it out, as in setGreyHandles<float>. The disabled colour is a parameter because it has to
// differ between uses.
template <typename T>
void setGreyHandles(typename Fader<T>::Format& f, const Color& disabled)
{
    f.setSize(vec2(200.0f, 32.0f))
        .setColorHandle(kLight)
        .setColorHoverHandle(kWhite)
        .setColorFocusHandle(kWhite)
        .setColorDisabledHandle(disabled);
}

std::shared_ptr<DrawableBase> icon(const char* file, const Color& tint)
{
    // Each call makes a new icon with its own tint, which lets one file serve both states of a
    // toggle: the keep-resolution toggle uses the same picture in blue and in grey.
    return std::make_shared<TextureIcon>(fw::loadAsset(file), tint);
}

} // namespace

ImgOptions::ImgOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, static_cast<float>(rowGap));
    // Set before any control is added, so the first row starts one row gap down. The add calls
    // that follow fix the order of the sections from top to bottom.
    layoutTop = rowGap;
    addHeader();
    addControlsSizing();
    addControlsTransformations();
    addControlsAdjustments();
    addControlsWarp();
    addControlsFps();
    resize();
    // The list keeps a weak token, so a placement announced after the panel is gone finds nothing
    // to lock and is ignored.
    onElementsPlaced.add([weak = std::weak_ptr<ImgOptions*>(placementToken)](std::vector<utils::ElementDevicePair> pairs) {
        if (auto panel = weak.lock())
            (*panel)->applyNewElementDefaults(pairs);
    });
}

ImgOptions::~ImgOptions() = default;

std::shared_ptr<Accordion> ImgOptions::appendAccordion(const std::string& title)
{
    Accordion::Format f;
    f.bodyWidth = 210;
    auto accordion = std::make_shared<Accordion>(contentRect, viewRect, vec2(20.0f, 0.0f), title, f);
    // The start position and the height both begin at 10, which leaves a margin above the first
    // row. This has to happen before the caller adds controls, since they read size.y for their
    // position.
    accordion->content->layoutTop = 10;
    accordion->content->size.y = 10.0f;
    accordions.push_back(accordion);
    addComponent(accordion, 0.0f);
    // Opening or closing a section changes its height, so the whole panel is laid out again to
    // move the sections below it. The raw this relies on the accordion not outliving the panel
    // that holds it.
    accordion->onToggle = [this] { layout(); };
    return accordion;
}

std::shared_ptr<ImgButton> ImgOptions::addResetButton(const std::shared_ptr<Accordion>& accordion, int actionId)
{
    Button::Format f;
    f.setTooltip("Reset defaults")
        .setSize(vec2(20.0f, 20.0f))
        .setAlign(1)
        .setVerticalAlign(2)
        .setColor(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setImagePadding(vec2(3.0f, 3.0f));
    // Anchored to the header rectangle and stored among the header's components, so the button
    // belongs to the title row and takes no row in the section's content.
    auto button = std::make_shared<ImgButton>(accordion->headerRect, viewRect, actionId, vec2(5.0f, 0.0f),
                                              icon("bReset.png", kWhite), f);
    button->name = "reset_btn_edit_pane";
    accordion->headerComponents.push_back(button);
    return button;
}

void ImgOptions::addHeader()
{
    SimpleText::Format f;
    f.color = ColorA(kWhite, 1.0f);
    f.align = 0;
    f.verticalAlign = 0;
    f.textAlign = 0;
    f.fontSize = 13.0f;
    f.maxWidth = 200;
    f.ellipsize = true;
    titleLabel = std::make_shared<SimpleText>(contentRect, viewRect, vec2(25.0f, 0.0f), titleText, f);
    addComponent(titleLabel, 5.0f);
    defaultModeComponents.push_back(titleLabel);

    // The format is reused: the size label keeps the font, alignment and maximum width of 200 from
    // the title, and changes just the colour and the ellipsis. Unlike the title, it does not join
    // defaultModeComponents.
    f.color = ColorA(kGrey, 1.0f);
    f.ellipsize = false;
    sizeLabel = std::make_shared<SimpleText>(contentRect, viewRect, vec2(25.0f, 0.0f), sizeText, f);
    addComponent(sizeLabel, 10.0f);
}

void ImgOptions::addControlsSizing()
{
    auto acc = appendAccordion("Sizing");
    // The action offsets do not follow the order on screen: Adjustments has 0, Sizing 1,
    // Transformations 2 and FPS Settings 3. Moving a section must not renumber them, or a button
    // would send another section's action.
    sizingResetButton = addResetButton(acc, action::ImagePanelFirst + 1);
    Content& c = *acc->content;
    Rectf& parent = c.contentRect;
    const float gap = static_cast<float>(rowGap);

    Button::Format lockFormat = makeToggleFormat("Lock number of repeats");
    // Takes its y from size.y before the repeats field is added and goes straight into components,
    // so it shares the field's row. Created after the field, it would land beside the next one.
    repeatsLockToggle = std::make_shared<ImgToggle>(parent, viewRect, mLockSizing, vec2(115.0f, c.size.y),
                                                    icon("iconLockLocked.png", kBlue),
                                                    icon("iconLockUnlocked.png", kGrey), lockFormat);
    c.components.push_back(repeatsLockToggle);

    TextArray::Format rf;
    // The lock stands right of the box, where a unit text would go: the words are its tooltip.
    rf.setText("Repeats:")
        .setTooltip("Number of repeats")
        .setSize(vec2(50.0f, 20.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setMaxLength(8)
        .setColor(kDarkA)
        .setColorFocused(ColorA(0.0f, 0.0f, 0.0f, 1.0f))
        .setColorDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorBorderDisabled(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .clearDisabledText()
        .setQuasiRoundingPrecision(2);
    repeatsField = std::make_shared<TextArrayNumeric<double>>(parent, viewRect, vec2(5.0f, 0.0f), repeats, 0.0,
                                                              std::numeric_limits<double>::max(), rf);
    // The field accepts nothing below 0, so -1 can never equal an entered count. Finishing an
    // entry thus makes the value count as changed even when the same number was typed again. The
    // scale and spacing fields below use the same marker, with minimums of 0.001 and 0.
    repeatsField->callbackFinished = [this] { lastRepeats = -1.0; };
    c.addComponent(repeatsField, gap);

    SimpleText::Format lf;
    lf.color = ColorA(kWhite, 1.0f);
    lf.align = 1;
    lf.textAlign = 1;
    lf.maxWidth = -1;
    lf.fontSize = 13.0f;
    // Positioned from size.y ahead of the scale fader, so it lies in that fader's row, 15 further
    // down and aligned from the other side.
    linesPerSecondLabel =
        std::make_shared<SimpleText>(parent, viewRect, vec2(12.0f, c.size.y + 15.0f), linesPerSecondText, lf);
    c.components.push_back(linesPerSecondLabel);

    Fader<double>::Format sf;
    sf.setLabel("Scale:")
        .setSize(vec2(200.0f, 32.0f))
        .setTextMinMax(0.001f, 10000.0f)
        .setScaleBreakpoints({0.25f, 1.0f, 10.0f})
        .setBreakpointSpaceRatio({0.333f, 0.666f})
        .setIncrementVals(0.01, 0.1)
        .setDefaultValue(1.0)
        .setQuasiRoundingPrecision(2);
    scaleFader = std::make_shared<Fader<double>>(parent, viewRect, vec2(5.0f, 0.0f), scale, sf);
    scaleFader->textField->callbackFinished = [this] { lastScale = -1.0; };
    c.addComponent(scaleFader, gap);

    Fader<float>::Format pf;
    pf.setLabel("Spacing:")
        .setSize(vec2(200.0f, 32.0f))
        .setTextMinMax(0.0f, 1000.0f)
        .setScaleBreakpoints({0.0f, 300.0f})
        .setIncrementVals(1.0f, 10.0f)
        .setRoundingPrecision(0)
        .setColorHandle(kMagenta)
        .setColorHoverHandle(kMagentaLight)
        .setColorFocusHandle(kMagentaLight)
        .setDefaultValue(0.0f);
    auto spacingFader = std::make_shared<Fader<float>>(parent, viewRect, vec2(5.0f, 0.0f), spacing, pf);
    spacingFader->textField->callbackFinished = [this] { lastSpacing = -1.0f; };
    c.addComponent(spacingFader, gap);

    Button::Format keepFormat = makeToggleFormat("Keep original resolution");
    keepFormat.setSize(vec2(24.0f, 20.0f)).setImagePadding(vec2(5.0f, 3.0f));
    // Shares the row of the "Repeat V:" fader added next, so that fader has to stay the first one
    // after it.
    auto keepToggle = std::make_shared<ImgToggle>(parent, viewRect, mKeepOrigSize, vec2(115.0f, c.size.y + 12.0f),
                                                  icon("iconKeepOriginalSize.png", kBlue),
                                                  icon("iconKeepOriginalSize.png", kGrey), keepFormat);
    c.components.push_back(keepToggle);

    Fader<double>::Format vf;
    vf.setSize(vec2(200.0f, 32.0f))
        .setColorHandle(kLight)
        .setColorHoverHandle(kWhite)
        .setColorFocusHandle(kWhite)
        .setColorDisabledHandle(kDark)
        .setDefaultValue(1.0)
        .setTextMinMax(0.1f, 10.0f)
        .setRoundingPrecision(1)
        .setQuasiRoundingPrecision(2)
        .setScaleBreakpoints({1.0f, 2.0f, 3.0f, 5.0f, 8.0f});
    // Captures the format by reference and replaces only its label, so the four faders keep the
    // same range, rounding and default of 1. Each is bound to its own field and returned so that
    // the panel can reach it later.
    auto verticalFader = [&](const std::string& label, double& value) {
        vf.setLabel(label);
        auto fader = std::make_shared<Fader<double>>(parent, viewRect, vec2(5.0f, 0.0f), value, vf);
        c.addComponent(fader, gap);
        return fader;
    };
    repeatVFader = verticalFader("Repeat V:", repeatV);
    hoopRepeatVFader = verticalFader("Hoop Repeat V:", hoopRepeatV);
    cyrWheelRepeatVFader = verticalFader("Cyr Wheel Repeat V:", cyrWheelRepeatV);
    aerialHoopRepeatVFader = verticalFader("Aerial Hoop Repeat V:", aerialHoopRepeatV);

    nimoStaffMirrorCheckBox = std::make_shared<CheckBox>(parent, viewRect, vec2(5.0f, 0.0f), nimoStaffMirrorV,
                                                         checkFormat("Nimo Staff Mirror V:", ""));
    c.addComponent(nimoStaffMirrorCheckBox, gap);

    acc->setOpen(1, true);
    // Sizing joins the title label in this list; the Transformations, Adjustments and FPS sections
    // are not added to it.
    defaultModeComponents.push_back(acc);
}

void ImgOptions::addControlsTransformations()
{
    auto acc = appendAccordion("Transformations");
    transformationsResetButton = addResetButton(acc, action::ImagePanelFirst + 2);
    Content& c = *acc->content;
    Rectf& parent = c.contentRect;

    // The vertical box is pushed first at the current size.y, then the horizontal one is added as
    // the row itself, so both stand side by side. Swapping the two statements would drop the
    // vertical box to the next row. The small gap after the flips keeps them close to the mirror
    // pair, which is built the same way.
    c.components.push_back(
        std::make_shared<CheckBox>(parent, viewRect, vec2(80.0f, c.size.y), flipV, checkFormat("Flip V:", "Flip Vertically")));
    c.addComponent(std::make_shared<CheckBox>(parent, viewRect, vec2(5.0f, 0.0f), flipH,
                                              checkFormat("Flip H:", "Flip Horizontally")),
                   static_cast<float>(smallGap));
    c.components.push_back(std::make_shared<CheckBox>(parent, viewRect, vec2(96.0f, c.size.y), mirrorV,
                                                      checkFormat("Mirror V:", "Mirror Vertically")));
    c.addComponent(std::make_shared<CheckBox>(parent, viewRect, vec2(5.0f, 0.0f), mirrorH,
                                              checkFormat("Mirror H:", "Mirror Horizontally")),
                   static_cast<float>(rowGap));

    Fader<float>::Format f;
    f.setSize(vec2(200.0f, 32.0f))
        .setColorHandle(kMagenta)
        .setColorHoverHandle(kMagentaLight)
        .setColorFocusHandle(kMagentaLight)
        .setDefaultValue(0.0f)
        .setUnitLabel("%")
        .setTextMinMax(-1000.0f, 100.0f)
        .setQuasiRoundingPrecision(0)
        .setScaleBreakpoints({-100.0f, 0.0f, 50.0f});
    f.setLabel("Spacing Top:");
    c.addComponent(std::make_shared<Fader<float>>(parent, viewRect, vec2(5.0f, 0.0f), spacingTop, f),
                   static_cast<float>(rowGap));
    f.setLabel("Spacing Bottom:");
    c.addComponent(std::make_shared<Fader<float>>(parent, viewRect, vec2(5.0f, 0.0f), spacingBottom, f),
                   static_cast<float>(rowGap));
}

void ImgOptions::addControlsAdjustments()
{
    auto acc = appendAccordion("Adjustments");
    adjustmentsResetButton = addResetButton(acc, action::ImagePanelFirst);
    Content& c = *acc->content;
    Rectf& parent = c.contentRect;
    const float gap = static_cast<float>(rowGap);

    // Red stands at both ends because hue is a circle: 0 and 360 degrees are the same colour, so
    // the strip closes without a jump.
    const std::vector<Color> hueCircle{Color(1, 0, 0), Color(1, 1, 0), Color(0, 1, 0), Color(0, 1, 1),
                                       Color(0, 0, 1), Color(1, 0, 1), Color(1, 0, 0)};
    const std::vector<Color> hueCircleDisabled{Color(0.3f, 0, 0),    Color(0.3f, 0.3f, 0), Color(0, 0.3f, 0),
                                               Color(0, 0.3f, 0.3f), Color(0, 0, 0.3f),    Color(0.5f, 0, 0.3f),
                                               Color(0.3f, 0, 0)};
    // One format changed between the faders: a setting stays for the next unless changed.
    Fader<float>::Format f;
    setGreyHandles<float>(f, kGrey);
    // Reads the shared format at the moment of the call, so every setting for a fader must come
    // before its add. The label is the one setting that each fader here replaces.
    auto add = [&](float& value) {
        auto fader = std::make_shared<Fader<float>>(parent, viewRect, vec2(5.0f, 0.0f), value, f);
        c.addComponent(fader, gap);
        return fader;
    };
    f.setLabel("Brightness:")
        .setUnitLabel("%")
        .setTextMinMax(5.0f, 1000.0f)
        .setScaleBreakpoints({10.0f, 200.0f})
        .setDefaultValue(100.0f)
        .setQuasiRoundingPrecision(0)
        .setColorStrip(std::vector<Color>{Color(0, 0, 0), kWhite});
    add(brightness);
    f.setLabel("Contrast:")
        .setUnitLabel("")
        .setTextMinMax(1.0f, 10.0f)
        .setScaleBreakpoints({1.0f, 1.5f, 2.0f, 3.0f})
        .setDefaultValue(1.0f)
        .setQuasiRoundingPrecision(1);
    add(contrast);
    f.setLabel("Saturation:")
        .setTextMinMax(0.0f, 10.0f)
        .setScaleBreakpoints({0.0f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 3.0f})
        .setDefaultValue(1.0f)
        .setColorStrip(std::vector<Color>{kGrey, Color(1, 0, 0)});
    add(saturation);
    f.setLabel("Hue shift:")
        .setUnitLabel("deg")
        .setTextMinMax(0.0f, 360.0f)
        .setScaleBreakpoints({0.0f, 360.0f})
        .setDefaultValue(0.0f)
        .setQuasiRoundingPrecision(0)
        .setColorStrip(hueCircle)
        .setColorStripDisabled(hueCircleDisabled);
    add(hueShift);
    // Recolor takes over the unit, the 0 to 360 range, the default of 0, the rounding and both hue
    // strips from the hue shift above. Inserting another fader between the two, or changing their
    // order, would change what it inherits.
    f.setLabel("Recolor:").setColorDisabledHandle(Color(0.22f, 0.22f, 0.22f));
    recolorFader = add(recolorHue);

    // Placed after its fader: taking the row gap and the switch's own height of 18 back off size.y
    // sets its bottom level with the bottom of the row just added.
    c.components.push_back(std::make_shared<ToggleSwitch>(
        parent, viewRect, recolor, vec2(5.0f, c.size.y - gap - 18.0f), switchFormat("Recolor image to a single hue", 1)));
}

void ImgOptions::addControlsFps()
{
    auto acc = appendAccordion("FPS Settings");
    fpsResetButton = addResetButton(acc, action::ImagePanelFirst + 3);
    Content& c = *acc->content;
    Rectf& parent = c.contentRect;
    const float gap = static_cast<float>(rowGap);

    Fader<int>::Format f;
    setGreyHandles<int>(f, kGrey);
    f.setLabel("Frame rate:")
        .setUnitLabel("FPS")
        .setDefaultValue(100)
        .setTextMinMax(10.0f, 501.0f)
        .setIncrementVals(10, 50)
        .setScaleBreakpoints({10.0f, 100.0f, 500.0f, 501.0f})
        .setBreakpointSpaceRatio({1.0f, 1.0f, 0.1f})
        .addUniqueValue("501", "nolimit");
    frameRateFader = std::make_shared<Fader<int>>(parent, viewRect, vec2(5.0f, 0.0f), frameRate, f);
    c.addComponent(frameRateFader, gap);

    Button::Format sf = switchFormat("Use to override the Track FPS setting", 1);
    c.components.push_back(
        std::make_shared<ToggleSwitch>(parent, viewRect, fpsOverride, vec2(5.0f, c.size.y - gap - 18.0f), sf));
}

float ImgOptions::recolorDegrees(float hue)
{
    // Degrees count from the default recolor hue, which therefore shows as 0. Adding 360 before
    // fmod keeps hues below the default from turning negative: a hue 0.25 under it gives -90 + 360
    // = 270, and one 0.25 above gives 450, which wraps to 90.
    return std::fmod((hue - ImgElement::kDefaultRecolorHue) * 360.0f + 360.0f, 360.0f);
}

float ImgOptions::recolorHueOf(float degrees)
{
    // Inverse of recolorDegrees; the factor is 1/360. For 90 degrees it adds 0.25 to the default
    // hue and wraps at 1. An input of 360 lands on the same hue as 0, so it reads back as 0
    // degrees.
    return std::fmod(degrees * 0.0027777778f + ImgElement::kDefaultRecolorHue, 1.0f);
}

int ImgOptions::frameRateOf(double periodMicroS)
{
    // A period of 0 would divide by zero: no usable override either.
    if (!(periodMicroS > 0.0))
        return kNoFpsLimit;
    // The fraction is cut, not rounded: a period of 16667 microseconds gives 59.99 and so 59.
    const double rate = std::trunc(1000000.0 / periodMicroS);
    // Clamped while still a double, because converting a value beyond the int range is undefined.
    // A period of 0.0001 would give 10000000000, which becomes the largest int.
    return static_cast<int>(std::min(rate, static_cast<double>(std::numeric_limits<int>::max())));
}

double ImgOptions::periodOf(int rate)
{
    // Rates at or above the no-limit mark have no period, and the test for zero or less also
    // guards the division below. Otherwise the division is done in double, so 50 gives 20000 and
    // 60 keeps its fraction.
    if (rate >= kNoFpsLimit || rate <= 0)
        return -1.0;
    return 1000000.0 / rate;
}

} // namespace ks
