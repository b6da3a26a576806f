/*
 * Keeps the show's main group list, the filters that pick from it and the order between them.
 * getGroups decides which list an operation sees, so switching the filter redirects counting,
 * layout and edits at once. A structural edit goes through modifyGroups, which brings the lists
 * into line and then calls the groups-changed queue; the reaction registered by init lays the
 * groups out, drops unused pictures and marks the show changed. setup must run before such edits,
 * as it supplies the rectangles and registers that reaction.
 */
#include "model/TrackList.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"

#include "fw/Log.h"

#include <algorithm>
#include <deque>

namespace ks {

namespace {

bool holds(const std::vector<TrackGroupRef>& list, const TrackGroupRef& group)
{
    return std::find(list.begin(), list.end(), group) != list.end();
}

} // namespace

TrackList::TrackList() = default;

TrackList::TrackList(ImageBuffer::Options images) : imageBuffer(images) {}

void TrackList::setup(Rectf* contentArea, Rectf* visibleClip)
{
    area = contentArea;
    clip = visibleClip;
    init();
}

void TrackList::init()
{
    lastGroupCount = getGroups().size();
    lastTrackCount = getTrackCount();
    lastMarkerCount = timeMarkers.size();
    dirty = true;
    showChanged = false;
    lastRealtimeDisplay = static_cast<uint32_t>(realtimeDisplay);
    lastShowStartTime = showStartTime;
    lastShowEndTime = showEndTime;
    lastRepeat = isRepeat;

    // The queues keep their listeners, so a second registration would run each reaction twice.
    if (reactionsRegistered)
        return;
    reactionsRegistered = true;
    groupsChangedCallbacks.add([this] { onGroupsChanged(); });
    elementsChangedCallbacks.add([this] {
        markAllTracksEdited();
        showChanged = true;
        postAction(action::ShowChanged);
    });
    // The global queues outlive any one track list.
    onReplaceSelectedImage.add([weak = weak_from_this()](ImgThumbnail* tile) {
        // The weak pointer is empty once the list is gone, and from the start if no shared pointer
        // held the list when init ran; the request is then ignored.
        auto self = weak.lock();
        const TileElementMaker& make = tileElementMaker();
        if (!self || !tile || !make)
            return;
        self->replaceSelectedWith(make(tile, &self->imageBuffer));
    });
    onTrackListChanged.add([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->dirty = true;
    });
}

void TrackList::onGroupsChanged()
{
    updateAreaHeight();
    layoutGroups();
    refreshHandleFocus();
    dirty = true;
    // Pictures only the removed groups showed go with them.
    purgeUnusedImages();
    showChanged = true;
    postAction(action::ShowChanged);
    onTrackListChanged.call();
}

void TrackList::releaseExportCaches()
{
    for (const auto& g : getGroups(true))
        g->getDataCacheList().clear();
}

void TrackList::reset()
{
    currentTime = 0;
    showStartTime = 0;
    showEndTime = 0;
    fixedTrackOrder = true;
    // Emptied before init, so that its snapshots record zero groups and tracks.
    clear();
    init();
    imageBuffer.clear();
    newGroupConfig = DeviceConfig();
    newGroupFlag = true;
    onSelectTrackFilter.call(-1);
    dirty = true;
}

void TrackList::clear()
{
    // Both lists are empty before the filter is switched off, so setActiveFilter finds nothing to
    // reorder, deselect or place.
    groups.clear();
    filters.clear();
    setActiveFilter(nullptr);
}

// Hands out the live list. The reference does not follow a later filter switch, and a change made
// through it skips the steps modifyGroups adds.
std::vector<TrackGroupRef>& TrackList::getGroups(bool main)
{
    return activeFilter && !main ? activeFilter->groups : groups;
}

size_t TrackList::getGroupCount(bool main)
{
    return getGroups(main).size();
}

std::vector<TrackRef> TrackList::getTracks(bool main)
{
    std::vector<TrackRef> tracks;
    for (const auto& g : getGroups(main))
        tracks.insert(tracks.end(), g->getTracks().begin(), g->getTracks().end());
    return tracks;
}

uint32_t TrackList::getTrackCount()
{
    size_t count = 0;
    for (const auto& g : getGroups())
        count += g->getTrackCount();
    return static_cast<uint32_t>(count);
}

size_t TrackList::getElementCount()
{
    size_t count = 0;
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            count += t->getElementCount();
    return count;
}

float TrackList::getContentHeight()
{
    // Starting at -1 cancels the gap counted after the last group: heights 30 and 50 give -1 + 31
    // + 51 = 81. An empty show stays at -1 and is raised to 0 below.
    float height = -1.0f;
    for (const auto& g : getGroups())
        height += g->getHeight() + 1.0f;
    return std::max(height, 0.0f);
}

void TrackList::updateAreaHeight()
{
    if (area)
        area->y2 = area->y1 + getContentHeight();
}

void TrackList::layoutGroups()
{
    auto& current = getGroups();
    float y = 0.0f;
    for (const auto& g : current) {
        g->setPosition(y);
        y += g->getHeight() + 1.0f;
    }
    const float content = getContentHeight();
    const float visible = clip ? clip->getHeight() : 0.0f;
    // A window 200 high over content of 81 moves each group down by 119. Without a clip, visible
    // is 0 and nothing moves.
    if (visible > content) {
        for (const auto& g : current)
            g->moveBy(vec2(0.0f, visible - content));
    }
    dirty = true;
}

int TrackList::getGroupIndexAt(const vec2& point)
{
    const auto& current = getGroups();
    for (size_t i = 0; i < current.size(); ++i)
        if (current[i]->contains(point))
            return static_cast<int>(i);
    return -1;
}

void TrackList::modifyGroups(const std::function<void(std::vector<TrackGroupRef>&)>& change)
{
    auto& current = getGroups();
    // The change must not switch the filter: current refers to the list chosen before the call.
    change(current);
    if (activeFilter) {
        // The change saw just the filter's list. Groups new to it are appended to the main list,
        // and reorderFilters then moves them to their place if the order is fixed.
        for (const auto& g : current)
            if (!holds(groups, g))
                groups.push_back(g);
    }
    reorderFilters(false);
    refreshFilterIds();
    std::erase_if(groups, [](const TrackGroupRef& g) { return g->getTrackCount() == 0; });
    groupsChangedCallbacks.call();
}

std::shared_ptr<TrackFilter> TrackList::addFilter(std::shared_ptr<TrackFilter> filter)
{
    filters.push_back(std::move(filter));
    return filters.back();
}

void TrackList::removeFilter(const std::shared_ptr<TrackFilter>& filter)
{
    std::erase(filters, filter);
}

void TrackList::setActiveFilter(std::shared_ptr<TrackFilter> filter)
{
    // Forced while the old filter is still active, so the filters follow the main list and the old
    // filter does not impose its order.
    reorderFilters(true);
    activeFilter = std::move(filter);
    for (const auto& g : getGroups())
        g->deselectAll();
    updateAreaHeight();
    refreshFilterIds();
    layoutGroups();
}

void TrackList::removeEmptyFilters()
{
    for (auto it = filters.begin(); it != filters.end();) {
        if (!(*it)->groups.empty()) {
            ++it;
            continue;
        }
        // Switching the filter off rewrites the filters' group lists but not the filters vector,
        // so the iterator stays valid.
        if (*it == activeFilter)
            setActiveFilter(nullptr);
        it = filters.erase(it);
    }
    onTrackListChanged.call();
}

void TrackList::refreshFilterIds()
{
    for (const auto& f : filters) {
        f->ids.clear();
        for (const auto& g : f->groups) {
            // An id is a position in the main list: a filter holding its first and third groups
            // gets 0 and 2. A group the main list lacks gets none, so ids can be shorter than
            // groups.
            auto at = std::find(groups.begin(), groups.end(), g);
            if (at != groups.end())
                f->ids.push_back(static_cast<int>(at - groups.begin()));
        }
        f->viewOptions.markDirty();
    }
    viewOptions.markDirty();
    KS_LOG_I("Track View Options -> Mark Dirty");
}

std::vector<FilterData> TrackList::getFilterData()
{
    std::vector<FilterData> data;
    for (const auto& f : filters)
        data.emplace_back(*f);
    return data;
}

TrackViewOptions& TrackList::getTrackViewOptions(bool main)
{
    return activeFilter && !main ? activeFilter->viewOptions : viewOptions;
}

std::vector<TrackViewItem::UiParams> TrackList::getTrackViewUiParams()
{
    return viewOptions.getUiParamsToSave();
}

void TrackList::restoreTrackViewItems(const std::vector<TrackViewItem::UiParams>& params)
{
    viewOptions.restoreTrackViewItems(&groups, params);
}

void TrackList::loadTrackViewItems(const fw::JsonTree& tree)
{
    viewOptions.loadTrackViewItems(tree);
}

void TrackList::reorderFilters(bool force)
{
    if (!fixedTrackOrder)
        return;
    // The active filter's order wins here. For a main list A B C D E and a filter D B, the entries
    // are A, B, C, D and the tail is E. A goes in, B's place takes D and then B, C follows, and
    // the tail ends it: A D B C E.
    if (activeFilter && !force) {
        const auto& filterGroups = activeFilter->groups;
        struct Entry {
            TrackGroupRef group;
            bool inFilter;
        };
        // Walk the main list: filter groups are marked, and once every filter group has been
        // seen the rest forms the tail.
        std::vector<TrackGroupRef> pending = filterGroups;
        std::deque<Entry> entries;
        std::vector<TrackGroupRef> tail;
        for (const auto& g : groups) {
            if (pending.empty()) {
                tail.push_back(g);
            } else if (holds(pending, g)) {
                std::erase(pending, g);
                entries.push_back({g, true});
            } else {
                entries.push_back({g, false});
            }
        }
        // At each filter group's place, the filter groups not yet placed go in, in the
        // filter's order, up to the one that stood there.
        std::deque<TrackGroupRef> toPlace(filterGroups.begin(), filterGroups.end());
        // The entries and the tail hold their own shared references, so no group is destroyed
        // here.
        groups.clear();
        while (!entries.empty()) {
            if (!entries.front().inFilter || toPlace.empty()) {
                groups.push_back(entries.front().group);
                entries.pop_front();
                continue;
            }
            const TrackGroupRef next = toPlace.front();
            toPlace.pop_front();
            // Removes the group's own place, wherever it is. The front entry stays until its own
            // group is placed; each pass shortens entries or toPlace, so the loop ends.
            std::erase_if(entries, [&](const Entry& e) { return e.group == next; });
            groups.push_back(next);
        }
        groups.insert(groups.end(), tail.begin(), tail.end());
    }
    for (const auto& f : filters) {
        // Membership is kept and the order taken from the main list; a group the main list does
        // not hold drops out.
        const std::vector<TrackGroupRef> old = f->groups;
        f->groups.clear();
        for (const auto& g : groups)
            if (holds(old, g))
                f->groups.push_back(g);
    }
}

void TrackList::refreshLayout()
{
    reorderFilters(true);
    refreshFilterIds();
    layoutGroups();
}

bool TrackList::checkAndClearDirty()
{
    if (static_cast<uint32_t>(realtimeDisplay) != lastRealtimeDisplay) {
        lastRealtimeDisplay = static_cast<uint32_t>(realtimeDisplay);
        dirty = true;
    }
    // takeDirty stands first so that short-circuiting cannot skip it: each current group's flag is
    // cleared even when dirty is already set.
    for (const auto& g : getGroups())
        dirty = g->takeDirty() || dirty;
    const bool result = dirty;
    dirty = false;
    return result;
}

} // namespace ks
