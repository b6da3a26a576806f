/*
 * Paints the custom layout of preview items from back to front. During play an item in view gets
 * its visualization and nothing else. Otherwise items outside the active groups come first, then
 * the tinted block, then the active items that are not selected, and last the active item with its
 * corner handles, so that what is being edited lies on top. The selection rectangle closes the
 * frame.
 */
#include "preview/CustomPreviewUi.h"

#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "model/TrackViewOptions.h"

namespace ks {
namespace {

const ColorA blockFill(0.0f, 0.4765f, 0.7968f, 0.1f);
const ColorA bandColour(0.0f, 0.4765f, 0.7968f, 1.0f);
const ColorA blockOutlineDim(0.0f, 0.4765f, 0.7968f, 0.2f);
const ColorA inactiveOutline(1.0f, 1.0f, 1.0f, 0.2f);
const ColorA activeFill(1.0f, 1.0f, 1.0f, 0.2f);
const ColorA activeOutline(1.0f, 1.0f, 1.0f, 0.5f);
const ColorA selectedFill(0.0f, 0.0f, 0.0f, 0.8f);
const ColorA selectedOutline(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

void CustomPreviewUi::drawItem(TrackViewItem& item, const RectShape& shape)
{
    if (auto visualization = item.getVisualization())
        visualization->draw(shape, item.getGroup(), item.params.reverse, item.params.flip);
}

void CustomPreviewUi::draw()
{
    auto& options = viewOptions();
    auto& items = options.getItems();
    const bool visibleAll = boundsRect == nullptr;
    auto visible = [&](const RectShape& shape) { return visibleAll || shape.intersects(*boundsRect); };

    if (isPlaying) {
        for (auto& item : items) {
            const RectShape shape = getItemShape(item);
            if (visible(shape))
                drawItem(item, shape);
        }
        return;
    }

    for (auto& item : items) {
        // An item without a group takes this pass too; the pass over active groups further down
        // skips it.
        if (item.getGroup() && item.getGroup()->isActive())
            continue;
        const RectShape shape = getItemShape(item);
        if (!visible(shape))
            continue;
        drawItem(item, shape);
        Draw::shapeOutline(shape, inactiveOutline, 1.0f);
    }

    TrackViewItem* active = options.getActiveItem();
    // One flag drives both the bright block outline and the corner handles, so the two appear and
    // vanish together.
    const bool keys = KeyPriority::get() == 1;
    if (active) {
        updateActiveRect();
        Draw::quad(activeShape, blockFill);
        Draw::shapeOutline(activeShape, keys ? bandColour : blockOutlineDim, 1.0f);
    }

    for (auto& item : items) {
        const auto& group = item.getGroup();
        // The selected group is held back so that its neighbours cannot be painted over it.
        if (!group || !group->isActive() || group->isSelected())
            continue;
        const RectShape shape = getItemShape(item);
        if (!visible(shape))
            continue;
        Draw::quad(shape, activeFill);
        // The visualisation draws through its own programs: the batch goes first.
        Draw::flush();
        drawItem(item, shape);
        Draw::shapeOutline(shape, activeOutline, 1.0f);
    }

    if (active) {
        const RectShape shape = getItemShape(*active);
        Draw::quad(shape, selectedFill);
        Draw::flush();
        drawItem(*active, shape);
        Draw::shapeOutline(shape, selectedOutline, 2.0f);
        if (keys)
            for (PointUi* point : {&point0, &point1, &point2, &point3})
                point->draw();
    }

    // A drag up or to the left leaves the corners swapped; they are put in order before the
    // outline is drawn.
    if (selection.active)
        Draw::rectOutline(selection.rect.canonicalized(), bandColour, 1.0f);
}

} // namespace ks
