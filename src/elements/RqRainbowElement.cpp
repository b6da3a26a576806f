/*
 * Shows and exports a rainbow that turns the hue of one base colour, with three outputs that share
 * the same derived hue, saturation and value. On screen a shader paints the hue strip into a
 * framebuffer texture; for picture export getSurface computes the same turn column by column; for
 * QSF it becomes a series of timed fades. The base colour is the source of truth, so the outputs
 * derive the three values from it again before they use them. A change of colour mode only marks
 * the texture dirty, and the next getTexture call paints it again.
 */
#include "elements/RqRainbowElement.h"

#include "core/Constants.h"
#include "elements/EffectHelpers.h"
#include "utils/Color.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

#include "fw/Assets.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>

namespace ks {

RqRainbowElement::RqRainbowElement()
    : RqRainbowElement(colEffectDefault, 1000)
{
}

RqRainbowElement::RqRainbowElement(Color colorStart, int period)
    : colorStart(colorStart)
    , period(period)
    , lastColor(colorStart)
    , lastPeriod(period)
{
    init();
}

RqRainbowElement::~RqRainbowElement() = default;

// No framebuffer is made here: fboResize makes the first setColor or getTexture call create it at
// 600 x 200.
void RqRainbowElement::init()
{
    type = ElementType::RqRainbow;
    fboSize = ivec2(columns, 200);
    fboResize = true;
    templateElement = false;
    // Derived here too, so a copy exported before it was ever drawn has the right colours.
    deriveHsv();
}

void RqRainbowElement::deriveHsv()
{
    const vec3 hsv = utils::colorToWheelPos(vec3(colorStart.r, colorStart.g, colorStart.b));
    hue = hsv.x;
    saturation = hsv.y;
    value = hsv.z;
}

std::shared_ptr<RqRainbowElement> RqRainbowElement::getDefault()
{
    return effects::defaultElement<RqRainbowElement>();
}

gl::GlslProgRef RqRainbowElement::getHueStripShader()
{
    // The program and both flags are static, so all rainbows share one build. After a failure no
    // further attempt is made and callers get null.
    static gl::GlslProgRef program;
    static bool failed = false;
    static unsigned epoch = gl::getContextEpoch();
    // A program of a context that is gone is made again in the current one.
    if (epoch != gl::getContextEpoch()) {
        epoch = gl::getContextEpoch();
        program.reset();
    }
    if (!program && !failed) {
        try {
            std::string fragment = fw::loadAsset("hueStrip.frag")->text();
            const std::string marker = "{COLOR_MODIFIER}";
            const std::string modifier = utils::simulateWauColorGLSLfunc();
            // The search resumes behind the inserted text, so the replacement is never scanned for
            // the marker itself and the loop ends.
            for (size_t at = fragment.find(marker); at != std::string::npos;
                 at = fragment.find(marker, at + modifier.size()))
                fragment.replace(at, marker.size(), modifier);
            program = gl::GlslProg::create(fw::loadAsset("default.vert")->text(), fragment);
        } catch (const std::exception& e) {
            failed = true; // logged once; the texture then stays cleared
            KS_LOG_E("Hue strip shader failed: " << e.what());
        }
    }
    return program;
}

int32_t RqRainbowElement::getUsablePeriod() const
{
    // At least 1, because getQsfScript takes a remainder by this value.
    return std::max<int32_t>(1, period);
}

void RqRainbowElement::setColor(Color color)
{
    // renderTexture draws into fbo without creating it, so the framebuffer has to exist first; the
    // hue values must also be derived before the render reads them.
    if (fboResize || !fbo)
        recreateFbo();
    colorStart = color;
    deriveHsv();
    renderTexture();
    markEdited();
}

void RqRainbowElement::updateColorMode(const DeviceSegment& segment)
{
    wauMode = segment.wauMode;
    // Only a real change goes on, so calling this on every draw neither logs nor repaints.
    if (wauMode == lastWauMode)
        return;
    lastWauMode = wauMode;
    KS_LOG_I((wauMode ? "CHANGE COLOR MODE - WAU on" : "CHANGE COLOR MODE - WAU off"));
    dirty = true;
}

void RqRainbowElement::renderTexture()
{
    utils::ScopedFboDraw scope(fbo);
    // Opaque black stays visible when the shader is null. The texture then still counts as
    // rendered, as dirty is cleared either way.
    gl::clear(ColorA(0, 0, 0, 1), true);
    if (auto program = getHueStripShader()) {
        gl::ScopedGlslProg bind(program);
        program->uniform("iHueOffset", hue);
        program->uniform("iSaturation", saturation);
        program->uniform("iValue", value);
        program->uniform("wauMode", wauMode);
        gl::drawSolidRect(Rectf(0, 0, static_cast<float>(columns), 200), vec2(0, 1), vec2(1, 0));
    }
    dirty = false;
}

gl::TextureRef RqRainbowElement::getTexture()
{
    // Not the shared texture step: the hue, saturation and value come from the colour first.
    if (fboResize || !fbo)
        recreateFbo();
    else if (!dirty)
        return fbo->getColorTexture();
    deriveHsv();
    renderTexture();
    return fbo->getColorTexture();
}

std::shared_ptr<AbstractElement> RqRainbowElement::clone() const
{
    return effects::cloneEffect(*this);
}

bool RqRainbowElement::hasSameParams(const AbstractElement* other) const
{
    // A null pointer or an element of another kind fails the cast and compares as different.
    const auto* rainbow = dynamic_cast<const RqRainbowElement*>(other);
    return rainbow && effects::sameColor(colorStart, rainbow->colorStart) && period == rainbow->period;
}

bool RqRainbowElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    return effects::sameKindStartAndParams(*this, other);
}

void RqRainbowElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    // Taken before the base class draws, so that a changed mode has already marked the texture
    // dirty.
    updateColorMode(segment);
    AbstractElement::draw(segment, trackRect, offset, alpha);
}

Surface RqRainbowElement::getSurface(const DeviceSegment& segment)
{
    deriveHsv();
    return effects::columnSurface(columns, segment, [&](int32_t x) {
        // 600 columns make one turn: column 300 lies half a turn from the base hue. The sum may
        // pass 1 and is handed on unwrapped.
        return utils::hsv2rgbSmooth(static_cast<float>(x) / 600.0f + hue, saturation, value);
    });
}

// Writes the base colour, a fade to the next sextant boundary, a loop of whole turns and the
// remaining fades. With hue 0.25, period 1200 and duration 3000, the boundary is 2/6, reached
// after 100 ms. Of the 2900 ms left, 2400 go into the loop, and the last 500 get fades of 200 ms
// at 2500, 2700 and 2900 after the start.
std::string RqRainbowElement::getQsfScript(const std::string& output)
{
    deriveHsv();
    const int64_t start = startTime;
    const int64_t duration = getDuration();
    const int64_t p = getUsablePeriod();
    const int64_t fade = p / 6;
    auto boundaryColor = [&](double h) { return utils::hsv2rgbSmooth(static_cast<float>(h), saturation, value); };

    // First sextant boundary at or after the base hue, and the time to reach it.
    const float k = std::ceil(6.0f * hue);
    const float nextHue = k / 6.0f;
    const int64_t toBoundary = effects::truncToInt((nextHue - hue) * static_cast<float>(p));

    std::string text = "# rainbow\n";
    text += effects::setRgbLine(start, output, 0, colorStart);
    // A base hue right on a boundary gives 0 here, and the line is left out because the base
    // colour already is the boundary colour.
    if (toBoundary > 0)
        text += effects::setRgbLine(start, output, toBoundary, boundaryColor(nextHue));
    int64_t remaining = duration - toBoundary;
    // Exactly one period left is written as plain fades, without a loop.
    if (p < remaining) {
        const int64_t rest = remaining % p;
        text += std::to_string(start + toBoundary) + "ms: loop " + std::to_string(remaining - rest) + "ms\n";
        for (int j = 0; j < 6; ++j) {
            // The first fade aims at the boundary after the one just reached. With k = 2 the
            // targets are 3, 4, 5, 0, 1 and 2 sixths, so the sixth fade ends where the next pass
            // begins.
            const float sextant = static_cast<float>(j) + k + 1.0f;
            // Multiplying before dividing keeps rounding from adding up: a period of 1000 gives 0,
            // 166, 333, 500, 666 and 833.
            text += "\t" + effects::setRgbLine(p * j / 6, output, fade,
                                               boundaryColor(std::fmod(static_cast<double>(sextant), 6.0) / 6.0));
        }
        text += "\t" + std::to_string(p) + "ms: end \n";
        remaining = rest;
    }
    // The rest of the element continues the same fades from the start of the sequence.
    for (int m = 0; remaining >= 0; ++m) {
        const float sextant = static_cast<float>(m) + k + 1.0f;
        text += effects::setRgbLine(start + duration - remaining, output, fade,
                                    boundaryColor(std::fmod(static_cast<double>(sextant), 6.0) / 6.0));
        // Six fades are one full turn. Without this stop a period of 1000 could get a seventh,
        // since 6 x 166 is only 996, and a period below 6 has a fade of 0 and would loop forever.
        if (m == 5)
            break;
        remaining -= fade;
    }
    return text;
}

void RqRainbowElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    updateColorMode(current);
}

double RqRainbowElement::getScaleMicroS(const DeviceSegment& segment)
{
    const double columnMicroS = static_cast<double>(getUsablePeriod()) * 1000.0 / columns;
    scale = segment.hardware.divideByScaleOne(columnMicroS, 1.0);
    return scale;
}

void RqRainbowElement::updateScaleForOrigSize(const DeviceSegment& segment, double passCount)
{
    if (templateElement)
        return;
    // A length of 3000 ms with 2 passes gives a period of 1500. The limits apply after the
    // division, so the pass count is not kept where they cut in.
    period = effects::truncToInt(std::min(60000.0, std::max(10.0, getDuration() / passCount)));
    markEdited();
}

bool RqRainbowElement::checkChanged()
{
    return effects::checkEffectChanged(*this, effects::watch(lastColor, colorStart), effects::watch(lastPeriod, period));
}

} // namespace ks
