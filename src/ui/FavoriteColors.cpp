/*
 * Holds the favourite colours in memory and converts them to and from JSON. Loading puts a list at
 * its defaults and lays the stored entries over it, while saving skips slots equal to their
 * default, so both depend on the same default tables. Menu edits reach a slot through the selected
 * pointer, and setColor asks the shared instance whether the colour is already present. A new
 * instance has empty lists until load or reset fills them.
 */
#include "ui/FavoriteColors.h"

#include "ui/ColorHistory.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <cmath>

namespace ks {

namespace {

// An "id" that is a whole number; anything else (a text, a fraction, a boolean) names no slot.
int readSlotId(const fw::JsonTree& entry)
{
    const fw::JsonTree& id = entry.getChild("id");
    switch (id.getValueType()) {
    case fw::JsonTree::ValueType::Int:
    case fw::JsonTree::ValueType::UInt:
    case fw::JsonTree::ValueType::Double: {
        // Range first: a number beyond int must not wrap onto a slot, and converting such a
        // double is undefined.
        const double v = utils::safeGet(entry, "id", 99.0);
        // The negated range test also catches NaN, for which both comparisons are false. 3.0 gives
        // slot 3, while 3.5 and 1e7 give 99, which loadJson drops as past the last slot, 19.
        if (!(v >= -1.0e6 && v <= 1.0e6) || v != std::trunc(v))
            return 99;
        return static_cast<int>(v);
    }
    default:
        return 99;
    }
}

Color readColor(const fw::JsonTree& entry)
{
    return Color(utils::safeGet(entry, "r", 0.0f), utils::safeGet(entry, "g", 0.0f), utils::safeGet(entry, "b", 0.0f));
}

void fillDefaults(FavoriteColors::List& list, const std::vector<Color>& defaults)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (i < defaults.size())
            list[i] = FavoriteColor{defaults[i], true};
        else
            list[i].used = false;
    }
}

} // namespace

void FavoriteColor::setColor(const Color& c)
{
    // The slot's own colour counts too, so storing it again changes nothing. An empty slot stays
    // empty when the colour is refused.
    if (FavoriteColors::get()->contains(c))
        return;
    color = c;
    used = true;
}

std::shared_ptr<FavoriteColors> FavoriteColors::get()
{
    // Slot pointers held by the strips stay valid because this instance is kept and its lists are
    // fixed arrays, whose elements do not move.
    static std::shared_ptr<FavoriteColors> instance;
    if (!instance)
        instance = std::make_shared<FavoriteColors>();
    return instance;
}

// With 14 main and 4 WAU defaults, a reset leaves main slots 14 to 19 and WAU slots 4 to 19 empty.
FavoriteColors::FavoriteColors()
    : defaultColors{Color(1, 0, 0),    Color(1, 0.5f, 0), Color(1, 1, 0),    Color(0.5f, 1, 0), Color(0, 1, 0),
                    Color(0, 1, 0.5f), Color(0, 1, 1),    Color(0, 0.5f, 1), Color(0, 0, 1),    Color(0.5f, 0, 1),
                    Color(1, 0, 1),    Color(1, 0, 0.5f), Color(1, 1, 1),    Color(0, 0, 0)},
      defaultWauColors{Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(0, 0, 0)}
{
}

bool FavoriteColors::contains(const Color& color) const
{
    for (const FavoriteColor& slot : colors)
        if (slot.used && sameColor8Bit(slot.color, color))
            return true;
    return false;
}

void FavoriteColors::updateSelected(const Color& color)
{
    if (selected)
        selected->setColor(color);
}

void FavoriteColors::eraseSelected()
{
    if (!selected)
        return;
    selected->color = Color(0, 0, 0);
    selected->used = false;
}

void FavoriteColors::reset(bool wau)
{
    if (wau)
        fillDefaults(wauColors, defaultWauColors);
    else
        fillDefaults(colors, defaultColors);
}

void FavoriteColors::save(fw::JsonTree& parent) const
{
    fw::JsonTree main = saveJson(key, colors, defaultColors);
    if (main.hasChildren())
        parent.addChild(main);
    fw::JsonTree wau = saveJson(wauKey, wauColors, defaultWauColors);
    if (wau.hasChildren())
        parent.addChild(wau);
}

void FavoriteColors::load(const fw::JsonTree& parent)
{
    // The main list goes first because the duplicate test for an older WAU list looks at the main
    // list, which must be the newly loaded one.
    loadJson(parent, key, colors, defaultColors);
    loadJson(parent, wauKey, wauColors, defaultWauColors);
}

void FavoriteColors::loadJson(const fw::JsonTree& parent, const std::string& listKey, List& list,
                              const std::vector<Color>& defaults)
{
    fillDefaults(list, defaults);
    if (!parent.isObject() || !parent.hasChild(listKey, true))
        return;
    const fw::JsonTree entries = parent.getChild(listKey, true);
    for (const fw::JsonTree& entry : entries) {
        if (entry.hasChild("id")) {
            const int id = readSlotId(entry);
            // The cast makes a negative id a huge unsigned number, so one comparison rejects both
            // -1 and 20. If an id occurs twice, the later entry wins.
            if (static_cast<unsigned>(id) <= slotCount - 1)
                list[static_cast<size_t>(id)] = FavoriteColor{readColor(entry), true};
            continue;
        }
        // Older projects list colours without slots: they fill the second row.
        KS_LOG_I("Legacy project colors");
        // One entry without an id makes the whole array count as the old form, read again from its
        // start into slots 10 to 19. In a main list of red and dark grey, red is already in
        // default slot 0 and is skipped, so the grey takes slot 10.
        size_t slot = 10;
        for (const fw::JsonTree& legacy : entries) {
            if (slot >= slotCount)
                break;
            const Color color = readColor(legacy);
            if (contains(color))
                continue;
            list[slot++] = FavoriteColor{color, true};
        }
        return;
    }
}

fw::JsonTree FavoriteColors::saveJson(const std::string& listKey, const List& list,
                                      const std::vector<Color>& defaults) const
{
    fw::JsonTree array = fw::JsonTree::makeArray(listKey);
    for (size_t i = 0; i < list.size(); ++i) {
        const FavoriteColor& slot = list[i];
        if (!slot.used)
            continue;
        // loadJson restores this colour from the same table, so no entry is needed. Ids keep the
        // gaps: if just slots 2 and 15 differ, the array has two entries with ids 2 and 15.
        if (i < defaults.size() && slot.color == defaults[i])
            continue;
        fw::JsonTree entry = fw::JsonTree::makeObject();
        entry.addChild(fw::JsonTree("id", static_cast<int>(i)));
        entry.addChild(fw::JsonTree("r", slot.color.r));
        entry.addChild(fw::JsonTree("g", slot.color.g));
        entry.addChild(fw::JsonTree("b", slot.color.b));
        array.pushBack(entry);
    }
    return array;
}

} // namespace ks
