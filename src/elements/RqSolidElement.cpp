/*
 * Shows and exports a single unchanging colour. The screen paths, meaning the framebuffer clear
 * and the track rectangle, use a display colour that depends on the colour mode, while the
 * exported surface and the QSF line use the stored colour as it is. Rendering runs through
 * setColor, so the framebuffer is filled in one place whether the user edits the colour or a
 * texture is requested.
 */
#include "elements/RqSolidElement.h"

#include "core/Constants.h"
#include "draw/Draw.h"
#include "elements/EffectHelpers.h"
#include "utils/Fbo.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

namespace ks {

RqSolidElement::RqSolidElement()
    : RqSolidElement(colEffectDefault)
{
}

RqSolidElement::RqSolidElement(Color color)
    : color(color)
{
    init();
}

RqSolidElement::~RqSolidElement() = default;

void RqSolidElement::init()
{
    type = ElementType::RqSolid;
    fboResize = true;
    templateElement = false;
}

std::shared_ptr<RqSolidElement> RqSolidElement::getDefault()
{
    return effects::defaultElement<RqSolidElement>();
}

Color RqSolidElement::getDisplayColor() const
{
    return effects::displayColor(color, wauMode);
}

void RqSolidElement::setColor(Color newColor)
{
    if (fboResize || !fbo)
        recreateFbo();
    // Stored before the clear, because getDisplayColor reads the member.
    color = newColor;
    utils::ScopedFboDraw scope(fbo);
    gl::clear(ColorA(getDisplayColor(), 1.0f), true);
    markEdited();
}

// Sets the size first, as recreateFbo builds from it, then lets setColor fill the new framebuffer.
// dirty is cleared last, after setColor has run markEdited.
void RqSolidElement::renderTexture()
{
    fboSize = ivec2(columns, 200);
    recreateFbo();
    setColor(color);
    lastColor = color;
    dirty = false;
}

gl::TextureRef RqSolidElement::getTexture()
{
    // Not the shared texture step: the solid's render makes its framebuffer anew every time.
    if (fboResize || dirty || !fbo)
        renderTexture();
    return fbo->getColorTexture();
}

std::shared_ptr<AbstractElement> RqSolidElement::clone() const
{
    return effects::cloneEffect(*this);
}

bool RqSolidElement::hasSameParams(const AbstractElement* other) const
{
    const auto* solid = dynamic_cast<const RqSolidElement*>(other);
    // A null pointer or another kind of element compares as different; the colour is the only
    // parameter.
    return solid && effects::sameColor(color, solid->color);
}

bool RqSolidElement::isEqual(const std::shared_ptr<AbstractElement>& other) const
{
    // A solid is one colour whenever it plays: its times take no part.
    return hasSameParams(other.get());
}

void RqSolidElement::draw(const DeviceSegment& segment, Rectf trackRect, float offset, float alpha)
{
    // The mode is taken before getDisplayColor is asked, so the rectangle follows this segment's
    // mode. No texture is involved.
    takeColorMode(segment);
    Draw::rect(getTrackRect(trackRect, offset), ColorA(getDisplayColor(), alpha));
}

Surface RqSolidElement::getSurface(const DeviceSegment& segment)
{
    // The column index is ignored: the colour is the same everywhere, and the colour mode plays no
    // part in the export.
    return effects::columnSurface(columns, segment, [&](int32_t) { return color; });
}

std::string RqSolidElement::getQsfScript(const std::string& output)
{
    // One line with a fade of 0 is enough. RqExport::buildSequence writes whatever follows the
    // element, black or the next one.
    return effects::setRgbLine(startTime, output, 0, color);
}

void RqSolidElement::segmentChanged(const DeviceSegment& previous, const DeviceSegment& current)
{
    takeColorMode(current);
}

double RqSolidElement::getDeviceScaleMicroS(const DeviceSegment& segment)
{
    return segment.hardware.getScaleOne();
}

double RqSolidElement::getLimitedScaleMicroS(const DeviceSegment& segment)
{
    return segment.hardware.getScaleOne();
}

bool RqSolidElement::checkChanged()
{
    return effects::checkEffectChanged(*this, effects::watch(lastColor, color));
}

} // namespace ks
