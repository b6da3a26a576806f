/*
 * Holds what library tiles have in common: visibility, label, tooltip, and the press that becomes
 * a click or a drag. mouseDown sets `pressed`, dragTo follows the mouse, update fades the preview
 * in and mouseUp ends it. Rectangles are relative to the tile, so `position` is added before each
 * comparison with the mouse or the visible area.
 */
#include "library/Thumbnail.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/FitText.h"
#include "elements/ElementType.h"
#include "utils/Geometry.h"
#include "utils/Text.h"

#include <utility>

namespace ks {

namespace {

constexpr float labelFontSize = 13.0f;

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

void Thumbnail::mouseDoubleClick(fw::MouseEvent&) {}

void Thumbnail::updateParams() {}

bool Thumbnail::isVisible() const
{
    if (!visibleRect)
        return false;
    // The label counts as well, so a tile whose picture has scrolled out is still visible while
    // its name shows.
    return overlaps(tileRect + position, *visibleRect) || overlaps(labelRect + position, *visibleRect);
}

bool Thumbnail::hitTest(fw::MouseEvent& event) const
{
    const vec2 p = positionOf(event);
    // isVisible comes first because it rejects a null `visibleRect`, which the last test
    // dereferences. That last test keeps a part scrolled out of view from being hit.
    return isVisible() && inside(tileRect + position, p) && inside(*visibleRect, p);
}

void Thumbnail::makeLabel()
{
    label.setText(utils::fitText(utils::replaceNonAscii(name, '?'), true, tileRect.getWidth(), labelFontSize));
    // Reaches from the picture's lower edge to 5 below the text height: a text 16 high gives 80 to
    // 101.
    labelRect = Rectf(0.0f, 80.0f, label.size.x, label.size.y + 85.0f);
}

void Thumbnail::drawLabel()
{
    if (label.text.empty())
        makeLabel();
    Draw::label(label, position + vec2(0.0f, 95.0f));
}

void Thumbnail::mouseMove(fw::MouseEvent& event)
{
    if (event.isHandled() || !visibleRect)
        return;
    const vec2 p = positionOf(event);
    // The label's rectangle is known once the label is; normally the first draw built it.
    if (label.text.empty())
        makeLabel();
    const Rectf hover = utils::intersectRects(labelRect + position, *visibleRect);
    if (!inside(hover, p))
        return;
    // The label differs from the name only when it was shortened or had characters replaced;
    // otherwise a tooltip would add nothing.
    if (label.text != name)
        requestTooltip(name, hover);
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
    // Cleared before the hit test, so a release outside the tile ends the drag too.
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

vec2 Thumbnail::dragPreviewPosition() const
{
    return vec2(utils::timeToPixels(mouseTime) + timelineOffsetX, dragPos.y);
}

void Thumbnail::update()
{
    const float before = dragAlpha;
    if (pressed) {
        // Tested before the step of 0.05, so the fade takes about fourteen updates and may end
        // slightly above the maximum.
        if (dragAlpha < maxDragAlpha)
            dragAlpha = static_cast<float>(static_cast<double>(dragAlpha) + 0.05);
    } else {
        dragAlpha = 0.0f;
    }
    if (dragAlpha != before)
        dirty = true;
    updateParams();
}

} // namespace ks
