/*
 * Turns presses, drags and releases into group selection and into edits of the items' position,
 * size and angle. A press first goes to the base class for the handles, then selects an item at
 * once, leaves the choice to the release, or starts a rubber band; pressedIndex, clickPending and
 * selection carry that state between the events. Edits are stored in layout units, and getScale()
 * with getViewCentre() converts them to the screen. takeChanged() collects the pending changes and
 * rebuilds the active rectangle from them.
 */
#include "preview/CustomPreviewUi.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "model/TrackList.h"
#include "model/TrackViewOptions.h"
#include "utils/MouseEvent.h"

#include "fw/App.h"
#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ks {
namespace {

bool addsToSelection(const fw::MouseEvent& e)
{
    return (e.getModifiers() & (fw::mods::Shift | fw::mods::Cmd)) != 0;
}

} // namespace

CustomPreviewUi::CustomPreviewUi(Rectf* content, Rectf* bounds, std::shared_ptr<TrackList> list)
{
    contentRect = content;
    boundsRect = bounds;
    trackList = std::move(list);
    points = {&point0, &point1, &point2, &point3};
    edges = {&edgeTop, &edgeRight, &edgeBottom, &edgeLeft};
    setActiveRectCllbcks();
    maxZoom = 4.0f;
    rotationEnabled = true;
    setZoom(1.0f);
}

TrackViewOptions& CustomPreviewUi::viewOptions()
{
    return trackList->getTrackViewOptions();
}

void CustomPreviewUi::update()
{
    if (isActive()) {
        viewOptions().checkAspectRatios();
        updateActiveRect();
    }
    // A new selection can put different handles under a pointer that has not moved, so the hover
    // is worked out again from the current mouse position.
    if (viewOptions().takeSelectionChanged())
        if (fw::App* app = fw::App::get())
            hover(vec2(app->getMousePos()));
}

bool CustomPreviewUi::isActive()
{
    return viewOptions().getActiveItem() != nullptr;
}

bool CustomPreviewUi::takeChanged()
{
    // Each take call stands to the left of the or, so it runs and resets its source even when a
    // change was already found.
    bool result = changed;
    result = viewOptions().takeDirty() || result;
    result = std::exchange(selection.changed, false) || result;
    if (result)
        updateActiveRect();
    if (isActive())
        for (PointUi* point : points)
            result = point->takeChanged() || result;
    changed = false;
    return result;
}

float CustomPreviewUi::getScale()
{
    auto& options = viewOptions();
    const float width = viewRect.getWidth();
    if (options.getItems().empty() || options.isAutosetup())
        return width;
    // A width of zero means the layout has not been measured, as after resetLayout(). Measuring it
    // here also centres and resizes the items and resets pan and zoom.
    if (fitBounds.getWidth() == 0.0f)
        fitToView();
    if (fitBounds.getWidth() > 0.0f) {
        // The smaller ratio wins. With a view of 800 by 600, bounds of 1 by 1 give min(800, 600) =
        // 600, and bounds of 1 by 0.5 give min(800, 1200) = 800.
        const float byWidth = width / fitBounds.getWidth();
        if (fitBounds.getHeight() > 0.0f)
            return std::min(byWidth, viewRect.getHeight() / fitBounds.getHeight());
        return byWidth;
    }
    return width;
}

RectShape CustomPreviewUi::getItemShape(const TrackViewItem& item)
{
    return item.getRectShape(getScale()).getOffset(getViewCentre());
}

RectShape CustomPreviewUi::getActiveShape()
{
    if (TrackViewItem* selected = viewOptions().getSelectedItem())
        return getItemShape(*selected);
    Rectf bounds = viewOptions().getBounds(true, getScale());
    bounds.offset(getViewCentre());
    return RectShape(bounds);
}

RectShape CustomPreviewUi::getActiveShapeUnscaled()
{
    if (TrackViewItem* selected = viewOptions().getSelectedItem())
        return selected->getRectShape(1.0f);
    return RectShape(viewOptions().getBounds(true, 1.0f));
}

void CustomPreviewUi::updateActiveRect()
{
    if (!viewOptions().getActiveItem())
        return;
    // While a rotation runs, the rectangle comes from the rotation itself; the upright bounds of
    // several items would change size at each step instead of turning.
    if (multiRotation.hasShapes())
        activeShape = multiRotation.getShape(getScale(), getViewCentre());
    else
        activeShape = getActiveShape();
}

