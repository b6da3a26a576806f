/*
 * Produces a pattern of short lit dots with dark gaps, as a small texture, as a surface for a
 * device segment and as script text. The texture and the surface hold just the lit column and the
 * first dark one; the wider gap in `spacing` goes into the script's loop length. A colour set
 * through `setColor` is rendered at once, with `displayColor` applied, while the script is written
 * from the stored colour.
 */
#include "elements/RqDotsElement.h"

#include "core/Constants.h"
#include "elements/EffectHelpers.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

namespace ks {

RqDotsElement::RqDotsElement()
    : RqDotsElement(colEffectDefault, 0.0)
{
}

RqDotsElement::RqDotsElement(Color color, double dotSpacing)
    : color(color)
    , lastColor(color)
    , lastSpacing(dotSpacing)
{
    // `spacing` is inherited, so it cannot stand in the initialiser list. `lastSpacing` has the
    // same value already, so a new element starts with no difference for `checkChanged`.
    spacing = dotSpacing;
    init();
}

RqDotsElement::~RqDotsElement() = default;

void RqDotsElement::init()
{
    type = ElementType::RqDots;
    fboSize = ivec2(columns, 200);
    fboResize = true;
    templateElement = false;
}

std::shared_ptr<RqDotsElement> RqDotsElement::getDefault()
{
    return effects::defaultElement<RqDotsElement>();
}

void RqDotsElement::setColor(Color newColor)
{
    // `renderTexture` draws into `fbo`, so a missing framebuffer or a pending resize has to be
    // dealt with first.
    if (fboResize || !fbo)
        recreateFbo();
    color = newColor;
    renderTexture();
    markEdited();
}

void RqDotsElement::renderTexture()
{
    utils::ScopedFboDraw scope(fbo);
    gl::ScopedColor keepColor;
    gl::color(Color(0, 0, 0));
    // Black covers both columns first. The lit rectangle, one pixel wide, has to follow, or it
    // would be painted over.
    gl::drawSolidRect(Rectf(0, 0, static_cast<float>(columns), 200), vec2(0, 1), vec2(1, 0));
    gl::color(effects::displayColor(color, wauMode));
    gl::drawSolidRect(Rectf(0, 0, 1, 200), vec2(0, 1), vec2(1, 0));
    dirty = false;
}

gl::TextureRef RqDotsElement::getTexture()
{
    return renderedTexture();
}

std::shared_ptr<AbstractElement> RqDotsElement::clone() const
{
    return effects::cloneEffect(*this);
}

bool RqDotsElement::hasSameParams(const AbstractElement* other) const
{
    const auto* dots = dynamic_cast<const RqDotsElement*>(other);
    return dots && effects::sameColor(color, dots->color) && spacing == dots->spacing;
}

bool RqDotsElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    return effects::sameKindStartAndParams(*this, other);
}

void RqDotsElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    // Comes before the base class draws, so that the drawing works with the mode of this segment.
    takeColorMode(segment);
    AbstractElement::draw(segment, trackRect, offset, alpha);
}

Surface RqDotsElement::getSurface(const DeviceSegment& segment)
{
    return effects::columnSurface(columns, segment, [&](int32_t x) { return x == 0 ? color : Color(0, 0, 0); });
}

std::string RqDotsElement::getQsfScript(const std::string& output)
{
    // One lit, one dark and `spacing` further milliseconds make a pass: a spacing of 3 gives 4 + 1
    // = 5 ms.
    const int64_t repeat = static_cast<int64_t>(effects::truncToInt(spacing + 1.0)) + 1;
    std::string text = "# dots\n";
    text += std::to_string(startTime) + "ms: loop " + std::to_string(getDuration()) + "ms\n";
    text += "\t" + effects::setRgbLine(0, output, 0, color);
    text += "\t" + effects::setRgbLine(1, output, 0, Color(0, 0, 0));
    text += "\t" + std::to_string(repeat) + "ms: end \n";
    return text;
}

void RqDotsElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    takeColorMode(current);
}

double RqDotsElement::getScaleMicroS(const DeviceSegment& segment)
{
    scale = segment.hardware.divideByScaleOne(1000.0, 1.0);
    return scale;
}

bool RqDotsElement::checkChanged()
{
    return effects::checkEffectChanged(*this, effects::watch(lastColor, color), effects::watch(lastSpacing, spacing));
}

} // namespace ks
