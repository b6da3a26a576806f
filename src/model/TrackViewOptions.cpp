/*
 * Keeps one layout item in step with each track group and answers queries or applies edits over
 * the set. These go through resync, directly or by way of another method: it takes over buffered
 * parameters first, then rebuilds the items when they are flagged stale or their count is off.
 * Pointers and references handed out lead into the item vector, so they last only until it is next
 * replaced. The mutex covers the load buffer alone, not the items.
 */
#include "model/TrackViewOptions.h"

#include "utils/Thread.h"

#include "fw/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ks {

// Matches old items by group, not by position, so a reordered list keeps its settings: when groups
// A, B, C become C, A, D, the items of C and A are reused, D gets a new one and B's is dropped.
void TrackViewOptions::refresh()
{
    KS_LOG_I(utils::getThreadPrefix() << " refresh items");
    std::vector<TrackViewItem> old = std::move(items);
    std::vector<TrackViewItem> rebuilt;
    rebuilt.reserve(groups->size());
    for (const auto& g : *groups) {
        auto at = std::find_if(old.begin(), old.end(), [&](const TrackViewItem& i) { return i.getGroup() == g; });
        if (at != old.end()) {
            rebuilt.push_back(*at);
            old.erase(at);
        } else {
            rebuilt.emplace_back(g);
        }
    }
    items = std::move(rebuilt);
    needsRefresh = false;
}

void TrackViewOptions::loadTrackViewItems(const fw::JsonTree& tree)
{
    // Parsing is done before the lock, so that the mutex is held just for the move; a second load
    // before the next access replaces the first.
    std::vector<UiParams> params = readUiParams(tree);
    std::lock_guard lock(loadMutex);
    KS_LOG_I(utils::getThreadPrefix() << " load items to buffer");
    loadBuffer = std::move(params);
}

void TrackViewOptions::checkIfLoadNeeded()
{
    // Held through the restore, because its params argument refers to loadBuffer itself and a load
    // in between would replace it mid-read.
    std::lock_guard lock(loadMutex);
    if (loadBuffer.empty())
        return;
    KS_LOG_I(utils::getThreadPrefix() << " load items needed now");
    restoreTrackViewItems(groups, loadBuffer);
    // Cleared even when the restore was refused, so a layout of the wrong length is tried and
    // logged once.
    loadBuffer.clear();
}

void TrackViewOptions::restoreTrackViewItems(std::vector<TrackGroupRef>* list, const std::vector<UiParams>& params)
{
    KS_LOG_I(utils::getThreadPrefix() << " restore items");
    groups = list;
    if (list->size() != params.size()) {
        KS_LOG_E(list->size() << " : " << params.size()
                              << "  Restore track views items error, numbers of tracks and items do not matches");
        return;
    }
    std::vector<TrackViewItem> restored;
    restored.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        restored.emplace_back(params[i]);
        // Pairing is by position alone; the group set here is what lets a later refresh find the
        // item again.
        restored.back().setGroup((*list)[i]);
    }
    items = std::move(restored);
}

void TrackViewOptions::resync()
{
    // Loading comes first: needsRefresh starts out true, so refresh can still run right after a
    // restore, and it then keeps the restored items because they already carry their groups.
    checkIfLoadNeeded();
    if (items.size() != groups->size())
        needsRefresh = true;
    if (needsRefresh)
        refresh();
}

std::vector<TrackViewItem>& TrackViewOptions::getItems()
{
    resync();
    return items;
}

std::vector<TrackViewOptions::UiParams> TrackViewOptions::getUiParams()
{
    resync();
    std::vector<UiParams> params;
    params.reserve(items.size());
    for (const auto& i : items)
        params.push_back(i.params);
    return params;
}

std::vector<TrackViewOptions::UiParams> TrackViewOptions::getUiParamsToSave()
{
    if (isAutosetup() && isDefault())
        return {};
    return getUiParams();
}

std::vector<TrackViewItem*> TrackViewOptions::getActiveItems()
{
    resync();
    std::vector<TrackViewItem*> active;
    for (auto& i : items)
        if (i.getGroup() && i.getGroup()->isActive())
            active.push_back(&i);
    return active;
}

TrackViewItem* TrackViewOptions::getActiveItem()
{
    resync();
    for (auto& i : items) {
        if (!i.getGroup() || !i.getGroup()->isSelected())
            continue;
        // The snapshot is taken only when the selection moves to another group; repeating it on
        // each call would overwrite it with the edits made since.
        if (i.getGroup() != selectedGroup) {
            selectedGroup = i.getGroup();
            i.savedParams = i.params;
        }
        return &i;
    }
    return nullptr;
}

