/*
 * Draws a fixed-size fill or a tinted picture and offers a tooltip on hover. The picture
 * constructor delegates to the plain one for placement and then tries to fill the texture, whose
 * presence decides what draw does.
 */
#include "ui/SimpleRect.h"

#include "core/CursorState.h"
#include "draw/Draw.h"

#include "fw/Image.h"
#include "fw/Log.h"

#include <exception>

namespace ks {

SimpleRect::SimpleRect(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, const Format& format)
    : UiComponent(parentRect_, clipRect_, offset_, format.align, format.verticalAlign), color(format.color),
      tooltip(format.tooltip)
{
    // The base constructor ran before the size was known, so the position is worked out here,
    // after the size is set.
    localRect = Rectf(0.0f, 0.0f, format.size.x, format.size.y);
    updatePosition();
}

SimpleRect::SimpleRect(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, fw::DataSourceRef image,
                       const Format& format)
    : SimpleRect(parentRect_, clipRect_, offset_, format)
{
    // Set before anything can fail, so a missing or undecodable picture leaves the area empty
    // instead of filled with the tint.
    isPicture = true;
    if (!image) {
        KS_LOG_E("picture rectangle without picture");
        return;
    }
    try {
        texture = gl::Texture::create(fw::loadImage(image->bytes.data(), image->bytes.size()));
    } catch (const std::exception& e) {
        KS_LOG_E("picture " << image->path.string() << " not decoded: " << e.what());
    }
}

SimpleRect::~SimpleRect() = default;

void SimpleRect::draw()
{
    if (!isVisible())
        return;
    if (texture)
        Draw::textureTinted(texture, rect, color);
    else if (!isPicture)
        Draw::rect(rect, color);
}

void SimpleRect::mouseMove(fw::MouseEvent& event)
{
    // Without a tooltip the event stays unhandled.
    if (!isVisible() || tooltip.empty())
        return;
    if (contains(rect, vec2(event.getPos()))) {
        requestTooltip(tooltip, rect);
        event.setHandled();
    }
}

} // namespace ks
