/*
 * Decides which controls can be used, carries out the section resets, and passes drawing and
 * clicks on to the controls. The enabling methods read the state of the shown element, so they
 * have to run after that element was written. Resets write the elements directly instead of going
 * through updateParam, and then report a selection so that the rest of the same update treats the
 * element as newly selected. Placed images take their values from mDefaultElement and from the
 * panel's own repeats for single hardware types.
 */
#include "panels/ImgOptions.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "model/ElementList.h"

namespace ks {

namespace {

const ColorA kActive(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA kInactive(0.442f, 0.442f, 0.458f, 1.0f);

constexpr int kResetAdjustments = action::ImagePanelFirst;
constexpr int kResetSizing = action::ImagePanelFirst + 1;
constexpr int kResetTransformations = action::ImagePanelFirst + 2;
constexpr int kResetFps = action::ImagePanelFirst + 3;
constexpr int kResetWarp = action::ImagePanelLast;

void setColor(SimpleText& text, const ColorA& color)
{
    // An unchanged colour leaves dirty alone, so repeated calls with the same state do not mark
    // the text again.
    if (text.color == color)
        return;
    text.color = color;
    text.dirty = true;
}

void setEnabledIfChanged(UiComponent& c, bool enabled)
{
    if (c.enabled != enabled)
        c.setEnabled(enabled);
}

void setShown(UiComponent& c, bool shown)
{
    if (shown)
        c.show();
    else
        c.hide();
}

} // namespace

void ImgOptions::updateSizingControls(const std::shared_ptr<ImgElement>& e)
{
    // With either curvature mode on, neither scale nor repeats can be edited here; applyWarp reads
    // both back from the element after a curvature change.
    const bool bent = e->curvature.stabilize || e->curvature.warp;
    // Under keepOrigSize the scale follows from the repeats, so a selected image with that flag
    // and no curvature gets the scale disabled and the repeats enabled.
    const bool scaleEditable = !e->keepOrigSize && !bent;
    const bool repeatsEditable = !mIsDefault && !bent;
    setEnabledIfChanged(*scaleFader, scaleEditable);
    setColor(*linesPerSecondLabel, scaleEditable ? kActive : kInactive);
    if (!repeatsField->hidden) {
        if (repeatsEditable) {
            repeatsField->setEnabled(true);
        } else {
            // The format outlives this call, so the text set for default mode must be cleared
            // again, or it would stay once an image is selected.
            if (mIsDefault)
                repeatsField->format.setDisabledText("");
            else
                repeatsField->format.clearDisabledText();
            repeatsField->setEnabled(false);
        }
        repeatsField->dirty = true;
    }
    // Only warp blocks the lock; with stabilize alone it can still be switched.
    if (!repeatsLockToggle->hidden)
        repeatsLockToggle->setEnabled(!e->curvature.warp);
}

void ImgOptions::updateWarpControls(const std::shared_ptr<ImgElement>& e)
{
    const auto& v = e->curvature;
    if (v.stabilize || v.warp) {
        circleRepeatsFader->setEnabled(true);
        // Stabilize decides the precision even when warp is on too: 0 with stabilize, 2 with warp
        // alone.
        if (v.stabilize) {
            circleRepeatsFader->setRoudingPrecision(0, false);
            startAngleFader->setEnabled(true);
        } else {
            circleRepeatsFader->setRoudingPrecision(2, true);
        }
    } else {
        circleRepeatsFader->setEnabled(false);
        startAngleFader->setEnabled(false);
    }
    for (const auto& c : warpControls)
        c->setEnabled(v.warp);
    for (const auto& l : warpLabels)
        setColor(*l, v.warp ? kActive : kInactive);
    // Whether the two switches can be used depends on the owner of the element and not on their
    // state, which is why followElement calls this again when the owner kind changes.
    const bool warpOk = e->isOwnerZpoiPoi();
    warpSwitch->setEnabled(warpOk);
    setColor(*warpLabel, warpOk ? kActive : kInactive);
    const bool stabilizeOk = e->isOwnerZpoiV5Poi();
    stabilizeSwitch->setEnabled(stabilizeOk);
    setColor(*stabilizeLabel, stabilizeOk ? kActive : kInactive);
    const ColorA tint = v.stabilize ? kActive : kInactive;
    if (stabilizeIcon->color != tint) {
        stabilizeIcon->color = tint;
        stabilizeIcon->dirty = true;
    }
}

void ImgOptions::handleResetActions(const std::shared_ptr<ImgElement>& e, bool& selection)
{
    if (takeAction(kResetSizing)) {
        resetSizing();
        selection = true;
        // update has already set the sizing controls before the resets run, so they must follow
        // the reset values here.
        updateSizingControls(e);
    }
    if (takeAction(kResetAdjustments)) {
        resetImageColorAdjustments();
        selection = true;
    }
    if (takeAction(kResetTransformations)) {
        resetImageTransformations();
        selection = true;
    }
    if (takeAction(kResetFps)) {
        resetFpsSettings();
        selection = true;
    }
    if (takeAction(kResetWarp)) {
        resetWarp();
        selection = true;
    }
    if (selection) {
        // The switches of these faders were reset with the values: follow them at once.
        setVerticalRepeatFadersEnabled(!e->keepOriginalSize);
        recolorFader->setEnabled(e->adjRecolor);
        frameRateFader->setEnabled(e->adjFpsEnabled);
    }
    // Stabilize hides this button whatever was modified. In default mode, repeats of 2 show it
    // even if the element's sizing is unmodified; repeats still holds the value of the previous
    // pass, as applyControls runs later.
    setShown(*sizingResetButton,
             !e->curvature.stabilize && (e->isSizingModified() || (mIsDefault && repeats != 0.0)));
    setShown(*transformationsResetButton, e->isTransformationModified());
    setShown(*adjustmentsResetButton, e->isAdjustmentModified());
    setShown(*fpsResetButton, e->isFpsModified());
    setShown(*warpResetButton, e->isWarpModified());
}

void ImgOptions::resetSizing()
{
    // The default element need not be among the selected ones, so the loop alone could miss it.
    // The other resets do without this because their sections are not shown in default mode.
    getElement()->resetSizing();
    forEachSelectedImage([](ImgElement& e) { e.resetSizing(); });
}

void ImgOptions::resetImageTransformations()
{
    forEachSelectedImage([](ImgElement& e) { e.resetImageTransformations(); });
}

void ImgOptions::resetImageColorAdjustments()
{
    forEachSelectedImage([](ImgElement& e) { e.resetImageColorAdjustments(); });
}

void ImgOptions::resetFpsSettings()
{
    forEachSelectedImage([](ImgElement& e) { e.resetFpsSettings(); });
}

void ImgOptions::resetWarp()
{
    forEachSelectedImage([](ImgElement& e) { e.resetWarp(); });
    const auto element = getElement();
    // Setting both copies from the element keeps applyWarp from taking the reset for a user edit.
    warpVariables = lastWarpVariables = element->curvature;
    updateWarpControls(element);
    updateSizingControls(element);
}

void ImgOptions::forEachSelectedImage(const std::function<void(ImgElement&)>& f)
{
    for (const auto& e : mTrackList->getSelectedElements())
        if (auto img = std::dynamic_pointer_cast<ImgElement>(e))
            f(*img);
    markShowChanged();
    dirty = true;
}

void ImgOptions::applyNewElementDefaults(const std::vector<utils::ElementDevicePair>& pairs)
{
    const auto& d = *mDefaultElement;
    for (const auto& pair : pairs) {
        const auto e = std::dynamic_pointer_cast<ImgElement>(pair.element);
        if (!e)
            continue;
        const DeviceSegment& s = pair.segment;
        const int hw = s.hardware.getHwType();
        e->scale = e->lastScale = d.scale;
        e->spacing = e->lastSpacing = d.spacing;
        // The hardware type picks the repeat: 7 takes aerialHoopRepeatV, 8.0 unless changed, while
        // 8 falls through to the default element's repeat and differs only in the mirror flag
        // below.
        if (hw == 3)
            e->adjRepeatV = hoopRepeatV;
        else if (hw == 7)
            e->adjRepeatV = aerialHoopRepeatV;
        else if (hw == 6)
            e->adjRepeatV = cyrWheelRepeatV;
        else
            e->adjRepeatV = d.adjRepeatV;
        e->keepOriginalSize = d.keepOriginalSize;
        e->keepOrigSize = e->lastKeepOrigSize = d.keepOrigSize;
        // The fit to this segment replaces the repeat just chosen, so this has to come after the
        // choice.
        if (e->keepOriginalSize)
            e->setAspectScale(e->getVerticalFit(s));
        e->setVerticalStart(s, 0.0f);
        e->setVerticalEnd(s, 0.0f);
        if (hw == 8)
            e->adjMirrorY = nimoStaffMirrorV;
        // Rendering comes last, when all values of the image are set.
        e->renderTexture();
    }
}

void ImgOptions::draw()
{
    if (!active)
        return;
    Draw::rect(contentRect, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    for (const auto& c : mIsDefault ? defaultModeComponents : components)
        c->draw();
}

void ImgOptions::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& c : mIsDefault ? defaultModeComponents : components)
        c->mouseDown(event);
}

void ImgOptions::mouseDoubleClick(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& c : mIsDefault ? defaultModeComponents : components)
        c->mouseDoubleClick(event);
}

void ImgOptions::resize()
{
    // Controls outside the default mode list are resized too, so they are in place when the mode
    // changes.
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

} // namespace ks