TrackViewItem* TrackViewOptions::getSelectedItem()
{
    resync();
    TrackViewItem* found = nullptr;
    int active = 0;
    for (auto& i : items) {
        if (!i.getGroup() || !i.getGroup()->isActive())
            continue;
        // The loop goes on after a hit, since a later active group still turns the answer into
        // null.
        if (++active > 1)
            return nullptr;
        if (i.getGroup()->isSelected())
            found = &i;
    }
    return found;
}

TrackViewItem* TrackViewOptions::getFirstNonEmptyItem()
{
    resync();
    for (auto& i : items)
        if (i.getGroup() && i.getGroup()->getMainElement())
            return &i;
    return nullptr;
}

void TrackViewOptions::checkAspectRatios()
{
    resync();
    for (auto& i : items)
        i.checkAspectRatio();
}

void TrackViewOptions::startDragActive(vec2 mouse, float scale)
{
    // The selected item is left out. dragActive applies the same test, so both calls reach the
    // same items as long as activity and selection stay unchanged.
    for (auto* i : getActiveItems())
        if (!i->getGroup()->isSelected())
            i->startDrag(mouse, scale);
}

void TrackViewOptions::dragActive(vec2 mouse, float scale)
{
    for (auto* i : getActiveItems())
        if (!i->getGroup()->isSelected())
            i->drag(mouse, scale);
}

void TrackViewOptions::selectFirstActive()
{
    auto active = getActiveItems();
    if (!active.empty())
        active.front()->getGroup()->select();
}

bool TrackViewOptions::isAutosetup()
{
    resync();
    return std::all_of(items.begin(), items.end(), [](const TrackViewItem& i) { return i.params.autosetup; });
}

void TrackViewOptions::setAutosetupAll()
{
    resync();
    for (auto& i : items)
        i.params.autosetup = true;
}

bool TrackViewOptions::isDefault()
{
    return isDefault(getUiParams());
}

std::pair<std::string, ColorA> TrackViewOptions::getLayoutLabel()
{
    if (isAutosetup())
        return {"Auto", ColorA(0.442f, 0.442f, 0.458f, 1.0f)};
    return {"User", ColorA(1.0f, 1.0f, 1.0f, 1.0f)};
}

Rectf TrackViewOptions::getBounds(bool activeOnly, float scale)
{
    resync();
    constexpr float big = std::numeric_limits<float>::max();
    vec2 lo(big, big);
    vec2 hi(-big, -big);
    for (const auto& i : items) {
        if (activeOnly && !(i.getGroup() && i.getGroup()->isActive()))
            continue;
        const Rectf box = i.getRectShape(scale).getBounds().canonicalized();
        lo = glm::min(lo, box.getUpperLeft());
        hi = glm::max(hi, box.getLowerRight());
    }
    return Rectf(lo, hi);
}

void TrackViewOptions::centerItems()
{
    const Rectf bounds = getBounds(false, 1.0f);
    const vec2 c = (bounds.getUpperLeft() + bounds.getLowerRight()) * 0.5f;
    for (auto& i : items)
        i.params.position -= c;
}

void TrackViewOptions::scaleItems(vec2 target, bool activeOnly)
{
    const Rectf bounds = getBounds(activeOnly, 1.0f);
    const vec2 extent = bounds.getLowerRight() - bounds.getUpperLeft();
    const vec2 c = (bounds.getUpperLeft() + bounds.getLowerRight()) * 0.5f;
    // A flat or empty layout has no extent to scale along; dividing by it would make positions
    // infinite or not a number.
    vec2 factor(1.0f);
    for (int axis = 0; axis < 2; ++axis)
        if (extent[axis] > 0.0f && std::isfinite(extent[axis]))
            factor[axis] = target[axis] / extent[axis];
    for (auto& i : items) {
        if (activeOnly && !(i.getGroup() && i.getGroup()->isActive()))
            continue;
        // With centre 5, extent 10 and target 20 the factor is 2: a position of 8 moves to (8 - 5)
        // * 2 + 5 = 11, while the centre itself stays put.
        i.params.size *= factor;
        i.params.position = (i.params.position - c) * factor + c;
    }
}

} // namespace ks
