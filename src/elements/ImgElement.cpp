/*
 * Keeps a stored picture with its adjustments as a timed element and works out how many columns
 * and which scale it needs on a segment. The image id is resolved to a source surface, whose size
 * together with repeat, offsets and active modifiers gives the column count; scale follows from
 * that count and the wanted number of passes. Setters record edits, which checkChanged later
 * reports once to the listeners. The modifier chain points into the element's own fields, so it is
 * rebuilt after a copy or assignment and whenever the curvature step comes or goes.
 */
#include "elements/ImgElement.h"

#include "elements/AdjustmentsModifier.h"
#include "images/ImageBuffer.h"
#include "utils/Fbo.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace ks {

namespace {

// A double brought into the 32-bit range, NaN as 0.
int32_t toInt32(double value)
{
    // std::clamp lets NaN through, and casting it would be undefined.
    if (!(value == value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

} // namespace

// ---- construction and binding ------------------------------------------------------------------

ImgElement::ImgElement()
{
    type = ElementType::Img;
    textureReload = true;
    fboResize = true;
    setModifiers();
}

// The store is kept as a plain pointer and must outlive the element; it has to be set before
// bindSource reads it. The last values start equal to the current ones, so the first change check
// does not report them.
ImgElement::ImgElement(int32_t id, bool keepSize, ImageBuffer& store, double scale_, double spacing_)
{
    type = ElementType::Img;
    scale = lastScale = scale_;
    spacing = lastSpacing = spacing_;
    keepOrigSize = lastKeepOrigSize = keepSize;
    imageStore = &store;
    imageId = id;
    bindSource();
    imageTexture.reset();
    textureReload = true;
    fboResize = true;
    dirty = true;
    templateElement = false;
    setModifiers();
}

ImgElement::ImgElement(const ImgElement& other) : AbstractElement(other)
{
    copyFields(other);
    // The chain must refer to this object's fields, so it is built only after they have been
    // copied.
    setModifiers();
}

ImgElement& ImgElement::operator=(const ImgElement& other)
{
    if (this == &other)
        return *this;
    AbstractElement::operator=(other);
    copyFields(other);
    setModifiers();
    return *this;
}

ImgElement::~ImgElement() = default;

// Shared by the copy constructor and the assignment. A field added to the class has to be added
// here too, or copies keep its default or old value.
void ImgElement::copyFields(const ImgElement& o)
{
    imageId = o.imageId;
    keepOriginalSize = o.keepOriginalSize;
    adjRepeatV = o.adjRepeatV;
    adjFlipX = o.adjFlipX;
    adjFlipY = o.adjFlipY;
    adjMirrorX = o.adjMirrorX;
    adjMirrorY = o.adjMirrorY;
    adjOffsetTop = o.adjOffsetTop;
    adjOffsetBottom = o.adjOffsetBottom;
    adjContrast = o.adjContrast;
    adjBrightness = o.adjBrightness;
    adjSaturation = o.adjSaturation;
    adjHueShift = o.adjHueShift;
    adjRecolor = o.adjRecolor;
    adjRecolorHue = o.adjRecolorHue;
    adjFpsEnabled = o.adjFpsEnabled;
    adjFpsLimitMicros = o.adjFpsLimitMicros;
    lastScale = o.lastScale;
    lastSpacing = o.lastSpacing;
    lastKeepOrigSize = o.lastKeepOrigSize;
    // The chain is not copied: its modifiers point at the other element's fields.
    curvature = o.curvature;
    lastCurvature = o.lastCurvature;
    imageStore = o.imageStore;
    sourceSurface = o.sourceSurface;
    exportSurface = o.exportSurface;
    imageTexture = o.imageTexture;
    textureReload = o.textureReload;
    settingsChanged = o.settingsChanged;
    ownerInfo = o.ownerInfo;
}

std::shared_ptr<ImgElement> ImgElement::getDefault()
{
    static const std::shared_ptr<ImgElement> element = std::make_shared<ImgElement>();
    return element;
}

// Needs a non-null imageStore. Only a missing id is handled here; other exceptions reach the
// caller.
void ImgElement::bindSource()
{
    try {
        sourceSurface = imageStore->getSurface(imageId);
    } catch (const std::out_of_range&) {
        // A project may name a picture its archive lacks: show the placeholder, keep the id so
        // that the project is written back unchanged.
        KS_LOG_E("Image id " << imageId << " is not in the image store, showing the placeholder");
        sourceSurface = ImageBuffer::loadPlaceholder();
    }
}

void ImgElement::setImage(ImageBuffer* store, int32_t id)
{
    imageStore = store;
    imageId = id;
    // With a null store the surface bound before stays in place, although the id has changed.
    if (imageStore)
        bindSource();
    imageTexture.reset();
    textureShare.reset();
    textureReload = true;
    fboResize = true;
    dirty = true;
    templateElement = false;
    markEdited();
}

// Rebuilds the chain with the adjustments first and the curvature step second. The modifiers
// receive pointers to the fields, and the lambda captures this, so a chain serves only the element
// that built it.
void ImgElement::setModifiers()
{
    // The curvature step fills in a missing rotation speed, a change of the element.
    const CurvatureModifier::Variables before = curvature;
    modifierList.clear();
    modifierList.add(std::make_shared<AdjustmentsModifier>(&adjOffsetTop, &adjOffsetBottom, &adjFlipX, &adjFlipY,
                                                           &adjMirrorX, &adjMirrorY, &adjRepeatV, &adjContrast,
                                                           &adjBrightness, &adjHueShift, &adjSaturation,
                                                           &adjRecolor, &adjRecolorHue));
    if (curvature.warp) {
        modifierList.add(std::make_shared<CurvatureModifier>(
            &curvature, &ownerInfo, [this] { return getDeviceScaleMicroS(ownerInfo.segment); }));
    }
    // The comparison finds values that the new curvature step wrote through its pointer.
    if (!(curvature == before))
        markEdited();
}

bool ImgElement::isOwnerZpoiPoi() const
{
    return ownerInfo.deviceConfig.isZpoiPoi();
}

bool ImgElement::isOwnerZpoiV5Poi() const
{
    return ownerInfo.deviceConfig.isZpoiHestoPoi();
}

std::shared_ptr<AbstractElement> ImgElement::clone() const
{
    auto copy = std::make_shared<ImgElement>(*this);
    // The copy fetches the texture again if it is ever drawn: a copy released on a worker thread
    // must not hold a GL object.
    copy->imageTexture.reset();
    copy->textureReload = true;
    // Also drops the framebuffer and the shared texture, and makes the clone of a template an
    // ordinary element.
    copy->resetTexture();
    return copy;
}

// The source surface is kept, so the picture can be drawn again without going back to the store.
void ImgElement::resetTexture()
{
    fbo.reset();
    textureShare.reset();
    fboResize = true;
    dirty = true;
    templateElement = false;
    setModifiers();
}

std::string ImgElement::getName() const
{
    if (!imageStore)
        return "image";
    try {
        // Cut to 256 bytes.
        return imageStore->getImagePath(imageId).string().substr(0, 256);
    } catch (const std::out_of_range&) {
        return "nope.png";
    }
}

// A null pointer or another kind fails the cast and counts as different. Repeat, keep-size, fps
// and curvature settings take no part in the comparison.
bool ImgElement::hasSameParams(const AbstractElement* other) const
{
    const auto* o = dynamic_cast<const ImgElement*>(other);
    if (!o)
        return false;
    return imageId == o->imageId && adjFlipX == o->adjFlipX && adjFlipY == o->adjFlipY &&
           adjMirrorX == o->adjMirrorX && adjMirrorY == o->adjMirrorY && adjOffsetTop == o->adjOffsetTop &&
           adjOffsetBottom == o->adjOffsetBottom && adjContrast == o->adjContrast &&
           adjBrightness == o->adjBrightness && adjSaturation == o->adjSaturation &&
           adjHueShift == o->adjHueShift && adjRecolor == o->adjRecolor && adjRecolorHue == o->adjRecolorHue;
}

// Adds start, scale and spacing to the parameters; the end time is not compared. GroupedElement
// uses this test to find strips that repeat each other.
bool ImgElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    const auto* o = dynamic_cast<const ImgElement*>(other.get());
    return o && startTime == o->startTime && scale == o->scale && spacing == o->spacing && hasSameParams(o);
}

// ---- setters -----------------------------------------------------------------------------------

void ImgElement::markChanged()
{
    // Three marks with different readers: dirty asks for a new drawing and is not set on
    // templates, settingsChanged is picked up by checkChanged, and the edit mark makes the track
    // look at its elements at all.
    if (!templateElement)
        dirty = true;
    settingsChanged = true;
    markEdited();
}

// The common path for the adjustments and most resets. Every value is written, so a caller has to
// pass the current value of whatever it wants to keep.
void ImgElement::setAdjustments(int flipX, int flipY, int mirrorX, int mirrorY, bool recolor, float repeatV,
                                float offsetTop, float offsetBottom, float contrast, float brightness,
                                float saturation, float hueShift, float recolorHue, bool fpsEnabled,
                                double fpsLimitMicros, const CurvatureModifier::Variables& variables)
{
    adjFlipX = flipX != 0;
    adjFlipY = flipY != 0;
    adjMirrorX = mirrorX != 0;
    adjMirrorY = mirrorY != 0;
    adjRecolor = recolor;
    adjRepeatV = repeatV;
    adjOffsetTop = offsetTop;
    adjOffsetBottom = offsetBottom;
    adjContrast = contrast;
    adjBrightness = brightness;
    adjSaturation = saturation;
    adjHueShift = hueShift;
    adjRecolorHue = recolorHue;
    adjFpsEnabled = fpsEnabled;
    adjFpsLimitMicros = fpsLimitMicros;
    // The modifiers read the other values through pointers, so only a curvature change calls for a
    // new chain. Resets that pass curvature itself compare equal and leave the chain alone.
    if (!(variables == curvature)) {
        curvature = variables;
        setModifiers();
    }
    markChanged();
}

void ImgElement::resetSizing()
{
    scale = 1.0;
    spacing = 0.0;
    adjRepeatV = 1.0;
    keepOriginalSize = false;
    keepOrigSize = false;
    markChanged();
}

// Passes neutral values for its own group and the current ones for the rest, as the resets below
// do.
void ImgElement::resetImageTransformations()
{
    setAdjustments(0, 0, 0, 0, adjRecolor, static_cast<float>(adjRepeatV), 0.0f, 0.0f, adjContrast, adjBrightness,
                   adjSaturation, adjHueShift, adjRecolorHue, adjFpsEnabled, adjFpsLimitMicros, curvature);
}

void ImgElement::resetImageColorAdjustments()
{
    setAdjustments(adjFlipX, adjFlipY, adjMirrorX, adjMirrorY, false, static_cast<float>(adjRepeatV), adjOffsetTop,
                   adjOffsetBottom, 1.0f, 1.0f, 1.0f, 0.0f, kDefaultRecolorHue, adjFpsEnabled, adjFpsLimitMicros,
                   curvature);
}

void ImgElement::resetFpsSettings()
{
    setAdjustments(adjFlipX, adjFlipY, adjMirrorX, adjMirrorY, adjRecolor, static_cast<float>(adjRepeatV),
                   adjOffsetTop, adjOffsetBottom, adjContrast, adjBrightness, adjSaturation, adjHueShift,
                   adjRecolorHue, false, -1.0, curvature);
}

void ImgElement::resetWarp()
{
    setAdjustments(adjFlipX, adjFlipY, adjMirrorX, adjMirrorY, adjRecolor, static_cast<float>(adjRepeatV),
                   adjOffsetTop, adjOffsetBottom, adjContrast, adjBrightness, adjSaturation, adjHueShift,
                   adjRecolorHue, adjFpsEnabled, adjFpsLimitMicros, CurvatureModifier::Variables());
}

// This test and the ones below compare with the neutral values that the matching reset writes;
// change both together.
bool ImgElement::isSizingModified() const
{
    return scale != 1.0 || spacing != 0.0 || adjRepeatV != 1.0 || keepOrigSize || keepOriginalSize;
}

bool ImgElement::isTransformationModified() const
{
    return adjFlipX || adjFlipY || adjMirrorX || adjMirrorY || adjOffsetTop != 0.0f || adjOffsetBottom != 0.0f;
}

bool ImgElement::isAdjustmentModified() const
{
    return hasColorAdjustments();
}

bool ImgElement::isFpsModified() const
{
    return adjFpsEnabled || adjFpsLimitMicros != -1.0;
}

bool ImgElement::isWarpModified() const
{
    return !(curvature == CurvatureModifier::Variables());
}

bool ImgElement::hasColorAdjustments() const
{
    return adjContrast != 1.0f || adjBrightness != 1.0f || adjSaturation != 1.0f || adjHueShift != 0.0f || adjRecolor;
}

// Counts the rows of one vertical repetition, but only when mirroring and offsets leave the
// repetitions alike. 100 LEDs with repeat 3 give ceil(33.3) = 34 rows; a repeat below 1 is held at
// the LED count.
int32_t ImgElement::getRowsPerRepeat(const DeviceSegment& segment) const
{
    const int32_t leds = segment.resolution;
    if (segment.hardware.isZpoi() && !adjMirrorY && adjOffsetTop == 0.0f && adjOffsetBottom == 0.0f)
        return std::min(leds, toInt32(std::ceil(leds / usableRepeat())));
    return leds;
}

void ImgElement::setCurvatureVariables(CurvatureModifier::Variables v, const DeviceSegment& segment)
{
    // The old values are kept because the steps below react to what was switched, while curvature
    // itself is replaced only near the end. The argument is a copy, so it can be corrected on the
    // way.
    const bool stabilizeBefore = curvature.stabilize;
    const bool warpBefore = curvature.warp;
    const double radialBefore = curvature.radialLength;

    // Warp and stabilize both exclude the keep-size modes. A repeat that was fitted to the
    // picture's height returns to 1.
    if (v.warp || v.stabilize) {
        if (keepOriginalSize) {
            adjRepeatV = 1.0;
            keepOriginalSize = false;
        }
        keepOrigSize = false;
        if (v.stabilize != stabilizeBefore) {
            if (!v.stabilize) {
                v.startAngle = 0.0f;
            } else if (v.warp) {
                // With warp the pass count lives in radialLength, which must be whole for a stable
                // picture, and scale stays at 1.
                v.radialLength = std::round(v.radialLength);
                scale = 1.0;
            } else {
                // Counts how many passes at scale one fit a rotation and rounds to a whole number:
                // a pass lasting 0.3 of a rotation gives 3.3, so 3. The scale is then set so that
                // those 3 fill the rotation.
                const double pass = segment.hardware.getScaleOne() * (getColumnCount(segment) + spacing);
                double n = pass > 0.0 ? std::round(kRotationMicroS / pass) : 1.0;
                // Catches NaN as well as passes longer than a rotation, which would round to 0.
                if (!(n >= 1.0))
                    n = 1.0;
                v.radialLength = n;
                setScaleForPasses(segment, n);
            }
        }
    } else if (stabilizeBefore) {
        v.startAngle = 0.0f;
    }
    if (v.warp != warpBefore) {
        if (v.warp) {
            scale = 1.0;
            if (v.stabilize)
                v.radialLength = std::round(v.radialLength);
        } else if (v.stabilize) {
            // Without warp the scale has to carry the pass count again, so it is derived from
            // radialLength.
            setScaleForPasses(segment, v.radialLength);
        }
    }
    // A new pass count takes effect through the scale unless warp is on.
    if (v.radialLength != radialBefore && v.stabilize && !v.warp)
        setScaleForPasses(segment, v.radialLength);

    curvature = v;
    markChanged();
    // Must follow the assignment of curvature, since setModifiers reads warp from there to decide
    // whether the step belongs in the chain.
    if (v.warp != warpBefore)
        setModifiers();
}

void ImgElement::updateScaleForRotation(const DeviceSegment& segment, double passes)
{
    setScaleForPasses(segment, passes);
    markEdited();
}

// Finds the column time at which the passes fill one rotation, then converts it to a scale. 4
// passes of 100 columns make each column a 400th of the rotation. It uses the picture's own column
// count, not that of the modifiers, and leaves the scale alone for values that are not positive.
void ImgElement::setScaleForPasses(const DeviceSegment& segment, double passes)
{
    const double pass = baseColumnCount(segment) + spacing;
    if (!(passes > 0.0) || !(pass > 0.0))
        return;
    scale = segment.hardware.divideByScaleOne(kRotationMicroS / pass / passes, getVerticalRatio(segment));
}

// Reads what writeStabilizeSettings stores: a "modifier" node with the whole curvature or, without
// one, loose fields that count only when stabilize is on.
void ImgElement::loadStabilizeSettings(const fw::JsonTree& json)
{
    curvature.stabilize = utils::safeGet(json, "stabilize", false);
    if (json.hasChild("modifier")) {
        curvature.read(json.getChild("modifier"));
        setModifiers();
    } else if (curvature.stabilize) {
        curvature.radialLength = utils::safeGet(json, "radialLength", -1.0);
        curvature.startAngle = static_cast<float>(utils::safeGet(json, "startAngle", 0.0));
    }
    markEdited();
}

void ImgElement::writeStabilizeSettings(fw::JsonTree& json) const
{
    if (curvature.stabilize)
        json.addChild(fw::JsonTree("stabilize", true));
    const bool chained = std::any_of(modifierList.modifiers.begin(), modifierList.modifiers.end(),
                                     [](const auto& m) { return dynamic_cast<CurvatureModifier*>(m.get()); });
    // The modifier node already holds the pass count and the angle, so the loose fields are
    // skipped.
    if (chained) {
        auto modifier = fw::JsonTree::makeObject("modifier");
        curvature.write(modifier);
        json.addChild(modifier);
        return;
    }
    if (curvature.stabilize) {
        json.addChild(fw::JsonTree("radialLength", curvature.radialLength));
        // Zero is left out because it is the default on loading.
        if (curvature.startAngle != 0.0f)
            json.addChild(fw::JsonTree("startAngle", curvature.startAngle));
    }
}

bool ImgElement::hasFboRef() const
{
    return fbo || modifierList.fbo || textureShare;
}

// ---- sizing ------------------------------------------------------------------------------------

double ImgElement::usedFraction() const
{
    // Share of the picture's height left between the offsets: 0.25 and 0.15 leave 0.6. Exactly 0
    // is replaced because getVerticalRatio divides by the result.
    const double f = 1.0 - (static_cast<double>(adjOffsetTop) + adjOffsetBottom);
    return f == 0.0 ? 0.000001 : f;
}

// Used as a divisor, so zero, negative, infinite and NaN repeats count as 1.
double ImgElement::usableRepeat() const
{
    return adjRepeatV > 0.0 && std::isfinite(adjRepeatV) ? adjRepeatV : 1.0;
}

ivec2 ImgElement::getSourceSize()
{
    return sourceSurface ? sourceSurface->getSize() : ivec2(0, 0);
}

// Columns of one pass before modifiers. A 200 x 100 picture on 50 LEDs takes 100 columns, 50 with
// repeat 2, and 25 when the offsets also cut half its height. The keep-size modes use the
// picture's width as it is.
double ImgElement::baseColumnCount(const DeviceSegment& segment) const
{
    const double w = sourceSurface ? sourceSurface->getWidth() : 0;
    const double h = sourceSurface ? sourceSurface->getHeight() : 0;
    if (keepOrigSize || keepOriginalSize)
        return w;
    const double ratio = h > 0.0 ? w / h : 1.0;
    return usedFraction() * (segment.resolution * ratio / usableRepeat());
}

double ImgElement::getColumnCount(const DeviceSegment& segment)
{
    if (modifierList.hasActiveModifiers())
        return modifierList.getColumnCount();
    return baseColumnCount(segment);
}

int32_t ImgElement::getColumnCountRounded(const DeviceSegment& segment)
{
    // Held between 1 and the texture limit; the inner max keeps the result at 1 even if that limit
    // is 0.
    int32_t n = toInt32(std::floor(getColumnCount(segment)));
    if (n < 2)
        n = 1;
    return std::min(n, std::max(1, maxTextureSize));
}

double ImgElement::getVerticalRatio(const DeviceSegment& segment)
{
    if (!keepOrigSize)
        return 1.0;
    const double h = sourceSurface ? sourceSurface->getHeight() : 0;
    if (segment.resolution <= 0 || h <= 0.0)
        return 1.0;
    // Picture rows per LED, raised by what the offsets cut away: 200 rows on 50 LEDs give 4, and 8
    // when only half the height is used.
    return h / segment.resolution / usedFraction();
}

// The repeat value that shows the picture at its own height: 50 LEDs and 200 rows give 0.25,
// halved when mirroring puts two copies on the strip.
double ImgElement::getVerticalFit(const DeviceSegment& segment)
{
    const double h = sourceSurface ? sourceSurface->getHeight() : 0;
    double fit = h > 0.0 ? segment.resolution / h : 1.0;
    if (adjMirrorY)
        fit *= 0.5;
    return fit;
}

// Divides the duration by all columns played, spacing included: 4 passes of 240 + 10 columns in
// one second give 1000 µs. If that count is 0 or not finite, the whole duration is one column.
double ImgElement::getExportScaleMicroS(const DeviceSegment& segment)
{
    const double t = getDuration() * 1000.0;
    const double m = std::floor(calcScaleForLength(segment) * (getColumnCountRounded(segment) + spacing));
    return m != 0.0 && std::isfinite(m) ? t / m : t;
}

int32_t ImgElement::getColumnRateInt(const DeviceSegment& segment)
{
    const auto d = static_cast<float>(getDeviceScaleMicroS(segment));
    if (!(d > 0.0f))
        return 0;
    return toInt32(300000.0f / d);
}

// Sets the scale at which passCount passes fill the duration: 4 passes of 250 columns in one
// second need 1000 µs per column. A template keeps its scale unless it is an export copy.
void ImgElement::updateScaleForOrigSize(const DeviceSegment& segment, double passCount)
{
    if (templateElement && !exportCopy)
        return;
    const double t = getDuration() * 1000.0;
    const double pass = getColumnCount(segment) + spacing;
    double value = 10000.0;
    if (passCount != 0.0 && pass != 0.0)
        value = segment.hardware.divideByScaleOne(t / passCount / pass, getVerticalRatio(segment));
    // The negated test also catches NaN, so the scale ends up between 0.001 and 10000.
    if (!(value <= 10000.0))
        value = 10000.0;
    if (value < 0.001)
        value = 0.001;
    scale = value;
    markEdited();
}

void ImgElement::setKeepOrigSize(bool keep, const DeviceSegment& segment)
{
    // Measured before the flag changes, because the flag alters both the column count and the
    // vertical ratio.
    const double passes = calcScaleForLength(segment);
    keepOrigSize = keep;
    if (adjRepeatV != 1.0)
        updateScaleForOrigSize(segment, passes);
    markEdited();
}

void ImgElement::setKeepOrigResolution(bool keep, const DeviceSegment& segment)
{
    if (keep)
        setAspectScale(getVerticalFit(segment));
    keepOriginalSize = keep;
    markChanged();
}

void ImgElement::setAspectScale(double aspect)
{
    adjRepeatV = aspect;
    markChanged();
}

void ImgElement::setVerticalStart(const DeviceSegment& segment, float value)
{
    // Taken before the offset changes the used height, so that the same number of passes can be
    // restored afterwards. setVerticalEnd keeps to this order too.
    const double passes = calcScaleForLength(segment);
    adjOffsetTop = value;
    markChanged();
    if (keepOrigSize && passes > 0.0)
        updateScaleForOrigSize(segment, passes);
}

void ImgElement::setVerticalEnd(const DeviceSegment& segment, float value)
{
    const double passes = calcScaleForLength(segment);
    adjOffsetBottom = value;
    markChanged();
    if (keepOrigSize && passes > 0.0)
        updateScaleForOrigSize(segment, passes);
}

void ImgElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    if (previous == current)
        return;
    if (keepOrigSize) {
        // The pass count on the old segment is carried over to the new one, so the picture still
        // plays as often.
        const double passes = calcScaleForLength(previous);
        updateScaleForOrigSize(current, passes);
    }
    if (keepOriginalSize)
        setAspectScale(getVerticalFit(current));
    optionsRefresh = true;
}

// ---- owner, change detection, rotation ---------------------------------------------------------

void ImgElement::setTrackOwnerInfoCllbck(TrackOwnerInfoCallback callback)
{
    getTrackOwnerInfoCllbck = std::move(callback);
    // The callback is called at once and must be callable. ownerInfo has to be current before the
    // chain is rebuilt, as the curvature step reads it.
    ownerInfo = getTrackOwnerInfoCllbck();
    if (curvature.warp && !ownerInfo.deviceConfig.isZpoiPoi()) {
        curvature.warp = false;
        fboResize = true;
        dirty = true;
        setModifiers();
    }
    // Stabilize has no step of its own in the chain, so no rebuild is needed here.
    if (curvature.stabilize && !ownerInfo.deviceConfig.isZpoiHestoPoi())
        curvature.stabilize = false;
}

// Every last value is brought up to date before the result is decided, so a difference is reported
// once, and several edits between two checks lead to a single notification.
bool ImgElement::checkChanged()
{
    bool changed = startTime != lastStartTime || endTime != lastEndTime || scale != lastScale ||
                   spacing != lastSpacing || keepOrigSize != lastKeepOrigSize;
    lastStartTime = startTime;
    lastEndTime = endTime;
    lastScale = scale;
    lastSpacing = spacing;
    lastKeepOrigSize = keepOrigSize;
    const bool settings = settingsChanged;
    settingsChanged = false;
    if (!(curvature == lastCurvature)) {
        lastCurvature = curvature;
        changed = true;
    }
    if (!changed && !settings)
        return false;
    notifyChanged();
    return true;
}

int32_t ImgElement::getRotationColumnCount(const DeviceSegment& segment)
{
    if (!curvature.stabilize)
        return 0;
    // A template that is no export copy counts as one pass per rotation.
    double c = 1.0;
    if (!templateElement || exportCopy) {
        const double pass = getDeviceScaleMicroS(segment) * (getColumnCount(segment) + spacing);
        c = pass > 0.0 ? kRotationMicroS / pass : 0.0;
    }
    const double n = std::round(c);
    // Picture and spacing are made whole separately, so each pass has the same number of columns:
    // (240 + 10) x 4 passes = 1000.
    const double a = std::floor(getScaleForColumns(segment));
    const double b = std::round(getSpacingScale(segment));
    return toInt32((b + a) * n);
}

int32_t ImgElement::getStartAngle() const
{
    // Cuts towards zero: 12.9 becomes 12 and -12.9 becomes -12.
    return toInt32(std::trunc(static_cast<double>(curvature.startAngle)));
}

} // namespace ks
