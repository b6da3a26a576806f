/*
 * Blends one colour into another over the whole length of the element. The texture is rendered by
 * a shader that all gradients share, while `draw` and `drawAtOffset` hand the two end colours to
 * `Draw::rectGradient` without using that texture. The surface computes the blend column by
 * column, and the script leaves it to a timed change between two colours. Since the 256 columns
 * span the element once, its duration sets the time per column.
 */
#include "elements/RqGradientElement.h"

#include "core/Constants.h"
#include "draw/Draw.h"
#include "elements/EffectHelpers.h"
#include "utils/Color.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

#include "fw/Log.h"

namespace ks {

RqGradientElement::RqGradientElement()
    : RqGradientElement(colEffectDefault, Color(1.0f, 0.0f, 0.57f))
{
}

RqGradientElement::RqGradientElement(Color colorStart, Color colorEnd)
    : colorStart(colorStart)
    , colorEnd(colorEnd)
    , lastColorStart(colorStart)
    , lastColorEnd(colorEnd)
{
    init();
}

RqGradientElement::~RqGradientElement() = default;

void RqGradientElement::init()
{
    type = ElementType::RqGradient;
    fboSize = ivec2(columns, 200);
    fboResize = true;
    templateElement = false;
}

std::shared_ptr<RqGradientElement> RqGradientElement::getDefault()
{
    return effects::defaultElement<RqGradientElement>();
}

gl::GlslProgRef RqGradientElement::getGradientShader()
{
    static gl::GlslProgRef program;
    static bool failed = false;
    // Tells which context the cached program was made in. The comparison comes before the creation
    // step, so a program of an earlier context is dropped and its replacement built within the
    // same call.
    static unsigned epoch = gl::getContextEpoch();
    // A program of a context that is gone is made again in the current one.
    if (epoch != gl::getContextEpoch()) {
        epoch = gl::getContextEpoch();
        program.reset();
    }
    if (!program && !failed) {
        try {
            program = gl::GlslProg::createFromAssets("default.vert", "gradient.frag");
        } catch (const std::exception& e) {
            failed = true; // logged once; the texture then stays cleared
            KS_LOG_E("Gradient shader failed: " << e.what());
        }
    }
    return program;
}

void RqGradientElement::setColors(Color start, Color end)
{
    // `setColors` renders immediately, so the framebuffer has to be there in the right size before
    // the call below.
    if (fboResize || !fbo)
        recreateFbo();
    colorStart = start;
    colorEnd = end;
    renderTexture();
    markEdited();
}

void RqGradientElement::renderTexture()
{
    utils::ScopedFboDraw scope(fbo);
    // Without a program nothing is drawn after this, so the clear is what gives the texture a
    // defined, black content.
    gl::clear(ColorA(0, 0, 0, 1), true);
    if (auto program = getGradientShader()) {
        gl::ScopedGlslProg bind(program);
        program->uniform("iColorStart", effects::displayColor(colorStart, wauMode));
        program->uniform("iColorEnd", effects::displayColor(colorEnd, wauMode));
        program->uniform("iAlpha", 1.0f);
        gl::drawSolidRect(Rectf(0, 0, static_cast<float>(columns), 200), vec2(0, 1), vec2(1, 0));
    }
    dirty = false;
}

gl::TextureRef RqGradientElement::getTexture()
{
    return renderedTexture();
}

std::shared_ptr<AbstractElement> RqGradientElement::clone() const
{
    return effects::cloneEffect(*this);
}

bool RqGradientElement::hasSameParams(const AbstractElement* other) const
{
    if (!dynamic_cast<const RqGradientElement*>(other))
        return false;
    // The cast above has settled the type, so the getters of `other` return its two stored
    // colours.
    return effects::sameColor(colorStart, other->getColorStart()) && effects::sameColor(colorEnd, other->getColorEnd());
}

// `other` is dereferenced for its end time only after the helper has accepted it, so the order of
// the two tests matters.
bool RqGradientElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    // A gradient stretches over its span, so its end counts as well as its start.
    return effects::sameKindStartAndParams(*this, other) && endTime == other->endTime;
}

void RqGradientElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    takeColorMode(segment);
    // Both colours go through `displayColor` at each draw, so a changed colour or mode shows here
    // without rendering the texture again.
    Draw::rectGradient(getTrackRect(trackRect, offset), ColorA(effects::displayColor(colorStart, wauMode), alpha),
                       ColorA(effects::displayColor(colorEnd, wauMode), alpha));
}

void RqGradientElement::drawAtOffset(const vec2& origin, int32_t timeOffset, const DeviceSegment& segment, float height,
                                     float alpha, float gray)
{
    const Rectf r = getTrackRectAtOffset(origin, timeOffset, height);
    // Leaves early, before any colour is computed for a rectangle that would not be seen.
    if (!isOnScreen(r))
        return;
    ColorA first(effects::displayColor(colorStart, wauMode), alpha);
    ColorA second(effects::displayColor(colorEnd, wauMode), alpha);
    if (gray > 0.0f) {
        // Works on the colour without its alpha and returns an opaque one. The `alpha` argument
        // therefore takes effect only when `gray` is zero or less.
        auto grayed = [gray](const ColorA& c) {
            const Color plain(c.r, c.g, c.b);
            return ColorA(utils::mixColor(utils::grayOf(plain), plain, gray), 1.0f);
        };
        first = grayed(first);
        second = grayed(second);
    }
    Draw::rectGradient(r, first, second);
}

Surface RqGradientElement::getSurface(const DeviceSegment& segment)
{
    return effects::columnSurface(columns, segment, [&](int32_t x) {
        const auto column = static_cast<float>(x);
        // Divides by 255, not 256, so that the last column reaches the end colour in full. Column
        // 0 gives the start colour, and column 51 lies 51 / 255 = 0.2 of the way to the end. A
        // change of `columns` has to change this divisor too.
        return Color(colorStart.r + (colorEnd.r - colorStart.r) * column / 255.0f,
                     colorStart.g + (colorEnd.g - colorStart.g) * column / 255.0f,
                     colorStart.b + (colorEnd.b - colorStart.b) * column / 255.0f);
    });
}

std::string RqGradientElement::getQsfScript(const std::string& output)
{
    // Both lines carry the same start time, so their order counts: the first sets the start colour
    // with a time of 0, the second names the end colour with the full duration.
    return "# gradient\n" + effects::setRgbLine(startTime, output, 0, colorStart) +
           effects::setRgbLine(startTime, output, getDuration(), colorEnd);
}

void RqGradientElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    takeColorMode(current);
}

double RqGradientElement::getScaleMicroS(const DeviceSegment& segment)
{
    // Microseconds per column: an element of 512 ms over 256 columns gives 2000. The value changes
    // with the duration, unlike that of a pattern with a fixed period.
    const double columnMicroS = static_cast<double>(getDuration()) * 1000.0 / columns;
    scale = segment.hardware.divideByScaleOne(columnMicroS, 1.0);
    return scale;
}

bool RqGradientElement::checkChanged()
{
    return effects::checkEffectChanged(*this, effects::watch(lastColorStart, colorStart),
                                       effects::watch(lastColorEnd, colorEnd));
}

} // namespace ks
