/*
 * Produces a repeating pulse: a short white flash, a pause, then a short flash in the chosen
 * colour. The texture and the surface hold the two flashes, while the period only sets the length
 * of the script's loop and the `spacing` derived from it. For this reason `setColor` renders again
 * and `setPeriod` does not. Both ways of setting a period go through `checkedPeriod`, so `period`
 * is at least 24 after construction and after each `setPeriod`.
 */
#include "elements/RqPulseElement.h"

#include "core/Constants.h"
#include "draw/Draw.h"
#include "elements/EffectHelpers.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"


#include <stdexcept>

namespace ks {

namespace {
int32_t checkedPeriod(int period)
{
    // The two flashes and the pauses before them take 24 ms, so a shorter period could not hold
    // the pattern and `spacing` would become negative.
    if (period < 24)
        throw std::invalid_argument("Period must be >= 24.");
    return period;
}
} // namespace

RqPulseElement::RqPulseElement()
    : RqPulseElement(colEffectDefault, 30)
{
}

RqPulseElement::RqPulseElement(Color color, int period)
    : color(color)
    , period(checkedPeriod(period))
    , lastColor(color)
    , lastPeriod(period)
{
    // What the period leaves after the pattern: 30 - 24 = 6 by default. A period that is too short
    // has already thrown in the initialiser list, so this line is not reached with one.
    spacing = period - 24;
    init();
}

RqPulseElement::~RqPulseElement() = default;

void RqPulseElement::init()
{
    type = ElementType::RqPulse;
    fboSize = ivec2(columns, 200);
    fboResize = true;
    templateElement = false;
}

std::shared_ptr<RqPulseElement> RqPulseElement::getDefault()
{
    return effects::defaultElement<RqPulseElement>();
}

void RqPulseElement::setColor(Color newColor)
{
    if (fboResize || !fbo)
        recreateFbo();
    color = newColor;
    renderTexture();
    markEdited();
}

void RqPulseElement::setPeriod(int value)
{
    // The check runs before anything is stored, so a rejected value leaves both `period` and
    // `spacing` as they were. The two must change together.
    period = checkedPeriod(value);
    spacing = value - 24;
    markEdited();
}

void RqPulseElement::renderTexture()
{
    utils::ScopedFboDraw scope(fbo);
    gl::ScopedColor keepColor;
    // Makes all columns dark first, so that only the two flashes have to be drawn.
    gl::clear(ColorA(0, 0, 0, 1), true);
    gl::color(effects::displayColor(Color(1, 1, 1), wauMode));
    // White covers columns 10 and 11, as the right edge is exclusive. `getSurface` and
    // `getQsfScript` repeat these positions and have to follow if they move.
    gl::drawSolidRect(Rectf(10, 0, 12, 200), vec2(0, 1), vec2(1, 0));
    gl::color(effects::displayColor(color, wauMode));
    gl::drawSolidRect(Rectf(static_cast<float>(columns - 2), 0, static_cast<float>(columns), 200), vec2(0, 1),
                      vec2(1, 0));
    dirty = false;
}

gl::TextureRef RqPulseElement::getTexture()
{
    return renderedTexture();
}

std::shared_ptr<AbstractElement> RqPulseElement::clone() const
{
    return effects::cloneEffect(*this);
}

bool RqPulseElement::hasSameParams(const AbstractElement* other) const
{
    const auto* pulse = dynamic_cast<const RqPulseElement*>(other);
    return pulse && effects::sameColor(color, pulse->color) && period == pulse->period;
}

bool RqPulseElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    return effects::sameKindStartAndParams(*this, other);
}

namespace {
// The pattern is drawn at half the base density: 24 texture columns span 19.2 pixels.
Area pulseArea(const Rectf& r)
{
    // Each pixel of width takes 0.5 / 80 * 200 = 1.25 texture columns, so 100 pixels read 125. The
    // cast drops fractions, and a rectangle narrower than 0.8 pixels gets an area of zero width.
    return Area(0, 0, static_cast<int32_t>(r.getWidth() * 0.5f / 80.0f * 200.0f), 200);
}
} // namespace

void RqPulseElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    // The colour mode follows segmentChanged only.
    if (!isInVisibleRange())
        return;
    // `drawDetailed` and the textured path share this rectangle, so both cover the same part of
    // the track.
    const Rectf r = getTrackRect(trackRect, offset);
    if (isDetailedDraw(r, segment))
        drawDetailed(r, segment, alpha);
    else
        Draw::textureAreaAlpha(getTexture(), r, pulseArea(r), alpha);
}

void RqPulseElement::drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment, float height,
                                  float alpha, float gray)
{
    const Rectf r = getTrackRectAtOffset(origin, timeOffset, height);
    if (!isOnScreen(r))
        return;
    Draw::textureAreaGray(getTexture(), r, pulseArea(r), gray, alpha);
}

Surface RqPulseElement::getSurface(const DeviceSegment& segment)
{
    return effects::columnSurface(columns, segment, [&](int32_t x) {
        // The same layout as in `renderTexture`, but with the colours as stored, without
        // `displayColor`.
        if (x == 10 || x == 11)
            return Color(1, 1, 1);
        if (x < columns - 2)
            return Color(0, 0, 0);
        return color;
    });
}

std::string RqPulseElement::getQsfScript(const std::string& output)
{
    const Color black(0, 0, 0);
    std::string text = "# pulse\n";
    text += std::to_string(startTime) + "ms: loop " + std::to_string(getDuration()) + "ms\n";
    text += "\t" + effects::setRgbLine(0, output, 0, black);
    // Times inside the loop count from the start of each pass, and a millisecond matches a texture
    // column. White therefore starts at 10 and ends at 12, like columns 10 and 11.
    text += "\t" + effects::setRgbLine(10, output, 0, Color(1, 1, 1));
    text += "\t" + effects::setRgbLine(12, output, 0, black);
    text += "\t" + effects::setRgbLine(22, output, 0, color);
    text += "\t" + std::to_string(period) + "ms: end \n";
    return text;
}

void RqPulseElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    takeColorMode(current);
}

double RqPulseElement::getScaleMicroS(const DeviceSegment& segment)
{
    // A column lasts 1000 microseconds whatever the period is, so a longer period does not stretch
    // the flashes.
    scale = segment.hardware.divideByScaleOne(1000.0, 1.0);
    return scale;
}

bool RqPulseElement::checkChanged()
{
    // `spacing` needs no watch of its own here, as the constructor and `setPeriod` derive it from
    // `period`.
    return effects::checkEffectChanged(*this, effects::watch(lastColor, color), effects::watch(lastPeriod, period));
}

} // namespace ks
