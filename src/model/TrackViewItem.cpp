/*
 * Keeps the geometry and view mode of one track group in the preview layout and picks the drawing
 * that shows it. The setters write into params, and a change of mode also refits the size to the
 * proportions of the drawing now in use. The drawings are made when first asked for, by makers
 * registered elsewhere, so the methods that need one cope with null. Positions are centres in
 * layout units; the scale passed to the shape and drag methods turns them into mouse units.
 */
#include "model/TrackViewItem.h"

#include "fw/Log.h"

#include <cmath>

namespace ks {

namespace {
bool isFan(const DeviceConfig& config)
{
    return config.getType() == 25 || config.getType() == 26;
}
} // namespace

TrackViewItem::TrackViewItem(TrackGroupRef group) : group(std::move(group)) {}

TrackViewItem::TrackViewItem(const UiParams& params) : params(params) {}

void TrackViewItem::setSize(vec2 s, bool autosetup)
{
    params.size = s;
    params.autosetup = autosetup;
}

void TrackViewItem::setPosition(vec2 p, bool autosetup)
{
    params.position = p;
    params.autosetup = autosetup;
}

void TrackViewItem::setRotation(float radians, bool autosetup)
{
    params.rotation = radians;
    params.autosetup = autosetup;
}

void TrackViewItem::applyParams(const UiParams& p)
{
    params.reverse = p.reverse;
    params.flip = p.flip;
    params.size = p.size;
    params.rotation = p.rotation;
    // Comes last, because it refits the size and must work on the one just copied.
    setMode(p.mode);
}

void TrackViewItem::setMode(int m)
{
    // The mode is stored before the static drawing is fetched, since a drawing made by that call
    // starts with params.mode.
    if (m != 0) {
        params.mode = m;
        if (auto visualization = getStaticVisualization())
            visualization->setMode(m);
    } else {
        params.mode = 0;
    }
    fitAspectRatio();
}

void TrackViewItem::fitAspectRatio()
{
    auto visualization = getVisualization();
    if (!visualization || !group)
        return;
    const DeviceConfig config = group->getDeviceConfig();
    const float ratio = visualization->getScale(config);
    // A fan gets its height from its width, and the line below then gives the same width back. For
    // ratio 2 and size 0.4 by 0.4, a fan becomes 0.4 by 0.2, another prop 0.8 by 0.4.
    if (isFan(config))
        params.size.y = params.size.x * (1.0f / ratio);
    params.size.x = params.size.y * ratio;
}

void TrackViewItem::checkAspectRatio()
{
    auto visualization = getVisualization();
    if (!visualization || !group)
        return;
    const float current = getAspectRatio();
    const float expected = visualization->getScale(group->getDeviceConfig());
    // A ratio that is not a number (zero height) compares false and is left alone.
    if (std::fabs(current - expected) > 0.01f) {
        KS_LOG_I(group->getName() << " Aspect ratio changed previous: " << current << " new: " << expected);
        fitAspectRatio();
    }
}

VisualizationRef TrackViewItem::getStaticVisualization()
{
    if (!staticVisualization) {
        const auto& maker = VisualizationMakers::get().makeStatic;
        // Nothing is stored without a maker, so a later call tries again.
        if (!maker)
            return nullptr;
        staticVisualization = maker();
        staticVisualization->setMode(params.mode);
    }
    return staticVisualization;
}

VisualizationRef TrackViewItem::getDynamicVisualization()
{
    if (!dynamicVisualization) {
        const auto& maker = VisualizationMakers::get().makeDynamic;
        if (!maker)
            return nullptr;
        dynamicVisualization = maker();
        // The drawing receives the group once, when it is made, so the group has to be set before.
        dynamicVisualization->setTrackGroup(group);
    }
    return dynamicVisualization;
}

VisualizationRef TrackViewItem::getVisualization()
{
    return params.mode != 0 ? getStaticVisualization() : getDynamicVisualization();
}

RectShape TrackViewItem::getRectShape(float scale) const
{
    const vec2 upperLeft = (params.position - params.size * 0.5f) * scale;
    const vec2 lowerRight = (params.position + params.size * 0.5f) * scale;
    RectShape shape(Rectf(upperLeft, lowerRight));
    shape.setRotation(params.rotation);
    return shape;
}

void TrackViewItem::startDrag(vec2 mouse, float scale)
{
    // Remembers where inside the item it was gripped, so it does not jump to the mouse. Position
    // (2, 1) at scale 100 gripped at (210, 105) gives (10, 5); drag() to (310, 105) then yields
    // (3, 1).
    dragOffset = mouse - params.position * scale;
}

void TrackViewItem::drag(vec2 mouse, float scale)
{
    params.position = (mouse - dragOffset) / scale;
    params.autosetup = false;
}

} // namespace ks
