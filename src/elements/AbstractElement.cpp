/*
 * Does the bookkeeping that the elements of a track share: it edits the time span, converts column
 * lengths and counts into passes and export columns, and keeps the framebuffer up to date. The
 * time setters finish with markEdited, which raises the owning track's mark. The scale methods
 * build on the virtual getScaleMicroS, getColumnCount and getVerticalRatio, so a kind that
 * overrides one of them changes its export too. For drawing, fboResize leads to recreateFbo, which
 * sets dirty, which leads to renderTexture.
 */
#include "elements/AbstractElement.h"

#include "core/ViewState.h"
#include "utils/Fbo.h"
#include "utils/Numbers.h"
#include "utils/Time.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ks {

AbstractElement::~AbstractElement() = default;

AbstractElement::AbstractElement(const AbstractElement& other)
{
    *this = other;
}

// Copies field by field, so a new field has to be added here by hand or copies will silently keep
// their own value.
AbstractElement& AbstractElement::operator=(const AbstractElement& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    getTrackOwnerInfoCllbck = other.getTrackOwnerInfoCllbck;
    changeListeners = other.changeListeners;
    startTime = other.startTime;
    lastStartTime = other.lastStartTime;
    endTime = other.endTime;
    lastEndTime = other.lastEndTime;
    selected = other.selected;
    mainSelected = other.mainSelected;
    templateElement = other.templateElement;
    exportCopy = other.exportCopy;
    keepOrigSize = other.keepOrigSize;
    scale = other.scale;
    spacing = other.spacing;
    wauMode = other.wauMode;
    lastWauMode = other.lastWauMode;
    optionsRefresh = other.optionsRefresh;
    fboResize = other.fboResize;
    dirty = other.dirty;
    fboSize = other.fboSize;
    // `fbo` stays this element's own, and so does `editMark`: a copy belongs to no track until
    // one takes it.
    return *this;
}

std::shared_ptr<AbstractElement> AbstractElement::cloneForExport() const
{
    auto copy = clone();
    copy->fbo.reset();
    // The assignment copies listeners along with the rest; left in place, they would call back
    // into live objects from the copy.
    copy->changeListeners.clear();
    // The owner as it is now: the live group and track are not to be asked from a worker.
    copy->getTrackOwnerInfoCllbck = [info = getTrackOwnerInfoCllbck()] { return info; };
    copy->releaseLiveReferences();
    // Both flags are needed: calcScaleForDuration answers 0 for a template unless exportCopy is
    // set as well.
    copy->templateElement = true;
    copy->exportCopy = true;
    return copy;
}

// --- times -------------------------------------------------------------------------------------

void AbstractElement::normalizeTimes()
{
    if (endTime < startTime) {
        std::swap(startTime, endTime);
        markEdited();
    }
}

void AbstractElement::setStartTime(int32_t start, const DeviceSegment& segment)
{
    if (start == endTime)
        return;
    // Counted before the field changes, so updateScaleForOrigSize receives the number of passes
    // the element had at its old length.
    const double passes = calcScaleForLength(segment);
    startTime = start;
    if (keepOrigSize && segment.resolution > 0)
        updateScaleForOrigSize(segment, passes);
    markEdited();
}

void AbstractElement::setEndTime(int32_t end, const DeviceSegment& segment)
{
    if (end == startTime)
        return;
    const double passes = calcScaleForLength(segment);
    endTime = end;
    if (keepOrigSize && segment.resolution > 0)
        updateScaleForOrigSize(segment, passes);
    markEdited();
}

void AbstractElement::setTimes(int32_t start, int32_t end)
{
    startTime = start;
    // The remembered start takes the end on purpose: the next checkChanged reports a change.
    lastStartTime = end;
    endTime = end;
    markEdited();
}

void AbstractElement::moveTo(int32_t start)
{
    // The end comes first because getDuration reads both fields. Moving 1000-3000 to 5000 gives
    // the end 7000 and then the start 5000; in the other order the length would be taken from 5000
    // and 3000.
    endTime = start + getDuration();
    startTime = start;
    markEdited();
}

