// The item menu of the custom preview layout: view mode and drawing flags of the active items,
// copy and paste of item parameters, rotation reset and alignment in a row or a column.
#include "model/TrackViewOptions.h"

#include "ui/Menu.h"

#include <cmath>
#include <limits>
#include <map>

namespace ks {

TrackViewItem::OptionsMemo& TrackViewItem::OptionsMemo::getInstance()
{
    static OptionsMemo memo;
    return memo;
}

void TrackViewOptions::showRightClickMenu(fw::MouseEvent& event, TrackViewItem& item)
{
    // The marks show the state of the clicked item, while the actions below work on the active
    // items.
    presetMenuChecks(item);
    auto menu = Menu::create();
    // A check item flips its mark first; the action after it reads the new mark.
    menu->addCheckboxItem("Dynamic", checkDynamic)->callbacks.push_back([this] { setModeActive(0); });
    menu->addCheckboxItem("Static", checkStatic)->callbacks.push_back([this] { setModeActive(1); });
    menu->addCheckboxItem("Vertical", checkVertical)->callbacks.push_back([this] { setModeActive(2); });
    menu->addCheckboxItem("Image", checkImage)->callbacks.push_back([this] { setModeActive(3); });
    menu->addSeparator();
    // The mark is read when the item is clicked, and its value goes to the active items alike:
    // they end up equal instead of each flipping its own flag.
    menu->addCheckboxItem("Reverse", checkReverse)->callbacks.push_back([this] { setReverseActive(checkReverse); });
    menu->addCheckboxItem("Flip", checkFlip)->callbacks.push_back([this] { setFlipActive(checkFlip); });
    menu->addSeparator();
    menu->addItem("Copy Atributes", [this] { copyParams(); });
    // Decided while the menu is built, so pasting is offered once something has been copied.
    if (!TrackViewItem::OptionsMemo::getInstance().empty)
        menu->addItem("Paste Atributes", [this] { pasteParams(); });
    menu->addSeparator();
    menu->addItem("Reset Rotation", [this] { resetRotationActive(); });
    menu->addItem("Align Horizontal", [this] { alignHorizontal(); });
    menu->addItem("Align Verical", [this] { alignVertical(); });
    menu->open(vec2(event.getPos()));
    event.setHandled();
}

void TrackViewOptions::presetMenuChecks(const TrackViewItem& item)
{
    checkDynamic = item.params.mode == 0;
    checkStatic = item.params.mode == 1;
    checkVertical = item.params.mode == 2;
    checkImage = item.params.mode == 3;
    checkFlip = item.params.flip;
    checkReverse = item.params.reverse;
}

void TrackViewOptions::setModeActive(int mode)
{
    // Mode 0 is stored as is; every mode fits the size to its drawing.
    for (auto* i : getActiveItems())
        i->setMode(mode);
    dirty = true;
}

void TrackViewOptions::setReverseActive(bool value)
{
    for (auto* i : getActiveItems())
        i->params.reverse = value;
    dirty = true;
}

void TrackViewOptions::setFlipActive(bool value)
{
    for (auto* i : getActiveItems())
        i->params.flip = value;
    dirty = true;
}

void TrackViewOptions::resetRotationActive()
{
    for (auto* i : getActiveItems())
        i->params.rotation = 0.0f;
    dirty = true;
}

void TrackViewOptions::copyParams()
{
    const auto* item = getActiveItem();
    if (!item)
        return;
    auto& memo = TrackViewItem::OptionsMemo::getInstance();
    // Takes the whole set, position included; what of it reaches other items is decided by
    // applyParams() when pasting.
    memo.params = item->params;
    memo.empty = false;
}

void TrackViewOptions::pasteParams()
{
    const auto& memo = TrackViewItem::OptionsMemo::getInstance();
    if (memo.empty)
        return;
    const auto params = memo.params;
    for (auto* i : getActiveItems())
        i->applyParams(params);
    dirty = true;
}

void TrackViewOptions::arrangeItems(int axis)
{
    // Axis 1 lines the items up along y, any other along x; the other axis gets one common value.
    const int acrossAxis = axis == 1 ? 0 : 1;
    auto* anchorItem = getActiveItem();
    if (!anchorItem)
        return;
    // The numbers are taken out before resync(), which may change the items; the pointer is not
    // used after it.
    const float anchor = anchorItem->positionAt(axis);
    const float across = anchorItem->positionAt(acrossAxis);
    resync();

    // Ties keep their item order: a later item goes a little further along.
    std::map<float, TrackViewItem*> row;
    for (auto& i : items) {
        const auto& group = i.getGroup();
        if (!group || !group->isActive())
            continue;
        float key = i.positionAt(axis);
        // The map sorts the row by position and needs distinct keys. The selected group's item
        // keeps its own, and others step aside from the anchor and from taken keys: with the
        // anchor and two more items at 0.5, those two get about 0.501 and 0.502.
        if (!group->isSelected()) {
            while (key == anchor || row.count(key)) {
                float next = static_cast<float>(static_cast<double>(key) + 0.001);
                // Far from 0 the step is below a float's resolution: the next float then.
                if (!(next > key))
                    next = std::nextafter(key, std::numeric_limits<float>::infinity());
                key = next;
            }
        }
        row.emplace(key, &i);
    }
    if (row.empty()) {
        dirty = true;
        return;
    }

    const auto n = static_cast<float>(row.size());
    float sizes = 0.0f;
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    // Starts one gap below zero because n items have n - 1 gaps: three items come to 0.02.
    float minGaps = -0.01f;
    for (auto& [key, item] : row) {
        const float size = item->sizeAt(axis);
        sizes += size;
        // Measures from outer edge to outer edge, not between centres, so that the sizes can be
        // subtracted from the span.
        low = std::min(low, item->positionAt(axis) - size / 2.0f);
        high = std::max(high, item->positionAt(axis) + size / 2.0f);
        minGaps += 0.01f;
    }
    // Keeps the present span if it has room, else packs the items 0.01 apart. Three items of 0.2
    // over a span of 1.0 get (1.0 - 0.6) / 2 = 0.2 each between them; over 0.5 they get 0.01. A
    // single item has no neighbour, so its gap has no effect.
    const float gap = high - low > sizes + minGaps ? (high - low - sizes) / (n - 1.0f) : 0.01f;

    // The row is first laid out from 0 and moved into place afterwards, since the selected item's
    // place in it is known only once the items before it are set.
    float start = 0.0f;
    float newAnchor = 0.0f;
    for (auto& [key, item] : row) {
        const float size = item->sizeAt(axis);
        item->positionAt(axis) = start + size / 2.0f;
        if (item->getGroup()->isSelected())
            newAnchor = item->positionAt(axis);
        start = item->positionAt(axis) + size / 2.0f + gap;
    }
    // Moves the row so that the selected item is back at the anchor: centres 0.1, 0.5 and 0.9 with
    // the middle one selected and an anchor of 0.4 become 0.0, 0.4 and 0.8. If no item in the row
    // is selected, the row starts at the anchor.
    const float delta = anchor - newAnchor;
    for (auto& [key, item] : row) {
        item->positionAt(axis) += delta;
        item->positionAt(acrossAxis) = across;
        // Takes the item out of the automatic layout, which would otherwise own the position just
        // set.
        item->params.autosetup = false;
    }
    dirty = true;
}

} // namespace ks
