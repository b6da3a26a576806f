/*
 * Blends the element that ends where the crossfade starts with the one that starts where it ends.
 * checkNeighbors finds these two and registers listeners that set dirty when they change.
 * computeColumnLayout derives the number and length of columns, chooseLayers decides which
 * neighbours are drawn, and drawLayer draws one of them; the timeline, the cached texture and the
 * export all go through these steps. prepareExport has to run before getExportData, which hands
 * out the stored record.
 */
#include "elements/CrossfadeElement.h"

#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "utils/Color.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"
#include "fw/Log.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ks {

namespace {

std::string vectorText(const ivec2& v)
{
    return "ivec2(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

} // namespace

CrossfadeElement::CrossfadeElement()
    : CrossfadeElement(0, 0, 0.0f, 0.0f, false, 5000.0f, 0.0f, 0.0f)
{
}

// The last values start out equal to the given ones, so checkChanged does not take the initial
// parameters for an edit.
CrossfadeElement::CrossfadeElement(int32_t fadeType, int32_t fadeShape, float fadeAmount, float fadeSmooth,
                                   bool fadeFlip, float hardLimit, float spacingTop, float spacingBottom)
    : fadeType(fadeType), fadeShape(fadeShape), fadeAmount(fadeAmount), fadeSmooth(fadeSmooth), fadeFlip(fadeFlip),
      hardLimit(hardLimit), spacingTop(spacingTop), spacingBottom(spacingBottom), lastFadeType(fadeType),
      lastFadeShape(fadeShape), lastFadeAmount(fadeAmount), lastFadeSmooth(fadeSmooth), lastFadeFlip(fadeFlip),
      lastHardLimit(hardLimit)
{
    markOnTimeline();
}

// The copy shares the neighbours and export objects with its source. listenerToken is left out
// because listeners holding it point at the source; the copy registers its own in checkNeighbors.
CrossfadeElement::CrossfadeElement(const CrossfadeElement& other)
    : AbstractElement(other), fadeType(other.fadeType), fadeShape(other.fadeShape), fadeAmount(other.fadeAmount),
      fadeSmooth(other.fadeSmooth), fadeFlip(other.fadeFlip), hardLimit(other.hardLimit),
      spacingTop(other.spacingTop), spacingBottom(other.spacingBottom), columnTime(other.columnTime),
      lastFadeType(other.lastFadeType), lastFadeShape(other.lastFadeShape), lastFadeAmount(other.lastFadeAmount),
      lastFadeSmooth(other.lastFadeSmooth), lastFadeFlip(other.lastFadeFlip), lastHardLimit(other.lastHardLimit),
      segment(other.segment), previous(other.previous), next(other.next), exportFbo(other.exportFbo),
      exportData(other.exportData)
{
}

CrossfadeElement::~CrossfadeElement() = default;

// getTexture, renderTexture and getSurface treat a resolution of 0 or less as having no segment.
DeviceSegment CrossfadeElement::noSegment()
{
    DeviceSegment s;
    s.resolution = -1;
    return s;
}

// Creates one element per type on first use and hands out that same object afterwards, so a change
// made by one caller is seen by the others. Types other than 1 and 2 give the one for 0.
CrossfadeElementRef CrossfadeElement::getDefault(int32_t fadeType)
{
    static std::array<CrossfadeElementRef, 3> defaults;
    const int32_t index = fadeType == 1 || fadeType == 2 ? fadeType : 0;
    auto& element = defaults[static_cast<size_t>(index)];
    if (!element)
        element = std::make_shared<CrossfadeElement>(index, 0, 0.0f, 0.0f, false, 5000.0f, 0.0f, 0.0f);
    return element;
}

void CrossfadeElement::markOnTimeline()
{
    type = ElementType::Crossfade;
    templateElement = false;
    fboResize = true;
    dirty = true;
}

std::string CrossfadeElement::getTransitionName() const
{
    switch (fadeType) {
    case 0: return "Crossfade";
    case 1: return "Ramp";
    case 2: return "Arrow";
    default: return "";
    }
}

int32_t CrossfadeElement::getEffectCode() const
{
    return effectCode(fadeType, fadeShape, fadeFlip);
}

// Packs three choices into one number: type 2, shape 1 and flip give 1 + 2 + 3 + 9 = 15. With
// types and shapes from 0 to 2 the codes are 1 to 18 without duplicates. Starting at 1 leaves 0
// free for a layer without a transition and lets drawLayer use the sign for the side.
int32_t CrossfadeElement::effectCode(int32_t type, int32_t shape, bool flip)
{
    return 1 + type + 3 * shape + 9 * (flip ? 1 : 0);
}

void CrossfadeElement::setTransitionType(int32_t value)
{
    fadeType = value;
    // The setters do two separate things: dirty renews this element's own texture, markEdited
    // informs the track.
    dirty = true;
    markEdited();
}

void CrossfadeElement::setCurveType(int32_t value)
{
    fadeShape = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setFadeAmount(float value)
{
    fadeAmount = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setFadeSmooth(float value)
{
    fadeSmooth = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setFadeFlip(bool value)
{
    fadeFlip = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setHardLimit(double value)
{
    hardLimit = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setVerticalStart(const DeviceSegment&, float value)
{
    spacingTop = value;
    dirty = true;
    markEdited();
}

void CrossfadeElement::setVerticalEnd(const DeviceSegment&, float value)
{
    spacingBottom = value;
    dirty = true;
    markEdited();
}

std::shared_ptr<AbstractElement> CrossfadeElement::clone() const
{
    auto copy = std::make_shared<CrossfadeElement>(*this);
    // The copy owns no framebuffer yet. It also leaves the template state, so cloning a default
    // element gives one that is ready for a track.
    copy->fboResize = true;
    copy->dirty = true;
    copy->templateElement = false;
    return copy;
}

void CrossfadeElement::releaseLiveReferences()
{
    // The export record stays: it is what the copy hands out, and nothing changes it.
    previous.reset();
    next.reset();
    exportFbo.reset();
}

bool CrossfadeElement::hasSameParams(const AbstractElement* other) const
{
    // Any crossfade matches, whatever its parameters; null does not, since the cast then yields
    // null.
    return dynamic_cast<const CrossfadeElement*>(other) != nullptr;
}

bool CrossfadeElement::checkChanged()
{
    // The comparison must come before the stores below, which make the next call return false
    // unless something changes in between.
    const bool changed = startTime != lastStartTime || endTime != lastEndTime || hardLimit != lastHardLimit ||
                         fadeType != lastFadeType || fadeShape != lastFadeShape || fadeAmount != lastFadeAmount ||
                         fadeSmooth != lastFadeSmooth || fadeFlip != lastFadeFlip;
    lastStartTime = startTime;
    lastEndTime = endTime;
    lastHardLimit = hardLimit;
    lastFadeType = fadeType;
    lastFadeShape = fadeShape;
    lastFadeAmount = fadeAmount;
    lastFadeSmooth = fadeSmooth;
    lastFadeFlip = fadeFlip;
    return changed;
}

bool CrossfadeElement::hasFpsOverride() const
{
    return (previous && previous->hasFpsOverride()) || (next && next->hasFpsOverride());
}

void CrossfadeElement::NeighbourListener::operator()() const
{
    // The listener sits in the neighbour's list and may outlive the crossfade it points to; the
    // pointer is followed only while the token still exists.
    if (token.lock())
        crossfade->dirty = true;
}

void CrossfadeElement::dropListenerFrom(const AbstractElementRef& neighbour) const
{
    if (!neighbour)
        return;
    std::erase_if(neighbour->changeListeners, [this](const std::function<void()>& f) {
        // target gives back the stored NeighbourListener, or null for another kind of callable, so
        // listeners of others and of other crossfades stay in the list.
        const auto* listener = f.target<NeighbourListener>();
        return listener && listener->crossfade == this;
    });
}

void CrossfadeElement::checkNeighbors(const std::vector<std::shared_ptr<AbstractElement>>& elements, size_t index)
{
    // The old neighbours are kept for two uses: to take the listeners back from them, and to tell
    // at the end whether anything changed.
    const AbstractElementRef oldPrevious = previous;
    const AbstractElementRef oldNext = next;
    // Its own listeners only: the track may refresh a part of itself, leaving the lists of
    // elements beyond that part as they are.
    dropListenerFrom(oldPrevious);
    // Removing before adopting keeps a neighbour that stays the same from collecting one more
    // listener at each refresh.
    dropListenerFrom(oldNext);
    previous.reset();
    next.reset();
    const NeighbourListener listener{this, listenerToken};
    auto adopt = [&listener](const AbstractElementRef& e, AbstractElementRef& slot) {
        // Two crossfades side by side do not adopt each other: each would need the other's texture
        // to render its own, and the calls would not end.
        if (!e || e->isType(ElementType::Crossfade))
            return;
        slot = e;
        e->changeListeners.push_back(listener);
    };
    // The track's elements are ordered and do not overlap, so starts and ends both ascend and
    // at most one element ends where this one starts, and one starts where it ends: the ones
    // right beside it. Given another place, it finds them by searching.
    auto before = elements.end();
    auto after = elements.end();
    // The index is used only if this element really stands there.
    if (index < elements.size() && elements[index].get() == this) {
        const auto at = elements.begin() + static_cast<std::ptrdiff_t>(index);
        if (index > 0)
            before = at - 1;
        after = at + 1;
    } else {
        // Finds the first element that ends at or after this start. For a crossfade from 1000 to
        // 2000 and elements ending at 500 and 1000, that is the second. The search below does the
        // same with starts and this end.
        before = std::partition_point(elements.begin(), elements.end(),
                                      [this](const AbstractElementRef& e) { return e->endTime < startTime; });
        after = std::partition_point(elements.begin(), elements.end(),
                                     [this](const AbstractElementRef& e) { return e->startTime < endTime; });
    }
    // The times must match exactly; a gap of one millisecond leaves that side without a neighbour.
    if (before != elements.end() && (*before)->endTime == startTime)
        adopt(*before, previous);
    if (after != elements.end() && (*after)->startTime == endTime)
        adopt(*after, next);
    if (previous != oldPrevious || next != oldNext)
        dirty = true;
}

// --- columns -----------------------------------------------------------------------------------

bool CrossfadeElement::isColorNeighbor(const AbstractElementRef& e)
{
    return e && (e->isType(ElementType::RqSolid) || e->isType(ElementType::RqGradient));
}

// The finest step asked for by a neighbour sets the column time. For 2000 ms and a neighbour
// limited to 1000 microseconds, 2000000 / 1000 gives 2000 columns; a hardLimit of 500 would leave
// 500 columns of 4000 microseconds.
void CrossfadeElement::computeColumnLayout(const DeviceSegment& s, double& outColumnTime, ivec2& outSize)
{
    const HardwareParams& hw = s.hardware;
    const double length = static_cast<double>(getDuration()) * 1000.0;
    outSize.y = s.resolution;
    double t = hw.clampMicroS(false, length, -1.0);
    for (const AbstractElementRef* n : {&previous, &next}) {
        if (!*n)
            continue;
        // A colour needs no finer steps than 1/256 of the crossfade.
        const double candidate = isColorNeighbor(*n) ? hw.clampMicroS(false, length / 256.0, -1.0)
                                                     : (*n)->getLimitedScaleMicroS(s);
        t = std::min(candidate, t);
    }
    // If t is zero the division is skipped and one column remains.
    double steps = t > 0.0 ? std::round(length / t) : 1.0;
    steps = std::min(hardLimit, std::min(static_cast<double>(maxTextureSize), std::max(1.0, steps)));
    // A limit below one column would leave no picture and an endless column time.
    steps = std::max(1.0, steps);
    // Taken from the final count and not from t, so the columns fill the crossfade exactly after
    // rounding and limiting.
    outColumnTime = length / steps;
    outSize.x = static_cast<int32_t>(steps);
}

double CrossfadeElement::getColumnCount(const DeviceSegment&)
{
    // Depends on the last layout written to fboSize, not on the segment passed in.
    return static_cast<double>(fboSize.x);
}

// Black unless both sides exist and at least one is a colour. The previous side takes precedence,
// and the colour is the one that borders on the crossfade: the end of a previous gradient, the
// start of a next one.
Color CrossfadeElement::getBackgroundColor() const
{
    if (!previous || !next || !(isColorNeighbor(previous) || isColorNeighbor(next)))
        return Color(0, 0, 0);
    if (previous->isType(ElementType::RqSolid))
        return previous->getColorStart();
    if (previous->isType(ElementType::RqGradient))
        return previous->getColorEnd();
    if (next->isType(ElementType::RqSolid))
        return next->getColorStart();
    return next->getColorStart();
}

// The order is the drawing order: of two pictures, the previous lies below without a transition
// and the next fades in over it. With two colours, the next one is drawn over the previous one's
// colour. Layers point at the members previous and next, so they must not be kept beyond a call to
// checkNeighbors.
std::vector<CrossfadeElement::Layer> CrossfadeElement::chooseLayers() const
{
    if (previous && next && !isColorNeighbor(previous) && !isColorNeighbor(next))
        return {{&previous, true, false}, {&next, false, true}};
    // A colour neighbour on the other side is the background the layer fades against.
    if (next && (!previous || isColorNeighbor(previous)))
        return {{&next, false, true}};
    if (previous)
        return {{&previous, true, true}};
    return {};
}

// --- drawing -----------------------------------------------------------------------------------

void CrossfadeElement::drawLayer(const Layer& layer, const DeviceSegment& s, bool forExport, bool asIs,
                                 const Rectf& dest, const Rectf& texRect, float alpha, float passLength)
{
    const AbstractElementRef& e = *layer.element;
    const int32_t c = getEffectCode();
    // Zero means no transition; the sign tells the shader which side the layer comes from.
    const int32_t code = !layer.transition ? 0 : (layer.isPrevious ? c : -c);
    auto texture = e->getTexture();
    if (!texture)
        return;
    const auto width = static_cast<float>(texture->getWidth());

    Rectf vertical(0.0f, 1.0f, 1.0f, 0.0f);
    if (spacingTop != 0.0f || spacingBottom != 0.0f) {
        // Negative as long as rows are left for the picture. With 0.25 above and below it is -0.5,
        // so k is -2 and the coordinates run from 1.5 to -0.5: the picture's own 0 to 1 falls on
        // the middle half.
        const float rest = spacingTop + spacingBottom - 1.0f;
        // Spacings that fill the whole height leave no rows for the picture.
        if (rest >= 0.0f)
            return;
        const float k = 1.0f / rest;
        vertical.y1 = 1.0f - spacingTop * k;
        vertical.y2 = spacingBottom * k;
    }

    const double m = e->calcScaleForDuration(s, getDuration());
    double phase;
    if (layer.isPrevious) {
        // The previous element stops partway through a pass: after 3.25 passes the crossfade goes
        // on at 0.25.
        const double n = e->calcScaleForLength(s);
        phase = n - std::floor(n);
    } else {
        // Chosen so that the next element begins on a whole pass when the crossfade ends: for m =
        // 2.3 the phase is 0.7, and 0.7 + 2.3 = 3.
        phase = std::floor(m) - m + 1.0;
    }
    DrawRealtime::drawArea(texture, dest, texRect, vertical, forExport, asIs, static_cast<float>(m), width,
                           static_cast<float>(e->spacing), alpha, passLength, static_cast<float>(code), fadeAmount,
                           fadeSmooth, static_cast<float>(phase));
}

void CrossfadeElement::renderCrossfade(const gl::FboRef& target, ivec2 size, const DeviceSegment& s, bool forExport)
{
    const auto layers = chooseLayers();
    // Neighbours render their own textures first, so that nothing of theirs runs while this
    // target is bound.
    for (const Layer& layer : layers)
        (*layer.element)->getTexture();
    // push flushes only if the size or origin differs, so quads queued for the earlier target are
    // sent out here in either case.
    DrawRealtime::flush();
    ViewStack::push(vec2(size), vec2(0.0f));
    {
        utils::ScopedFboDraw scope(target);
        // The layers' fade weights are alpha: blend them over what lies below, keep alpha 1.
        gl::ScopedBlendKeepAlpha blend;
        Draw::clear(getBackgroundColor());
        const Rectf dest(0.0f, 0.0f, static_cast<float>(size.x), static_cast<float>(size.y));
        for (const Layer& layer : layers)
            drawLayer(layer, s, forExport, false, dest, Rectf(0.0f, 1.0f, 1.0f, 0.0f), 1.0f, 0.0f);
        // Has to happen inside the scope: pop flushes the queued layers, which must land in this
        // target while its blending is still active.
        ViewStack::pop();
    }
}

gl::TextureRef CrossfadeElement::getTexture()
{
    if (segment.resolution <= 0)
        fboSize = ivec2(10, 10);
    else
        computeColumnLayout(segment, columnTime, fboSize);
    // Compared with the clamped size because recreateFbo clamps too; against the raw size, a
    // layout that is too large would get a new framebuffer on every call.
    if (!fbo || fboResize || fbo->getSize() != utils::clampToMaxTextureSize(fboSize))
        recreateFbo();
    if (dirty)
        renderTexture();
    return fbo->getColorTexture();
}

void CrossfadeElement::renderTexture()
{
    if (!fbo)
        recreateFbo();
    if (segment.resolution <= 0) {
        utils::ScopedFboDraw scope(fbo);
        // Without a segment there is no layout to render, so the texture is plain red.
        gl::clear(ColorA(1.0f, 0.0f, 0.0f, 1.0f), true);
    } else {
        renderCrossfade(fbo, fbo->getSize(), segment, false);
    }
    dirty = false;
}

void CrossfadeElement::draw(const DeviceSegment& s, Rectf trackRect, float offset, float alpha)
{
    // Remembers the segment for getTexture, which has no segment parameter.
    if (&s != &segment)
        segment = s;
    const Rectf r = getTrackRect(trackRect, offset);
    const bool playable = segment.hardware.hasHwType();
    Color background = getBackgroundColor();
    if (!playable)
        background = utils::grayOf(background);
    Draw::rect(r, ColorA(background, alpha));
    // Refreshes columnTime before the layers are drawn, since drawLayerOnTimeline divides by it.
    computeColumnLayout(segment, columnTime, fboSize);
    for (const Layer& layer : chooseLayers())
        drawLayerOnTimeline(layer, trackRect, r, offset, alpha);
    if (!playable && UiTextures::alert) {
        Rectf place(0.0f, 0.0f, 14.0f, 13.0f);
        place.offset(vec2(r.x1 + 3.0f, r.y2 - 16.0f));
        Draw::texture(UiTextures::alert, place);
    }
}

void CrossfadeElement::drawLayerOnTimeline(const Layer& layer, const Rectf& trackRect, const Rectf& r, float offset,
                                           float alpha)
{
    // The rectangles queued so far must lie under the realtime quad.
    Draw::flush();
    const AbstractElementRef& e = *layer.element;
    if (isDetailedDraw(r, segment) && segment.hardware.hasHwType()) {
        const double device = e->getDeviceScaleMicroS(segment);
        // The length of one pass, spacing included, in columns of the crossfade: 300 columns at
        // 500 microseconds and no spacing, over a columnTime of 1000, give 150.
        const double passLength =
            (e->getColumnCount(segment) / columnTime) * device + (e->spacing / columnTime) * device;
        drawLayer(layer, segment, false, false, r, Rectf(0.0f, 1.0f, 1.0f, 0.0f), alpha,
                  static_cast<float>(passLength));
        return;
    }
    // Continue the neighbour's own timeline picture into the crossfade.
    auto texture = e->getTexture();
    if (!texture)
        return;
    const auto h = static_cast<float>(texture->getHeight());
    const Rectf nr = e->getTrackRect(trackRect, offset);
    const float a = (nr.x2 - nr.x1) / 80.0f * h;
    const float b = (r.x2 - r.x1) / 80.0f * h;
    // The area starts where the neighbour's own picture stops. For a neighbour of 160 pixels, a
    // crossfade of 80 and a texture 200 high, a is 400 and b is 200: the previous side takes 400
    // to 600, the next side -200 to 0.
    const Area area = layer.isPrevious
                          ? Area(static_cast<int32_t>(a), 0, static_cast<int32_t>(a + b), static_cast<int32_t>(h))
                          : Area(static_cast<int32_t>(-b), 0, 0, static_cast<int32_t>(h));
    drawLayer(layer, segment, false, true, r, texture->getAreaTexCoords(area), alpha, 0.0f);
}

// --- export ------------------------------------------------------------------------------------

void CrossfadeElement::prepareExport(const DeviceSegment& s)
{
    exportData = std::make_shared<ElementData>();
    // Local results keep the export's layout from overwriting the timeline's columnTime and
    // fboSize.
    double t = 0.0;
    ivec2 size(0, 0);
    computeColumnLayout(s, t, size);
    KS_LOG_I("Prepare Export - Max texture size: " << maxTextureSize << "  Texture size: " << vectorText(size));
    exportFbo = utils::createFbo(size);
    renderCrossfade(exportFbo, exportFbo->getSize(), s, true);

    exportData->startTime = startTime;
    exportData->endTime = endTime;
    // The three lengths are equal because the layout has already respected the device's limits and
    // the picture is rendered at exactly this column time.
    exportData->limitedMicroS = t;
    exportData->outMicroS = t;
    exportData->scaleMicroS = t;
    exportData->spacingColumns = 0;
    exportData->surface = exportFbo->readPixels8u();
    exportData->name = getName();
}

std::shared_ptr<ElementData> CrossfadeElement::getExportData(const DeviceSegment&)
{
    // Hands out the same record at every call; it is null until prepareExport has run.
    return exportData;
}

gl::TextureRef CrossfadeElement::getTextureForMerge(bool forExport)
{
    // Without an export framebuffer the timeline texture stands in, even for an export.
    if (!forExport || !exportFbo)
        return getTexture();
    const auto& texture = exportFbo->getColorTexture();
    KS_LOG_I("Export: " << vectorText(texture->getSize()) << " timeline: " << vectorText(getTexture()->getSize()));
    return texture;
}

double CrossfadeElement::getScaleMicroSForMerge(const DeviceSegment& s, bool forExport)
{
    if (!forExport || !exportData)
        return getDeviceScaleMicroS(s);
    KS_LOG_I("Export: " << exportData->limitedMicroS << " timeline: " << getDeviceScaleMicroS(s));
    // The column time that belongs to the texture getTextureForMerge returns for an export.
    return exportData->limitedMicroS;
}

Surface CrossfadeElement::getSurface(const DeviceSegment& s)
{
    if (s.resolution <= 0)
        return Surface();
    // One column of the segment's height; the rendered picture is found in the export record
    // instead.
    return Surface(1, s.resolution, false);
}

std::string CrossfadeElement::getQsfScript(const std::string& output)
{
    // The script language gets a comment and a command that sets black at the start time, in place
    // of the blend.
    return "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n" + std::to_string(startTime) + "ms: setrgb " +
           output + " 0ms > 0,0,0 \n";
}

} // namespace ks