int32_t AbstractElement::getDuration() const
{
    return std::abs(endTime - startTime);
}

bool AbstractElement::isInVisibleRange() const
{
    return startTime <= visibleEndTime && endTime >= visibleStartTime;
}

bool AbstractElement::isInTimeWindow() const
{
    return isInVisibleRange() && startTime <= mouseTime && mouseTime <= endTime;
}

bool AbstractElement::containsCursorTime() const
{
    // The end is excluded, so of two elements that touch, the later one alone contains the shared
    // time. isInTimeWindow counts both ends.
    return startTime <= currentTime && currentTime < endTime;
}

Rectf AbstractElement::getTrackRect(const Rectf& trackRect, float offset) const
{
    // The smaller value becomes the left edge, so the rectangle stays upright while the end still
    // lies before the start, until normalizeTimes swaps them.
    const float a = utils::timeToPixels(startTime) + offset;
    const float b = utils::timeToPixels(endTime) + offset;
    return Rectf(std::min(a, b), trackRect.y1, std::max(a, b), trackRect.y1 + trackRect.getHeight());
}

Rectf AbstractElement::getTrackRectAtOffset(const vec2& origin, int32_t timeOffset, float height) const
{
    return Rectf(utils::timeToPixels(startTime + timeOffset) + origin.x, origin.y,
                 utils::timeToPixels(endTime + timeOffset) + origin.x, origin.y + height);
}

bool AbstractElement::takeOptionsRefresh()
{
    // Reading clears the request, so one request is answered with true once.
    const bool refresh = optionsRefresh;
    optionsRefresh = false;
    return refresh;
}

// --- columns and scales ------------------------------------------------------------------------

int32_t AbstractElement::getColumnCountRounded(const DeviceSegment& segment)
{
    // The cast drops the fraction: 12.9 columns give 12.
    return static_cast<int32_t>(getColumnCount(segment));
}

double AbstractElement::getDeviceScaleMicroS(const DeviceSegment& segment)
{
    const double k = getScaleMicroS(segment);
    return segment.hardware.multiplyByScaleOne(k, getVerticalRatio(segment));
}

double AbstractElement::getLimitedScaleMicroS(const DeviceSegment& segment)
{
    const double k = getScaleMicroS(segment);
    return segment.hardware.clampScaledMicroS(hasFpsOverride(), k, getVerticalRatio(segment), getFpsOverride());
}

double AbstractElement::getScaleForColumns(const DeviceSegment& segment)
{
    const double columns = getColumnCount(segment);
    const double limited = getLimitedScaleMicroS(segment);
    const double device = getDeviceScaleMicroS(segment);
    // Converts the count from columns of the limited length to the device scale. 100 columns at a
    // limited 500 and a device scale of 250 microseconds give 100 / 500 * 250 = 50.
    return (columns / limited) * device;
}

double AbstractElement::getSpacingScale(const DeviceSegment& segment)
{
    const double limited = getLimitedScaleMicroS(segment);
    const double device = getDeviceScaleMicroS(segment);
    return (spacing / limited) * device;
}

double AbstractElement::calcScaleForDuration(const DeviceSegment& segment, int32_t durationMs)
{
    if (templateElement && !exportCopy)
        return 0.0;
    const double device = getDeviceScaleMicroS(segment);
    const double columns = getColumnCount(segment);
    // One pass is the columns plus the spacing. 2000 ms with a device scale of 500 microseconds,
    // 300 columns and a spacing of 100 give 2000000 / (500 * 400) = 10 passes.
    return (static_cast<double>(durationMs) * 1000.0) / (device * (columns + spacing));
}

ivec2 AbstractElement::getSourceSize()
{
    auto texture = getTexture();
    return ivec2(texture ? texture->getWidth() : 0, 80);
}

// --- export ------------------------------------------------------------------------------------

