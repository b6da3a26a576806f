/*
 * Paints the effect tiles and turns them into timeline elements. The shared base chooses the
 * place, the tile or the drag preview, and leaves the picture to each tile's paint. Constructors
 * copy the default element's parameters, updateParams copies them again when they differ and sets
 * dirty, and createElement makes the new element. Solid and gradient tiles paint from their copied
 * colours; the others paint the default element's own texture, so their copies serve the change
 * test and, except for the rainbow, the new element.
 */
#include "library/EffectThumbnails.h"

#include "draw/Draw.h"
#include "elements/ElementType.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"

namespace ks {

namespace {

constexpr int kind(ElementType t)
{
    return static_cast<int>(t);
}

// Copies `from` into `stored`; true when they differed. A colour channel that is not a number
// never compares equal, so it always counts as a change.
template <typename T>
bool take(T& stored, const T& from)
{
    if (stored == from)
        return false;
    stored = from;
    return true;
}

} // namespace

// The label is drawn after the picture, so it lies on top where the two overlap.
void EffectThumbnail::draw()
{
    if (!isVisible())
        return;
    paint(tileRect + position, false);
    drawLabel();
}

// There is no isVisible test here: the preview follows dragPreviewPosition, not the tile's
// position, so it may be in sight when the tile is not.
void EffectThumbnail::drawDragged()
{
    if (pressed)
        paint(tileRect + dragPreviewPosition(), true);
}

// ---- solid ----

RqSolidThumbnail::RqSolidThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Solid", visibleRect_, kind(ElementType::RqSolid))
{
    color = RqSolidElement::getDefault()->color;
}

void RqSolidThumbnail::paint(const Rectf& r, bool dragged)
{
    Draw::rect(r, ColorA(color, dragged ? dragAlpha : 1.0f));
}

void RqSolidThumbnail::updateParams()
{
    // take compares and copies in one step, so the next call finds no difference and a change sets
    // dirty once, as long as the channels are numbers.
    if (take(color, RqSolidElement::getDefault()->color))
        dirty = true;
}

std::shared_ptr<AbstractElement> RqSolidThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<RqSolidElement>(color);
}

// ---- gradient ----

RqGradientThumbnail::RqGradientThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Gradient", visibleRect_, kind(ElementType::RqGradient))
{
    const auto d = RqGradientElement::getDefault();
    colorStart = d->colorStart;
    colorEnd = d->colorEnd;
}

void RqGradientThumbnail::paint(const Rectf& r, bool)
{
    Draw::rectGradient(r, ColorA(colorStart, 1.0f), ColorA(colorEnd, 1.0f));
}

void RqGradientThumbnail::updateParams()
{
    const auto d = RqGradientElement::getDefault();
    // Either difference copies both colours. Two take calls joined by || would not do: a change of
    // the first colour would skip the second and leave it stale until the next call.
    if (colorStart != d->colorStart || colorEnd != d->colorEnd) {
        colorStart = d->colorStart;
        colorEnd = d->colorEnd;
        dirty = true;
    }
}

std::shared_ptr<AbstractElement> RqGradientThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<RqGradientElement>(colorStart, colorEnd);
}

// ---- flash ----

RqFlashThumbnail::RqFlashThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Flash", visibleRect_, kind(ElementType::RqFlash))
{
    const auto d = RqFlashElement::getDefault();
    colorStart = d->colorStart;
    colorEnd = d->colorEnd;
    // firstTime holds the default's ratio and secondTime its period. updateParams and
    // createElement rely on the same pairing and order.
    firstTime = d->ratio;
    secondTime = d->period;
}

void RqFlashThumbnail::paint(const Rectf& r, bool)
{
    // The area is 2.5 texture pixels wide for each unit of tile width, cut to a whole number, and
    // 200 high whatever the tile's height: a tile 80 wide shows 200 by 200, one 120 wide shows 300
    // by 200.
    const int w = static_cast<int>(r.getWidth() / 80.0f * 200.0f);
    Draw::textureArea(RqFlashElement::getDefault()->getTexture(), r, Area(0, 0, w, 200));
}

