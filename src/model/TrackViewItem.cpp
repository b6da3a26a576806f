#include "model/TrackViewItem.h"

#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <cmath>

namespace ks {

namespace {
bool isFan(const DeviceConfig& config)
{
    return config.getType() == 25 || config.getType() == 26;
}
} // namespace

TrackViewItem::UiParams::UiParams(const fw::JsonTree& tree)
{
    size.x = utils::safeGet<float>(tree, "size_x", size.x);
    size.y = utils::safeGet<float>(tree, "size_y", size.y);
    position.x = utils::safeGet<float>(tree, "position_x", position.x);
    position.y = utils::safeGet<float>(tree, "position_y", position.y);
    rotation = utils::safeGet<float>(tree, "rotation", rotation);
    mode = utils::safeGet<int>(tree, "mode", mode);
    reverse = utils::safeGet<bool>(tree, "reverse", reverse);
    flip = utils::safeGet<bool>(tree, "flip", flip);
    autosetup = utils::safeGet<bool>(tree, "autosetup", autosetup);
}

fw::JsonTree TrackViewItem::UiParams::toJson(bool skipGeometry) const
{
    fw::JsonTree tree = fw::JsonTree::makeObject();
    if (!skipGeometry) {
        tree.addChild(fw::JsonTree("size_x", size.x));
        tree.addChild(fw::JsonTree("size_y", size.y));
        tree.addChild(fw::JsonTree("position_x", position.x));
        tree.addChild(fw::JsonTree("position_y", position.y));
        tree.addChild(fw::JsonTree("rotation", rotation));
    }
    if (mode != 0)
        tree.addChild(fw::JsonTree("mode", mode));
    if (reverse)
        tree.addChild(fw::JsonTree("reverse", true));
    if (flip)
        tree.addChild(fw::JsonTree("flip", true));
    if (!autosetup)
        tree.addChild(fw::JsonTree("autosetup", false));
    return tree;
}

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
    setMode(p.mode);
}

void TrackViewItem::setMode(int m)
{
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
    dragOffset = mouse - params.position * scale;
}

void TrackViewItem::drag(vec2 mouse, float scale)
{
    params.position = (mouse - dragOffset) / scale;
    params.autosetup = false;
}

} // namespace ks
