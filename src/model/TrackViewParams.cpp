// The saved form of layouts, apart from the items and their groups: what a project file holds.
#include "model/TrackViewOptions.h"

#include "utils/SafeGet.h"

#include <algorithm>

namespace ks {

// Each member's present value is passed as the fallback for its key. Since toJson leaves keys out,
// the member defaults have to agree with what it omits: mode 0, reverse and flip false, autosetup
// true. Otherwise a saved layout would come back changed.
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
    // Written the other way round from the flags above, because a missing key stands for true
    // here.
    if (!autosetup)
        tree.addChild(fw::JsonTree("autosetup", false));
    return tree;
}

bool TrackViewOptions::isAutosetup(const std::vector<UiParams>& params)
{
    return std::all_of(params.begin(), params.end(), [](const UiParams& p) { return p.autosetup; });
}

bool TrackViewOptions::isDefault(const std::vector<UiParams>& params)
{
    // Size, position and rotation are not compared, so an automatic entry counts as default
    // whatever its geometry. An empty list is default too.
    return std::all_of(params.begin(), params.end(),
                       [](const UiParams& p) { return p.mode == 0 && !p.reverse && !p.flip && p.autosetup; });
}

fw::JsonTree TrackViewOptions::toJson(const std::vector<UiParams>& params)
{
    // Decided once for the whole array: a single hand-placed entry among three makes all three
    // carry their geometry, while in a fully automatic layout an entry with mode 2 is saved as
    // that mode alone.
    const bool skipGeometry = isAutosetup(params);
    fw::JsonTree array = fw::JsonTree::makeArray(key);
    for (const auto& p : params)
        array.addChild(p.toJson(skipGeometry));
    return array;
}

std::vector<TrackViewOptions::UiParams> TrackViewOptions::readUiParams(const fw::JsonTree& tree)
{
    std::vector<UiParams> params;
    // An absent key and an empty array give the same result, which checkIfLoadNeeded takes as
    // nothing to restore.
    if (!tree.hasChild(key))
        return params;
    for (const auto& child : tree.getChild(key))
        params.emplace_back(child);
    return params;
}

} // namespace ks
