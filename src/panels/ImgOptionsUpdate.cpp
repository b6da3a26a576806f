/*
 * Moves values both ways between the panel and the selected images. An update first follows the
 * main element, then runs resets, then hands updateParam the element's value, the bound panel
 * value and its last applied copy. The lambdas write an edit into an image and read dependent
 * values back into the panel for the shown element only. Such values are set together with their
 * last copies, so that a derived value is not taken for another edit. The order of the updateParam
 * calls matters, because later ones see what earlier ones wrote.
 */
#include "panels/ImgOptions.h"

#include "preview/Preview.h"
#include "utils/Text.h"

#include <cmath>
#include <filesystem>
#include <sstream>

namespace ks {

namespace {

std::string numberText(double value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

} // namespace

void ImgOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    const auto element = getElement();
    // Has to come before applyControls, which measures the repeats on the selectedSegment stored
    // here.
    followElement(element);

    bool selection = false;
    if (element != mLastElement) {
        mLastElement = element;
        dirty = true;
        selection = true;
    }
    durationMs = static_cast<float>(element->getDuration());
    if (selection) {
        // Taking over the duration keeps a mere change of element from counting as a duration
        // change. Going from a 2000 ms image to one of 5000 ms gives false below, while stretching
        // the same image from 2000 to 5000 gives true.
        previousDurationMs = durationMs;
        setVerticalRepeatFadersEnabled(!element->keepOriginalSize);
        recolorFader->setEnabled(element->adjRecolor);
        frameRateFader->setEnabled(element->adjFpsEnabled);
        updateSizingControls(element);
        updateWarpControls(element);
        if (mIsDefault) {
            titleText = "Image: Set default values";
            titleLabel->tooltip.clear();
        } else {
            // getName, not the store: an id the store lacks names the placeholder. It is the
            // copy in this run's temporary folder: only the file's own name means anything.
            const std::string name =
                utils::replaceNonAscii(std::filesystem::path(element->getName()).filename().string(), '?');
            titleText = "Image: " + name;
            titleLabel->tooltip = name;
        }
    }
    const bool durationChanged = durationMs != previousDurationMs;
    previousDurationMs = durationMs;
    const bool refresh = element->takeOptionsRefresh();
    handleResetActions(element, selection);
    // Scale and repeats are tied to the duration, so they also follow a refresh or a changed
    // length. The vertical repeat follows a refresh, and the remaining values only a selection.
    applyControls(element, selection, refresh, selection || refresh || durationChanged);
    // Comes last so that the controls work with the values settled above; those not drawn in
    // default mode are updated as well.
    for (const auto& c : components)
        c->update();
}

void ImgOptions::followElement(const std::shared_ptr<ImgElement>& element)
{
    for (const auto& c : std::initializer_list<std::shared_ptr<UiComponent>>{
             hoopRepeatVFader, cyrWheelRepeatVFader, aerialHoopRepeatVFader, nimoStaffMirrorCheckBox}) {
        if (mIsDefault)
            c->show();
        else
            c->hide();
    }
    // The visibility set above is in place before the new layout. As the flag starts as false, a
    // first pass in default mode also gets here.
    if (mIsDefault != lastEditingDefault) {
        lastEditingDefault = mIsDefault;
        for (const auto& c : components)
            c->resize();
        layout();
    }
    // Without a selected track the texts and selectedSegment keep their previous contents.
    if (const auto track = mTrackList->getSelectedTrack()) {
        if (mIsDefault) {
            linesPerSecondText.clear();
            linesPerSecondLabel->tooltip.clear();
        } else {
            selectedSegment = track->getDeviceSegment();
            const double limited = element->getLimitedScaleMicroS(selectedSegment);
            // A line period in microseconds becomes a rate, rounded to the nearest whole number:
            // 300 gives 3333.3 and shows 3333 lines/s, with 300 uS in the tooltip.
            linesPerSecondText = numberText(std::floor(1000000.0 / limited + 0.5)) + " lines/s";
            linesPerSecondLabel->tooltip = numberText(std::floor(limited + 0.5)) + " uS";
            const ivec2 source = element->getSourceSize();
            // Width first, as pictures are named everywhere else.
            sizeText = std::to_string(source.x) + " x " + std::to_string(source.y) + " px";
            sizeLabel->tooltip = std::to_string(element->getColumnCountRounded(selectedSegment)) + " x " +
                                 std::to_string(element->getRowsPerRepeat(selectedSegment)) + " px on device";
        }
    }
    const bool stabilize = element->isOwnerZpoiV5Poi();
    const bool warp = element->isOwnerZpoiPoi();
    // The same image can come to have another owner without a change of selection, so the owner
    // kind is compared on each pass.
    if (stabilize != stabilizeAvailable || warp != warpAvailable) {
        updateWarpControls(element);
        stabilizeAvailable = stabilize;
        warpAvailable = warp;
    }
}

void ImgOptions::applyControls(const std::shared_ptr<ImgElement>& element, bool selection, bool refresh, bool wide)
{
    // The lambdas run for every selected image, but the panel shows one. Without this test another
    // image of the selection could overwrite the shown values.
    const auto shown = [element](const std::shared_ptr<ImgElement>& e) { return e == element; };
    const auto repeatsOn = [](const std::shared_ptr<ImgElement>& e, const TrackRef& t) {
        return e->calcScaleForLength(t->getDeviceSegment());
    };

    updateParam<double>(element->scale, scale, lastScale, wide, [&](auto e, auto t, double v) {
        e->scale = v;
        e->markEdited();
        if (shown(e))
            repeats = lastRepeats = repeatsOn(e, t);
    });
    updateParam<float>(static_cast<float>(element->spacing), spacing, lastSpacing, selection, [&](auto e, auto t, float v) {
        const DeviceSegment& s = t->getDeviceSegment();
        // The repeats must be measured before the new spacing is stored. Under keepOrigSize that
        // count is kept and the scale gives way: an image at 3 repeats gets the scale that yields
        // 3 with the new spacing.
        const double before = e->calcScaleForLength(s);
        e->spacing = v;
        e->markEdited();
        if (e->keepOrigSize)
            e->updateScaleForOrigSize(s, before);
        // With stabilize alone the circle repeats set the scale, so this step comes second and has
        // the last word.
        if (e->curvature.stabilize && !e->curvature.warp)
            e->updateScaleForRotation(s, e->curvature.radialLength);
        if (shown(e)) {
            repeats = lastRepeats = repeatsOn(e, t);
            scale = lastScale = e->scale;
        }
    });
    updateParam<bool>(element->keepOrigSize, mLockSizing, mLockSizingApplied, selection, [&](auto e, auto t, bool v) {
        e->setKeepOrigSize(v, t->getDeviceSegment());
        if (shown(e)) {
            scale = lastScale = e->scale;
            updateSizingControls(e);
        }
    });
    // The element stores no repeats: they are calculated from its scale on the selected segment,
    // and an edited count is turned back into a scale on each image's own segment.
    updateParam<double>(element->calcScaleForLength(selectedSegment), repeats, lastRepeats, wide,
                        [&](auto e, auto t, double v) {
                            e->updateScaleForOrigSize(t->getDeviceSegment(), v);
                            if (shown(e))
                                scale = lastScale = e->scale;
                        });
    // Makes the setter for a plain flag. The member pointer is captured by value, so the returned
    // lambda stays valid after this call.
    const auto flag = [](bool ImgElement::*field) {
        return [field](std::shared_ptr<ImgElement> e, std::shared_ptr<Track>, bool v) {
            (*e).*field = v;
            e->markChanged();
        };
    };
    updateParam<bool>(element->adjFlipX, flipH, lastFlipH, selection, flag(&ImgElement::adjFlipX));
    updateParam<bool>(element->adjFlipY, flipV, lastFlipV, selection, flag(&ImgElement::adjFlipY));
    updateParam<bool>(element->adjMirrorX, mirrorH, lastMirrorH, selection, flag(&ImgElement::adjMirrorX));
    updateParam<bool>(element->adjMirrorY, mirrorV, lastMirrorV, selection, [&](auto e, auto t, bool v) {
        e->adjMirrorY = v;
        e->markChanged();
        // The mirror is stored before the fit is measured, and the new fit then replaces the
        // vertical repeat.
        if (e->keepOriginalSize) {
            const double r = e->getVerticalFit(t->getDeviceSegment());
            e->setAspectScale(r);
            if (shown(e))
                repeatV = lastRepeatV = r;
        }
    });
    // The element holds a fraction and the panel a percentage, so 25 is stored as 0.25. Scale and
    // repeats are read back after the change.
    updateParam<float>(element->adjOffsetTop * 100.0f, spacingTop, lastSpacingTop, selection, [&](auto e, auto t, float v) {
        e->setVerticalStart(t->getDeviceSegment(), v * 0.01f);
        if (shown(e)) {
            repeats = lastRepeats = repeatsOn(e, t);
            scale = lastScale = e->scale;
        }
    });
    updateParam<float>(element->adjOffsetBottom * 100.0f, spacingBottom, lastSpacingBottom, selection,
                       [&](auto e, auto t, float v) {
                           e->setVerticalEnd(t->getDeviceSegment(), v * 0.01f);
                           if (shown(e)) {
                               repeats = lastRepeats = repeatsOn(e, t);
                               scale = lastScale = e->scale;
                           }
                       });
    updateParam<double>(element->adjRepeatV, repeatV, lastRepeatV, selection || refresh, [&](auto e, auto t, double v) {
        e->setAspectScale(v);
        // A vertical repeat set by hand ends the original resolution. Both panel copies are
        // cleared as well, or the call for that switch below could see a change and put the repeat
        // just entered back to 1.0.
        e->setKeepOrigResolution(false, t->getDeviceSegment());
        if (shown(e)) {
            mKeepOrigSize = mKeepOrigSizeApplied = false;
            if (!e->keepOrigSize)
                repeats = lastRepeats = repeatsOn(e, t);
        }
    });
    // Mind the names: mKeepOrigSize is bound to keepOriginalSize, while keepOrigSize belongs to
    // mLockSizing above.
    updateParam<bool>(element->keepOriginalSize, mKeepOrigSize, mKeepOrigSizeApplied, selection,
                      [&](auto e, auto t, bool v) {
                          e->setKeepOrigResolution(v, t->getDeviceSegment());
                          if (!v)
                              e->setAspectScale(1.0);
                          if (shown(e)) {
                              repeatV = lastRepeatV = e->adjRepeatV;
                              setVerticalRepeatFadersEnabled(!v);
                              // Under keepOrigSize the repeats are held, so they are only read
                              // back without it.
                              if (!e->keepOrigSize)
                                  repeats = lastRepeats = repeatsOn(e, t);
                          }
                      });
    // The factor turns the shown unit into the stored one: brightness 80 becomes 0.8, and a hue
    // shift of 90 degrees becomes 0.25 turns. Contrast and saturation are stored as shown.
    const auto adjust = [](float ImgElement::*field, float factor) {
        return [field, factor](std::shared_ptr<ImgElement> e, std::shared_ptr<Track>, float v) {
            (*e).*field = v * factor;
            e->markChanged();
        };
    };
    updateParam<float>(element->adjBrightness * 100.0f, brightness, lastBrightness, selection,
                       adjust(&ImgElement::adjBrightness, 0.01f));
    updateParam<float>(element->adjContrast, contrast, lastContrast, selection, adjust(&ImgElement::adjContrast, 1.0f));
    updateParam<float>(element->adjSaturation, saturation, lastSaturation, selection,
                       adjust(&ImgElement::adjSaturation, 1.0f));
    updateParam<float>(element->adjHueShift * 360.0f, hueShift, lastHueShift, selection,
                       adjust(&ImgElement::adjHueShift, 0.0027777778f));
    updateParam<bool>(element->adjRecolor, recolor, lastRecolor, selection, [&](auto e, auto, bool v) {
        e->adjRecolor = v;
        e->markChanged();
        if (shown(e))
            recolorFader->setEnabled(v);
    });
    updateParam<float>(recolorDegrees(element->adjRecolorHue), recolorHue, lastRecolorHue, selection,
                       [](auto e, auto, float v) {
                           e->adjRecolorHue = recolorHueOf(v);
                           // Choosing a hue also turns recolouring on for the image.
                           e->adjRecolor = true;
                           e->markChanged();
                       });
    updateParam<bool>(element->adjFpsEnabled, fpsOverride, lastFpsOverride, selection, [&](auto e, auto, bool v) {
        e->adjFpsEnabled = v;
        e->markChanged();
        if (shown(e))
            frameRateFader->setEnabled(v);
    });
    updateParam<int>(frameRateOf(element->adjFpsLimitMicros), frameRate, lastFrameRate, selection,
                     [](auto e, auto, int v) {
                         e->adjFpsLimitMicros = periodOf(v);
                         e->markChanged();
                     });
    // Runs after the sizing values because a curvature change replaces scale, repeats and both
    // keep flags.
    applyWarp(element, selection);
}

void ImgOptions::applyWarp(const std::shared_ptr<ImgElement>& element, bool selection)
{
    // A change made elsewhere (the preview's warp handles) shows here and reaches every other
    // selected image in the same step.
    if (!(element->curvature == lastWarpVariables))
        warpVariables = element->curvature;
    // The copy above leaves lastWarpVariables as it was, so the difference counts as an edit here
    // and is passed on. It also means that the element's curvature wins over a panel edit made in
    // the same pass.
    updateParam<CurvatureModifier::Variables>(
        element->curvature, warpVariables, lastWarpVariables, selection,
        [&](auto e, auto t, CurvatureModifier::Variables v) {
            const DeviceSegment& s = t->getDeviceSegment();
            e->setCurvatureVariables(v, s);
            // Other selected images only receive the variables; what follows concerns the shown
            // element and the preview.
            if (e != element)
                return;
            scale = lastScale = e->scale;
            mLockSizing = mLockSizingApplied = e->keepOrigSize;
            mKeepOrigSize = mKeepOrigSizeApplied = e->keepOriginalSize;
            repeatV = lastRepeatV = e->adjRepeatV;
            if (v.warp && mPreview)
                mPreview->onImageWarpChanged();
            e->getTexture();
            repeats = lastRepeats = e->calcScaleForLength(s);
            updateWarpControls(e);
            updateSizingControls(e);
        });
}

void ImgOptions::setVerticalRepeatFadersEnabled(bool enabled)
{
    // The faders for single hardware types are included because keepOriginalSize makes
    // applyNewElementDefaults replace their values with the vertical fit.
    for (const auto& f : {repeatVFader, hoopRepeatVFader, cyrWheelRepeatVFader, aerialHoopRepeatVFader})
        f->setEnabled(enabled);
}

} // namespace ks
