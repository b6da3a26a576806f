/*
 * Turns a group of preview items as one body. Each step starts from the shapes captured by set,
 * not from the step before, so rounding does not build up and dragging back restores the start.
 * Shapes and items are paired by index, so rotate needs the same active items in the same order.
 */
#include "preview/MultiRotation.h"

#include "model/TrackViewItem.h"

#include "fw/Log.h"

#include <sstream>
#include <string>

namespace ks {
namespace {

std::string bracketed(vec2 v)
{
    std::ostringstream s;
    s << "[" << v.x << ", " << v.y << "]";
    return s.str();
}

} // namespace

void MultiRotation::set(const std::vector<TrackViewItem>& items, const RectShape& shape)
{
    baseShape = shape;
    shapes.clear();
    for (const auto& item : items)
        if (item.getGroup() && item.getGroup()->isActive())
            shapes.push_back(item.getRectShape(1.0f));
    angle = baseShape.getAngle();
    if (shapes.empty())
        return;
    KS_LOG_I("active: " << bracketed(baseShape.getSize()) << " first: " << bracketed(shapes.front().getSize()));
    KS_LOG_I("active: " << bracketed(baseShape.getCenter()) << " first: " << bracketed(shapes.front().getCenter()));
}

void MultiRotation::rotate(float a, const std::vector<TrackViewItem*>& items)
{
    angle = a;
    if (shapes.empty() || shapes.size() != items.size())
        return;
    // Each item adds the change to its own angle: with the base at 0 and `a` at 0.5, an item at
    // 0.2 goes to 0.7.
    const float d = a - baseShape.getAngle();
    const RectShape turned = baseShape.rotated(a);
    for (size_t i = 0; i < items.size(); ++i) {
        // The base is unrotated whenever several items take part, and a lone item's centre is
        // the base's own, so turning by `a` itself is right in both cases.
        const vec2 p = turned.rotatePoint(shapes[i].getCenter());
        items[i]->setPosition(p, false);
        items[i]->setRotation(d + shapes[i].getAngle(), false);
    }
}

RectShape MultiRotation::getShape(float scale, vec2 centre) const
{
    RectShape shape = baseShape.scaled(vec2(scale));
    // Replaces the angle the block had when the drag began.
    shape.setRotation(angle);
    shape.offset(centre);
    return shape;
}

} // namespace ks