void CustomPreviewUi::mouseDown(fw::MouseEvent& e)
{
    PointEdgeUi::mouseDown(e);
    if (e.isHandled())
        return;
    // Assumes a click on nothing until a selection or a move clears it. If it is still set on
    // release and no band is active, everything is deselected, for example after a click inside
    // the active bounds but between the items.
    if (e.isLeft())
        clickPending = true;
    auto& options = viewOptions();
    auto& items = options.getItems();
    if (items.empty())
        return;
    const vec2 p = utils::getEventPos(e);
    if (e.isLeft()) {
        // The list may have shrunk since the last click; it is not empty here, so the remainder is
        // defined.
        nextClickIndex %= items.size();
        pressedIndex = -1;
        int hits = 0;
        bool allInactive = true;
        // The search starts at nextClickIndex and wraps, so repeated clicks step through a pile.
        // With three overlapping items and a start of 2, the order is 2, 0, 1 and item 2 is taken.
        // The loop goes on after the first hit because the decision below needs the whole pile.
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::size_t i = (nextClickIndex + k) % items.size();
            if (!getItemShape(items[i]).contains(p))
                continue;
            e.setHandled();
            ++hits;
            if (items[i].getGroup() && items[i].getGroup()->isActive())
                allInactive = false;
            if (pressedIndex < 0)
                pressedIndex = static_cast<int>(i);
        }
        if (pressedIndex >= 0 && (hits == 1 || allInactive)) {
            // The group is fetched first because selectOnClick() resets pressedIndex to -1.
            TrackGroupRef group = items[static_cast<std::size_t>(pressedIndex)].getGroup();
            selectOnClick(e);
            if (group && group->isSelected()) {
                setCursorType(2);
                beginMove(e);
            } else {
                // The click dropped the item the move began on; another item must not follow
                // the pointer from its grab offset.
                moving = false;
            }
        }
        // Otherwise the choice waits for the release, so that dragging the selection through a
        // pile of items does not change it.
        if (getActiveShape().contains(p)) {
            // A press inside the active shape prepares all active items for moving and returns
            // before a band can start.
            options.startDragActive(p, getScale());
            e.setHandled();
            return;
        }
    }
    if (!e.isHandled() && e.isLeft()) {
        selection.rect = Rectf(p, p);
        selection.active = true;
        selection.changed = true;
    }
}

void CustomPreviewUi::mouseDrag(fw::MouseEvent& e)
{
    PointEdgeUi::mouseDrag(e);
    const vec2 p = utils::getEventPos(e);
    // A real move cancels the waiting click, so the release neither changes the selection nor
    // clears it.
    if (moving) {
        pressedIndex = -1;
        clickPending = false;
        viewOptions().dragActive(p, getScale());
    }
    if (selection.active) {
        selection.rect.x2 = p.x;
        selection.rect.y2 = p.y;
        selection.changed = true;
    }
}

void CustomPreviewUi::mouseUp(fw::MouseEvent& e)
{
    PointEdgeUi::mouseUp(e);
    // Acts only on a choice left open by the press; one already made, or cancelled by a move, has
    // left pressedIndex at -1.
    selectOnClick(e);
    if (clickPending && !selection.active) {
        trackList->unselectGroups();
        trackList->deselectAll();
        trackList->setDirty();
    }
    clickPending = false;
    if (e.isRight()) {
        const vec2 p = utils::getEventPos(e);
        auto& items = viewOptions().getItems();
        // The first item in list order under the pointer gets the menu, and the loop stops there
        // so that only one opens.
        for (auto& item : items)
            if (getItemShape(item).contains(p)) {
                viewOptions().showRightClickMenu(e, item);
                break;
            }
    }
    if (selection.active) {
        selection.replace = !addsToSelection(e);
        // A band drawn up or to the left has its corners reversed: from (300, 200) to (100, 50) it
        // must become 100 to 300 and 50 to 200 before items are compared with it. A plain click on
        // empty space ends here too, with a band of no size that replaces the selection with
        // nothing.
        selection.rect.canonicalize();
        selectInRect();
        selection.changed = true;
        selection.active = false;
    }
}

void CustomPreviewUi::selectOnClick(fw::MouseEvent& e)
{
    auto& items = viewOptions().getItems();
    // Taking the index and resetting it keeps the release from handling the same press a second
    // time.
    const int index = std::exchange(pressedIndex, -1);
    if (!e.isLeft() || index < 0 || static_cast<std::size_t>(index) >= items.size())
        return;
    nextClickIndex = static_cast<std::size_t>(index) + 1 < items.size() ? static_cast<std::size_t>(index) + 1 : 0;
    TrackGroupRef group = items[static_cast<std::size_t>(index)].getGroup();
    if (!group)
        return;
    // Read before the calls below can change it.
    const bool wasActive = group->isActive();
    trackList->unselectGroups();
    const bool adding = addsToSelection(e);
    // A plain click on an inactive group selects it alone. A click with a modifier on an active
    // group takes it out, and another active group takes over if none is selected. In the
    // remaining cases the group becomes the selected one without the others being deactivated.
    if (!adding && !wasActive) {
        trackList->deselectAll();
        group->select();
    } else if (adding && wasActive) {
        group->setActive(false);
        if (!trackList->hasSelectedGroup())
            viewOptions().selectFirstActive();
    } else {
        group->select();
    }
    trackList->setDirty();
    postAction(action::ScrollToSelectedGroup);
    clickPending = false;
}

