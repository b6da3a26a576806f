/*
 * Keeps a short recency list of colours in which an add either moves a matching entry to the front
 * or pushes a new one and trims the tail. Matching goes through sameColor8Bit, so nearly equal
 * colours share one entry. save walks the list from back to front and load replays the array
 * through add, which is why the order survives a round trip.
 */
#include "ui/ColorHistory.h"

#include "utils/SafeGet.h"

#include <algorithm>
#include <cmath>

namespace ks {

bool sameColor8Bit(const Color& a, const Color& b)
{
    // Truncated; a channel far outside 0..1 (read from a file) must not overflow the int.
    auto byte = [](float c) {
        // 0.5 gives 127.5 and so 127, the same as 0.501 (127.755); 0.502 (128.01) is a different
        // colour.
        const double v = static_cast<double>(c) * 255.0;
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9));
    };
    return byte(a.r) == byte(b.r) && byte(a.g) == byte(b.g) && byte(a.b) == byte(b.b);
}

ColorHistory::ColorHistory()
    : colors{Color(0, 0, 0),    Color(1, 0, 0),   Color(1, 0.5f, 0), Color(1, 1, 0),
             Color(0, 1, 0),    Color(0, 1, 0.5f), Color(0, 1, 1),   Color(0, 0.5f, 1),
             Color(0, 0, 1),    Color(0.5f, 0, 1), Color(1, 0, 1),   Color(1, 0, 0.5f)}
{
}

std::shared_ptr<ColorHistory> ColorHistory::get()
{
    static std::shared_ptr<ColorHistory> instance;
    if (!instance)
        instance = std::make_shared<ColorHistory>();
    return instance;
}

void ColorHistory::add(const Color& color)
{
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        if (sameColor8Bit(*it, color)) {
            // Erasing invalidates the iterator, hence the break. It also destroys the element, so
            // `color` must not refer to an entry of `colors`.
            colors.erase(it);
            break;
        }
    }
    colors.push_front(color);
    if (colors.size() > capacity)
        colors.pop_back();
}

fw::JsonTree ColorHistory::save() const
{
    fw::JsonTree array = fw::JsonTree::makeArray(key);
    for (auto it = colors.rbegin(); it != colors.rend(); ++it) {
        fw::JsonTree entry = fw::JsonTree::makeObject();
        entry.addChild(fw::JsonTree("r", it->r));
        entry.addChild(fw::JsonTree("g", it->g));
        entry.addChild(fw::JsonTree("b", it->b));
        array.pushBack(entry);
    }
    return array;
}

void ColorHistory::load(const fw::JsonTree& parent)
{
    if (!parent.hasChild(key))
        return;
    const fw::JsonTree& list = parent.getChild(key);
    if (!list.isArray())
        return;
    // The last array entry ends up in front. Three new colours loaded onto a full list leave nine
    // of the earlier ones.
    for (const fw::JsonTree& entry : list) {
        // A damaged entry costs only itself; a colour made up of defaults would push a real one out.
        if (!entry.isObject() || !entry.hasChild("r") || !entry.hasChild("g") || !entry.hasChild("b"))
            continue;
        add(Color(utils::safeGet(entry, "r", 0.0f), utils::safeGet(entry, "g", 0.0f), utils::safeGet(entry, "b", 0.0f)));
    }
}

} // namespace ks