void RqFlashThumbnail::updateParams()
{
    const auto d = RqFlashElement::getDefault();
    if (colorStart != d->colorStart || colorEnd != d->colorEnd || firstTime != d->ratio || secondTime != d->period) {
        colorStart = d->colorStart;
        colorEnd = d->colorEnd;
        firstTime = d->ratio;
        secondTime = d->period;
        dirty = true;
    }
}

std::shared_ptr<AbstractElement> RqFlashThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<RqFlashElement>(colorStart, colorEnd, firstTime, secondTime);
}

// ---- rainbow ----

RqRainbowThumbnail::RqRainbowThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Rainbow", visibleRect_, kind(ElementType::RqRainbow))
{
    const auto d = RqRainbowElement::getDefault();
    color = d->colorStart;
    period = d->period;
}

void RqRainbowThumbnail::paint(const Rectf& r, bool)
{
    Draw::texture(RqRainbowElement::getDefault()->getTexture(), r);
}

void RqRainbowThumbnail::updateParams()
{
    const auto d = RqRainbowElement::getDefault();
    if (color != d->colorStart || period != d->period) {
        color = d->colorStart;
        period = d->period;
        dirty = true;
    }
}

std::shared_ptr<AbstractElement> RqRainbowThumbnail::createElement(ImageBuffer*)
{
    // The default is cloned as it stands at this call. The stored colour and period take no part
    // in it; they only let updateParams notice a change.
    return RqRainbowElement::getDefault()->clone();
}

// ---- dots ----

RqDotsThumbnail::RqDotsThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Dots", visibleRect_, kind(ElementType::RqDots))
{
    const auto d = RqDotsElement::getDefault();
    color = d->color;
    // The cast drops the fraction: a default spacing of 7.9 is kept as 7, and createElement passes
    // on that 7.
    spacing = static_cast<int>(d->spacing);
}

void RqDotsThumbnail::paint(const Rectf& r, bool)
{
    // Takes a sixth of the width the flash tile would, so the dots come out larger: a tile 240
    // wide shows 100 texture pixels (240 / 6 / 80 * 200), one 80 wide shows 33 after the fraction
    // is cut.
    const int w = static_cast<int>(r.getWidth() / 6.0f / 80.0f * 200.0f);
    Draw::textureArea(RqDotsElement::getDefault()->getTexture(), r, Area(0, 0, w, 200));
}

void RqDotsThumbnail::updateParams()
{
    const auto d = RqDotsElement::getDefault();
    if (color != d->color || static_cast<double>(spacing) != d->spacing) {
        color = d->color;
        spacing = static_cast<int>(d->spacing);
        dirty = true;
    }
}

std::shared_ptr<AbstractElement> RqDotsThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<RqDotsElement>(color, spacing);
}

// ---- pulse ----

RqPulseThumbnail::RqPulseThumbnail(const Rectf* visibleRect_)
    : EffectThumbnail("Pulse", visibleRect_, kind(ElementType::RqPulse))
{
    const auto d = RqPulseElement::getDefault();
    color = d->color;
    period = d->period;
}

void RqPulseThumbnail::paint(const Rectf& r, bool)
{
    const gl::TextureRef texture = RqPulseElement::getDefault()->getTexture();
    // The texture's width is needed below, so without a texture the tile's picture stays empty.
    if (!texture)
        return;
    // Swapping x1 and x2 turns the picture round: a tile from 10 to 90 is passed as 90 to 10.
    const Rectf mirrored(r.x2, r.y1, r.x1, r.y2);
    // The area is wider than the texture itself: a texture 100 wide gives 302, three widths and
    // two pixels.
    Draw::textureArea(texture, mirrored, Area(0, 0, 3 * texture->getWidth() + 2, 200));
}

void RqPulseThumbnail::updateParams()
{
    const auto d = RqPulseElement::getDefault();
    if (color != d->color || period != d->period) {
        color = d->color;
        period = d->period;
        dirty = true;
    }
}

std::shared_ptr<AbstractElement> RqPulseThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<RqPulseElement>(color, period);
}

} // namespace ks
