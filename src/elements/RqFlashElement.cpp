/*
 * Alternates two colours by a share in percent and a period in milliseconds. One period is drawn
 * across a texture of 100 columns, so the ratio shapes the texture while the period only sets how
 * long a column lasts. The setters store their values and set `dirty` instead of drawing, which
 * leaves the rendering to a later texture request. The surface and the script are built from the
 * stored colours and not from the texture.
 */
#include "elements/RqFlashElement.h"

#include "core/Constants.h"
#include "elements/EffectHelpers.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

#include <algorithm>
#include <cmath>

namespace ks {

RqFlashElement::RqFlashElement()
    : RqFlashElement(colEffectDefault, Color(0, 0, 0), 50, 100)
{
}

RqFlashElement::RqFlashElement(Color colorStart, Color colorEnd, int ratio, int period)
    : colorStart(colorStart)
    , colorEnd(colorEnd)
    , ratio(ratio)
    , period(period)
    , lastColorStart(colorStart)
    , lastColorEnd(colorEnd)
    , lastRatio(ratio)
    , lastPeriod(period)
{
    init();
}

RqFlashElement::~RqFlashElement() = default;

void RqFlashElement::init()
{
    type = ElementType::RqFlash;
    fboSize = ivec2(columns, 200);
    fboResize = true;
    templateElement = false;
}

std::shared_ptr<RqFlashElement> RqFlashElement::getDefault()
{
    return effects::defaultElement<RqFlashElement>();
}

int32_t RqFlashElement::getUsablePeriod() const
{
    // Keeps the divisor of the remainder in `getQsfScript` away from zero, and the column time in
    // `getScaleMicroS` above zero.
    return std::max<int32_t>(1, period);
}

void RqFlashElement::prepareFbo()
{
    // Handles a pending resize only. Nothing is drawn here, because the setters that call this
    // just mark the texture as dirty.
    if (fboResize)
        recreateFbo();
}

void RqFlashElement::setFirstColor(Color color)
{
    prepareFbo();
    colorStart = color;
    dirty = true;
    markEdited();
}

void RqFlashElement::setSecondColor(Color color)
{
    prepareFbo();
    colorEnd = color;
    dirty = true;
    markEdited();
}

void RqFlashElement::setRatio(int value)
{
    prepareFbo();
    ratio = value;
    dirty = true;
    markEdited();
}

void RqFlashElement::setPeriod(int value)
{
    prepareFbo();
    // Stored as given, even below 1. Comparisons such as `hasSameParams` see this raw value, while
    // the script and the scale go through `getUsablePeriod`.
    period = value;
    dirty = true;
    markEdited();
}

void RqFlashElement::setParams(Color start, Color end, int ratioValue, int periodValue)
{
    prepareFbo();
    colorStart = start;
    colorEnd = end;
    ratio = ratioValue;
    period = periodValue;
    dirty = true;
    markEdited();
}

void RqFlashElement::renderTexture()
{
    utils::ScopedFboDraw scope(fbo);
    gl::ScopedColor keepColor;
    gl::color(effects::displayColor(colorEnd, wauMode));
    // The second colour fills the whole width, then the first is laid over the left part, so the
    // order matters. A ratio of 30 covers 100 * 30 * 0.01 = 30 columns.
    gl::drawSolidRect(Rectf(0, 0, static_cast<float>(columns), 200), vec2(0, 1), vec2(1, 0));
    gl::color(effects::displayColor(colorStart, wauMode));
    gl::drawSolidRect(Rectf(0, 0, static_cast<float>(columns) * static_cast<float>(ratio) * 0.01f, 200), vec2(0, 1),
                      vec2(1, 0));
    dirty = false;
}

gl::TextureRef RqFlashElement::getTexture()
{
    return renderedTexture();
}

std::shared_ptr<AbstractElement> RqFlashElement::clone() const
{
    auto copy = effects::cloneEffect(*this);
    copy->dirty = true; // the flash marks its copy for rendering outright
    return copy;
}

bool RqFlashElement::hasSameParams(const AbstractElement* other) const
{
    const auto* flash = dynamic_cast<const RqFlashElement*>(other);
    return flash && effects::sameColor(colorStart, flash->colorStart) && effects::sameColor(colorEnd, flash->colorEnd) &&
           period == flash->period && ratio == flash->ratio;
}

bool RqFlashElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    return effects::sameKindStartAndParams(*this, other);
}

void RqFlashElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    takeColorMode(segment);
    AbstractElement::draw(segment, trackRect, offset, alpha);
}

Surface RqFlashElement::getSurface(const DeviceSegment& segment)
{
    // The column number is compared with the percentage directly, which holds only while `columns`
    // is 100. `renderTexture` scales by `columns` instead, so a change of that number has to be
    // carried over here.
    return effects::columnSurface(columns, segment, [&](int32_t x) { return x < ratio ? colorStart : colorEnd; });
}

std::string RqFlashElement::getQsfScript(const std::string& output)
{
    const int64_t start = startTime;
    const int64_t duration = getDuration();
    const int64_t p = getUsablePeriod();
    // Length of the complete periods, which go into the loop. With a duration of 270 ms, a period
    // of 100 and a ratio of 50, the loop runs for 200 ms and 70 ms remain. The first colour then
    // follows at start + 200 and, as 70 is more than the switch time of 50, the second at start +
    // 250. With 40 ms remaining the second line would be left out.
    const int64_t whole = duration - duration % p;
    const int64_t switchAt = effects::truncToInt(static_cast<double>(ratio) * 0.01 * static_cast<double>(p));
    std::string text = "# flash\n";
    text += std::to_string(start) + "ms: loop " + std::to_string(whole) + "ms\n";
    text += "\t" + effects::setRgbLine(0, output, 0, colorStart);
    text += "\t" + effects::setRgbLine(switchAt, output, 0, colorEnd);
    text += "\t" + std::to_string(p) + "ms: end \n";
    // The last, incomplete period plays without a loop.
    if (duration - whole > 0)
        text += effects::setRgbLine(start + whole, output, 0, colorStart);
    if (duration - whole > switchAt)
        text += effects::setRgbLine(start + whole + switchAt, output, 0, colorEnd);
    return text;
}

void RqFlashElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    takeColorMode(current);
}

double RqFlashElement::getScaleMicroS(const DeviceSegment& segment)
{
    // Microseconds per column: a period of 50 ms over 100 columns gives 500.
    const double columnMicroS = static_cast<double>(getUsablePeriod()) * 1000.0 / columns;
    scale = segment.hardware.divideByScaleOne(columnMicroS, 1.0);
    return scale;
}

void RqFlashElement::updateScaleForOrigSize(const DeviceSegment& segment, double passCount)
{
    // A template keeps its period, whatever length it is given.
    if (templateElement)
        return;
    // Fits `passCount` passes into the duration: 1000 ms and 4 passes give a period of 250 ms,
    // while 30 ms and 10 passes give 3, which is raised to 10. The texture shows one period
    // whatever its length, so `dirty` is not set.
    period = effects::truncToInt(std::min(60000.0, std::max(10.0, getDuration() / passCount)));
    markEdited();
}

bool RqFlashElement::checkChanged()
{
    return effects::checkEffectChanged(*this, effects::watch(lastColorStart, colorStart),
                                       effects::watch(lastColorEnd, colorEnd), effects::watch(lastRatio, ratio),
                                       effects::watch(lastPeriod, period));
}

} // namespace ks