void CustomPreviewUi::selectInRect()
{
    if (selection.replace) {
        trackList->unselectGroups();
        trackList->deselectAll();
    }
    // At most one group is selected, and only if none is; the others in the band become active
    // beside it.
    bool needPrimary = !trackList->hasSelectedGroup();
    const Rectf& band = selection.rect;
    for (auto& item : viewOptions().getItems()) {
        const Rectf b = getItemShape(item).getBounds().canonicalized();
        // An item must lie wholly inside: a band from 0 to 100 leaves out an item from 90 to 120.
        // A turned item is judged by its upright bounds.
        const bool inside = band.x1 <= b.x1 && b.x2 <= band.x2 && band.y1 <= b.y1 && b.y2 <= band.y2;
        if (!inside || !item.getGroup())
            continue;
        if (needPrimary) {
            item.getGroup()->select();
            needPrimary = false;
        }
        item.getGroup()->setActive(true);
    }
    trackList->setDirty();
}

void CustomPreviewUi::beginEdit()
{
    if (TrackViewItem* item = viewOptions().getActiveItem())
        item->savedParams = item->params;
}

void CustomPreviewUi::endEdit()
{
    TrackViewItem* item = viewOptions().getActiveItem();
    // An edit that ends where it began adds no history step. Afterwards savedParams catches up, so
    // a second call finds no difference.
    if (!item || item->params == item->savedParams)
        return;
    onStoreHistoryStep.call();
    item->savedParams = item->params;
}

void CustomPreviewUi::beginMove(fw::MouseEvent& e)
{
    TrackViewItem* item = viewOptions().getActiveItem();
    if (!item)
        return;
    moving = true;
    item->startDrag(utils::getEventPos(e), getScale());
}

void CustomPreviewUi::move(fw::MouseEvent& e)
{
    if (TrackViewItem* item = viewOptions().getActiveItem())
        item->drag(utils::getEventPos(e), getScale());
}

void CustomPreviewUi::transformation(Transform t, fw::MouseEvent& e)
{
    if (!viewOptions().getActiveItem())
        return;
    const float scale = getScale();
    const vec2 s = computeSize(t, utils::getEventPos(e), true) / scale;
    // A scale of zero makes the division infinite or NaN, and such a size must not reach the
    // items.
    if (!std::isfinite(s.x) || !std::isfinite(s.y)) {
        KS_LOG_E("INVALID SIZE: [" << s.x << ", " << s.y << "]");
        return;
    }
    // The limit is in screen pixels: at a scale of 800 a width of 0.003 is 2.4 pixels and is
    // ignored, leaving the last accepted size.
    if (scale * s.x < 3.0f || scale * s.y < 3.0f)
        return;
    if (TrackViewItem* selected = viewOptions().getSelectedItem()) {
        // A lone item's shape is the active rectangle itself; its turned bounds are not.
        selected->setSize(s, selected->params.autosetup);
    } else {
        viewOptions().scaleItems(s, true);
    }
    trackList->setDirty();
    changed = true;
}

void CustomPreviewUi::beginRotation()
{
    // The starting shape is kept in layout units, so updateActiveRect() can place it with whatever
    // scale and pan apply later.
    multiRotation.set(viewOptions().getItems(), getActiveShapeUnscaled());
}

void CustomPreviewUi::rotate(float angle)
{
    multiRotation.rotate(angle, viewOptions().getActiveItems());
}

void CustomPreviewUi::endRotation()
{
    if (!multiRotation.hasShapes())
        return;
    // Setting changed makes the next takeChanged() rebuild the active rectangle, from the items
    // again once the shapes are cleared.
    changed = true;
    multiRotation.clear();
}

void CustomPreviewUi::fitToView()
{
    panOffset = vec2(0.0f);
    setZoom(1.0f);
    auto& options = viewOptions();
    if (options.getItems().empty())
        return;
    options.centerItems();
    const Rectf b = options.getBounds(false, 1.0f);
    const float bw = b.getWidth();
    const float bh = b.getHeight();
    const float cw = contentRect ? contentRect->getWidth() : 0.0f;
    const float ch = contentRect ? contentRect->getHeight() : 0.0f;
    // A flat layout or an empty monitor has no aspect to fit; the layout stays as it is.
    if (bw > 0.0f && bh > 0.0f && cw > 0.0f && ch > 0.0f && std::isfinite(bw) && std::isfinite(bh)) {
        // Sizes are fractions of the content's width. For content of 800 by 400, a square block
        // becomes 0.5 by 0.5 and fills the height, while a block of 4 by 1 becomes 1 by 0.25 and
        // fills the width.
        const vec2 size = cw / ch > bw / bh ? vec2((bw / bh) * (ch / cw), ch / cw) : vec2(1.0f, bh / bw);
        options.scaleItems(size, false);
    }
    // Recorded even when nothing was resized, because getScale() relies on these bounds for a
    // layout placed by hand.
    fitBounds = options.getBounds(false, 1.0f);
}

void CustomPreviewUi::resetLayout()
{
    panOffset = vec2(0.0f);
    setZoom(1.0f);
    updateActiveRect();
    viewOptions().setAutosetupAll();
    // The zero width makes getScale() measure again once the layout is no longer automatic.
    fitBounds = Rectf(0, 0, 0, 0);
}

} // namespace ks