std::shared_ptr<ElementData> AbstractElement::getExportData(const DeviceSegment& segment)
{
    Surface surface = getSurface(segment);
    const HardwareParams& hw = segment.hardware;
    const double out = getExportScaleMicroS(segment);
    const double limited = hw.clampMicroS(hasFpsOverride(), out, getFpsOverride());
    const double spacingScale = getSpacingScale(segment);
    const int32_t spacingColumns = utils::roundToInt32(spacingScale);
    KS_LOG_I("Surface w: " << surface.getWidth() << " outMicross: " << out << " limitedMicroS: " << limited
                           << " spacing: " << spacing << " limitedSpacing: " << spacingColumns);

    const int32_t height = surface.getHeight();
    if (limited > out) {
        // The device cannot play columns this short: fewer, longer columns.
        const double capped = hw.capMicroS(out);
        // With 300 columns, a limited length of 200 and a capped one of 100, the surface shrinks
        // to 300 / 2 = 150 columns. At least one column is kept.
        const auto width = std::max<int32_t>(1, utils::truncToInt32(surface.getWidth() / (limited / capped)));
        surface = fw::resizeImage(surface, ivec2(width, height), fw::ResizeFilter::Triangle);
    }
    if (out > hw.getMaxMicroS() && !surface.empty()) {
        // Longer than any device plays: more columns, each at the cap, within the pixel budget.
        const int32_t current = surface.getWidth();
        // 300 columns of 4000 microseconds under a cap of 1000 need 300 / (1000 / 4000) = 1200
        // columns.
        const double wanted = current / (hw.getMaxMicroS() / out);
        const double budget = static_cast<double>(std::max<int64_t>(1, kMaxExportPixels / std::max(1, height)));
        if (wanted > budget)
            KS_LOG_W("Export surface of " << wanted << " columns capped at " << budget);
        // The budget restrains growth but does not shrink the surface: if it is below the present
        // width, the width stays and no resize takes place.
        const int32_t width = std::max(current, utils::truncToInt32(std::min(wanted, budget)));
        if (width != current)
            surface = fw::resizeImage(surface, ivec2(width, height), fw::ResizeFilter::Triangle);
    }

    auto data = std::make_shared<ElementData>();
    data->startTime = startTime;
    data->endTime = endTime;
    data->limitedMicroS = limited;
    data->outMicroS = out;
    data->scaleMicroS = getScaleMicroS(segment);
    data->spacingColumns = spacingColumns;
    data->rotationColumnCount = getRotationColumnCount(segment);
    data->startAngle = getStartAngle();
    data->surface = std::move(surface);
    data->name = getName();
    return data;
}

// --- framebuffer and drawing -------------------------------------------------------------------

void AbstractElement::recreateFbo()
{
    // The clamped size is written back, so fboSize agrees with the framebuffer created from it.
    // That framebuffer has no picture yet, hence dirty.
    fboSize = utils::clampToMaxTextureSize(fboSize);
    fbo = utils::createFbo(fboSize);
    fboResize = false;
    dirty = true;
}

gl::TextureRef AbstractElement::renderedTexture()
{
    // The size step has to come before the dirty check, because recreateFbo sets dirty and the new
    // framebuffer is then rendered in the same call. Clearing dirty is left to renderTexture.
    if (fboResize || !fbo)
        recreateFbo();
    if (dirty)
        renderTexture();
    return fbo->getColorTexture();
}

void AbstractElement::takeColorMode(const DeviceSegment& segment)
{
    wauMode = segment.wauMode;
    // Comparing with the last adopted mode keeps repeated calls with the same segment from forcing
    // a render.
    if (wauMode != lastWauMode) {
        lastWauMode = wauMode;
        dirty = true;
    }
}

void AbstractElement::notifyChanged()
{
    const auto listeners = changeListeners;
    for (const auto& listener : listeners)
        listener();
}

void AbstractElement::checkFboUseCount()
{
    // A count of two or more means someone besides this element holds the framebuffer.
    if (fbo && fbo.use_count() >= 2)
        KS_LOG_I(getName() << " FBO use count: " << fbo.use_count());
}

} // namespace ks
