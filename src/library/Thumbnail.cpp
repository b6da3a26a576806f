#include "library/Thumbnail.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "elements/ElementType.h"

#include <utility>

namespace ks {

namespace {

bool inside(const Rectf& r, vec2 p)
{
    return p.x >= r.x1 && p.x <= r.x2 && p.y >= r.y1 && p.y <= r.y2;
}

bool overlaps(const Rectf& a, const Rectf& b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

vec2 positionOf(const fw::MouseEvent& event)
{
    return vec2(static_cast<float>(event.getX()), static_cast<float>(event.getY()));
}

} // namespace

Thumbnail::Thumbnail(std::string name_, const Rectf* visibleRect_, int type_)
    : name(std::move(name_)), visibleRect(visibleRect_), type(type_)
{
}

Thumbnail::~Thumbnail() = default;

void Thumbnail::mouseMove(fw::MouseEvent&) {}

void Thumbnail::mouseDoubleClick(fw::MouseEvent&) {}

void Thumbnail::updateParams() {}

bool Thumbnail::isVisible() const
{
    if (!visibleRect)
        return false;
    return overlaps(tileRect + position, *visibleRect) || overlaps(labelRect + position, *visibleRect);
}

bool Thumbnail::hitTest(fw::MouseEvent& event) const
{
    const vec2 p = positionOf(event);
    return isVisible() && inside(tileRect + position, p) && inside(*visibleRect, p);
}

void Thumbnail::mouseDown(fw::MouseEvent& event)
{
    if (event.isHandled() || !event.isLeftDown() || !hitTest(event))
        return;
    dragPos = positionOf(event);
    pressed = true;
}

void Thumbnail::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    pressed = false;
    // Any release on the tile is a click, wherever the press began.
    if (hitTest(event)) {
        postAction(action::DeselectAll);
        onShowOptions.call(static_cast<ElementType>(type));
    }
}

void Thumbnail::dragTo(fw::MouseEvent& event)
{
    if (!event.isHandled() && pressed)
        dragPos = positionOf(event);
}

void Thumbnail::update()
{
    if (pressed) {
        if (dragAlpha < maxDragAlpha)
            dragAlpha = static_cast<float>(static_cast<double>(dragAlpha) + 0.05);
    } else {
        dragAlpha = 0.0f;
    }
    updateParams();
}

} // namespace ks
