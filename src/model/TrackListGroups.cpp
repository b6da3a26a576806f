// Operations that change which track groups the show holds: adding, inserting, duplicating,
// deleting, merging and splitting groups, and giving groups another prop model.
#include "model/TrackList.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "fw/Log.h"

#include <algorithm>
#include <string>

namespace ks {

namespace {

constexpr int32_t customModelType = 3;
constexpr int32_t twoStripScriptType = 2;
constexpr int32_t oneStripScriptType = 1;
constexpr int32_t twoStripClubType = 20;
constexpr int32_t oneStripClubType = 32;
// Asks the option window for the track options panel.
constexpr auto trackOptionsPanel = static_cast<ElementType>(1000);

// Compares pointers, so a clone with the same content does not count as held.
bool holds(const std::vector<TrackGroupRef>& list, const TrackGroupRef& group)
{
    return std::find(list.begin(), list.end(), group) != list.end();
}

} // namespace

// Picks the group that a new one is placed beside. In A, B, C, D with B and C active, the last
// edge is C and the first is B. With none active, the ends D and A serve instead; only an empty
// list gives null.
TrackGroupRef TrackList::getActiveGroupEdge(bool last)
{
    const auto& current = getGroups();
    if (current.empty())
        return nullptr;
    if (last) {
        auto it = std::find_if(current.rbegin(), current.rend(), [](const TrackGroupRef& g) { return g->isActive(); });
        return it != current.rend() ? *it : current.back();
    }
    auto it = std::find_if(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isActive(); });
    return it != current.end() ? *it : current.front();
}

// In A, B, C with reference B, the result is 2 for after and 1 for before. An unknown reference
// means the end or the start, and a null one means 0. The result never exceeds list.size(), so it
// is a valid insertion point.
size_t TrackList::getInsertIndex(const std::vector<TrackGroupRef>& list, const TrackGroupRef& reference, bool after)
{
    if (!reference)
        return 0;
    auto it = std::find(list.begin(), list.end(), reference);
    if (it == list.end())
        return after ? list.size() : 0;
    const auto index = static_cast<size_t>(it - list.begin());
    return after ? index + 1 : index;
}

// The reference group is fetched before the insertion because it positions the new group twice: in
// the main list and, with a filter active, in the filter's list.
void TrackList::addNewGroup(const DeviceConfig& config, bool after)
{
    const TrackGroupRef reference = getActiveGroupEdge(after);
    TrackGroupRef group = insertGroup(getInsertIndex(groups, reference, after));
    group->setDeviceConfig(config);
    // With a filter active the new group joins the filter's list only below, so the number
    // counts the filter's groups before the insertion.
    group->setName(config.getCategoryName() + " " + std::to_string(getGroupCount()));
    // Stored so that the next NewTrackGroup action repeats this device and side.
    newGroupConfig = config;
    newGroupFlag = after;

    for (const auto& g : getGroups())
        g->deselectAll();
    group->select();
    KS_LOG_I("Track group: " << group->getName());

    // The position is looked up again because the two lists differ: after C it is 3 in A, B, C but
    // 2 in a filter holding A, C. The group must already be in the main list by now, or
    // pruneFilters() would remove it from the filter.
    if (activeFilter) {
        auto& filterGroups = activeFilter->groups;
        const size_t at = getInsertIndex(filterGroups, reference, after);
        filterGroups.insert(filterGroups.begin() + static_cast<std::ptrdiff_t>(at), group);
        pruneFilters();
    }

    showChanged = true;
    postAction(action::ShowChanged);
    updateAreaHeight();
    layoutGroups();
    refreshHandleFocus();
    layoutGroups();
    onTrackListChanged.call();
    onShowOptions.call(trackOptionsPanel);
    postAction(action::ScrollToSelectedGroup);
}

// Valid indices run from 0 up to and including the size, which appends. A larger one is logged and
// gives null. Layout and callbacks are left to the caller.
TrackGroupRef TrackList::insertGroup(const size_t index)
{
    if (index > groups.size()) {
        KS_LOG_E("Wrong index - return nullptr");
        return nullptr;
    }
    auto group = std::make_shared<TrackGroup>(area, clip);
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(index), group);
    return group;
}

TrackGroupRef TrackList::addGroup()
{
    groups.push_back(std::make_shared<TrackGroup>(area, clip));
    return groups.back();
}

TrackGroupRef TrackList::addGroupFromProject(const DeviceConfig& config, const std::string& name)
{
    TrackGroupRef group = makeGroupFromProject(config, name);
    appendGroups({group});
    return group;
}

// Leaves the show untouched, so several groups can be prepared first and then handed to
// appendGroups() together.
TrackGroupRef TrackList::makeGroupFromProject(const DeviceConfig& config, const std::string& name) const
{
    auto group = std::make_shared<TrackGroup>(area, clip);
    group->setDeviceConfig(config);
    group->setName(name);
    return group;
}

// Many groups cost one layout pass and one notification. An empty list returns early and notifies
// nobody.
void TrackList::appendGroups(const std::vector<TrackGroupRef>& added)
{
    if (added.empty())
        return;
    groups.insert(groups.end(), added.begin(), added.end());
    updateAreaHeight();
    layoutGroups();
    onGroupAppended.call();
}

// The track joins the last group unless a new one is asked for or there is none yet. Either way
// groups is not empty afterwards, which groups.back() below relies on.
TrackRef TrackList::createNewGroup(bool newGroup)
{
    auto track = std::make_shared<Track>(area, clip, getContentHeight());
    if (newGroup || groups.empty()) {
        auto group = std::make_shared<TrackGroup>(area, clip, track);
        group->setName("Track " + std::to_string(getGroupCount()));
        groups.push_back(group);
    } else {
        groups.back()->addTrack(track);
    }
    groups.back()->updateTrackHeights(false);
    updateAreaHeight();
    layoutGroups();
    refreshHandleFocus();
    return track;
}

void TrackList::duplicateSelectedGroups(bool deselectSources)
{
    // The result is built in a second list, since inserting into the one being walked would
    // invalidate the iteration. Each copy follows its source: A, B with A active becomes A, copy
    // of A, B.
    modifyGroups([deselectSources](std::vector<TrackGroupRef>& list) {
        std::vector<TrackGroupRef> result;
        result.reserve(list.size() * 2);
        for (const auto& g : list) {
            result.push_back(g);
            if (!g->isActive())
                continue;
            // Done before clone(), so the copy is taken from a deselected source and has to be
            // made active explicitly. A repeated duplicate then works on the copies and not on the
            // sources.
            if (deselectSources)
                g->deselectAll();
            auto copy = g->clone();
            copy->setActive(true);
            result.push_back(copy);
        }
        list = std::move(result);
    });
}

void TrackList::deleteActiveGroups()
{
    dirty = true;
    // Active groups outside the current filter are kept, so a deletion reaches only groups in the
    // filtered list. Without a filter every active group goes.
    std::erase_if(groups, [this](const TrackGroupRef& g) {
        return g->isActive() && (!activeFilter || holds(activeFilter->groups, g));
    });
    // Has to follow the erase, because it finds stale filter entries by comparing with the main
    // list. The callbacks come last and see both lists updated.
    pruneFilters();
    groupsChangedCallbacks.call();
}

// The checks that can refuse the merge come before any change to the list or its groups, so an
// early return leaves everything as it was. The merged flag carries the outcome out of the lambda.
void TrackList::groupSelected()
{
    bool merged = false;
    modifyGroups([this, &merged](std::vector<TrackGroupRef>& list) {
        std::vector<TrackGroupRef> sources;
        for (const auto& g : list)
            if (g->isActive())
                sources.push_back(g);
        if (sources.empty()) {
            pushStatusMessage("No tracks selected", false);
            return;
        }

        // At least one source was found in the list by this point, so list.front() exists.
        DeviceConfig config = hasSelectedGroup() ? getSelectedDeviceConfig() : list.front()->getDeviceConfig();
        // Such groups merge only when the sources hold two tracks in total: two groups of one
        // track pass, while a group of two plus a group of one gives 3 and is refused.
        if (config.isRq1()) {
            size_t trackCount = 0;
            for (const auto& g : sources)
                trackCount += g->getTrackCount();
            if (trackCount != 2) {
                KS_LOG_I("Can't merge RQ1 tracks");
                return;
            }
            config = DeviceConfig(twoStripScriptType);
        }

        // A group holding tracks always has segments; the guard keeps a broken model from
        // throwing out of the frame.
        const HardwareParams hardware = config.segments.empty() ? HardwareParams() : config.getHardware();
        // Cleared only after the hardware parameters have been read, and refilled below in the
        // order the tracks are added. Segment i therefore describes track i, which splitGroup()
        // depends on when it takes a custom group apart.
        config.segments.clear();
        auto mergedGroup = std::make_shared<TrackGroup>(area, clip);
        mergedGroup->setName("Merged");
        for (const auto& g : sources) {
            for (const auto& t : g->getTracks()) {
                mergedGroup->addTrack(t);
                config.segments.push_back(t->segment);
            }
        }
        // Preset types have their collected segments fitted to the preset's total resolution. A
        // custom type keeps the segments as they were collected.
        if (config.getType() != customModelType)
            config.setSegments(DeviceConfig::withTotalResolution(
                config.segments, DeviceConfig::getPreset(config.getType()).getTotalResolution()));
        config.setHardware(hardware);
        // For the two-strip script type a fresh config is used, so the collected segments and the
        // hardware copied above are not carried over.
        mergedGroup->setDeviceConfig(config.getType() == twoStripScriptType ? DeviceConfig(twoStripScriptType)
                                                                             : config);

        // The merged group takes the place of the first active one and the other active ones drop
        // out: A, B, C, D with B and D active becomes A, merged, C.
        std::vector<TrackGroupRef> result;
        bool placed = false;
        for (const auto& g : list) {
            if (!g->isActive()) {
                result.push_back(g);
            } else if (!placed) {
                result.push_back(mergedGroup);
                placed = true;
            }
        }
        list = std::move(result);
        // The tracks now belong to the merged group alone; the emptied sources are then dropped
        // from the main list and from every filter, even when merged through a filter.
        for (const auto& g : sources)
            g->clearTracks();
        merged = true;
    });
    // Runs after modifyGroups() has returned, because it checks the filters against the main list.
    if (merged)
        pruneFilters();
}

// Replaces each active group, in its place, by whatever f returns: one group swaps it, several
// expand it, an empty result removes it. Inactive groups pass through in order.
void TrackList::mapSelected(std::function<std::vector<TrackGroupRef>(TrackGroupRef)> f)
{
    modifyGroups([&f](std::vector<TrackGroupRef>& list) {
        std::vector<TrackGroupRef> result;
        result.reserve(list.size());
        for (const auto& g : list) {
            if (!g->isActive()) {
                result.push_back(g);
                continue;
            }
            const auto replacement = f(g);
            result.insert(result.end(), replacement.begin(), replacement.end());
        }
        list = std::move(result);
    });
}

void TrackList::ungroupSelected()
{
    // Split groups are replaced by new objects, so filters and the focus ring may still refer to
    // the old ones until the next two calls.
    mapSelected([this](TrackGroupRef g) { return splitGroup(std::move(g)); });
    pruneFilters();
    refreshHandleFocus();
    layoutGroups();
    dirty = true;
    showChanged = true;
}

// A group with fewer than two tracks is returned as it is, so ungrouping leaves it alone.
// Otherwise each track gets a group of its own, in track order, with the original name and active
// state.
std::vector<TrackGroupRef> TrackList::splitGroup(TrackGroupRef group)
{
    if (group->getTrackCount() < 2)
        return {group};
    const DeviceConfig config = group->getDeviceConfig();
    const auto& tracks = group->getTracks();
    std::vector<TrackGroupRef> result;
    for (size_t i = 0; i < tracks.size(); ++i) {
        DeviceConfig part;
        // A custom part keeps the rest of the config but only the segment at its own index. With
        // fewer segments than tracks, the surplus parts have none.
        if (config.getType() == customModelType) {
            part = config;
            part.segments.clear();
            if (i < config.segments.size())
                part.segments.push_back(config.segments[i]);
        } else {
            // Other types start again from a preset. Types made for two strips are replaced by
            // their one-strip counterpart, so a group of type 20 yields parts of type 32.
            part = DeviceConfig::getPreset(config.getType());
            if (config.isRq1())
                part = DeviceConfig::getPreset(oneStripScriptType);
            if (config.getType() == twoStripClubType)
                part = DeviceConfig::getPreset(oneStripClubType);
        }
        auto piece = std::make_shared<TrackGroup>(area, clip);
        piece->setName(group->getName());
        piece->setActive(group->isActive());
        piece->addTrack(tracks[i]);
        piece->setDeviceConfig(part);
        result.push_back(piece);
    }
    // Emptied only after the loop, which still reads the tracks through the reference taken from
    // this group. From here on the pieces hold them.
    group->clearTracks();
    return result;
}

// The device is also remembered for the next NewTrackGroup action, which will then insert after
// the active groups.
void TrackList::changeSelectedDevice(const DeviceConfig& config)
{
    mapSelected([this, &config](TrackGroupRef g) { return applyDeviceConfig(config, std::move(g)); });
    showChanged = true;
    newGroupConfig = config;
    newGroupFlag = true;
    layoutGroups();
}

// Changes the group in place and returns it alone, the form mapSelected() expects. The handle is
// given the config separately.
std::vector<TrackGroupRef> TrackList::applyDeviceConfig(const DeviceConfig& config, TrackGroupRef group)
{
    group->setDeviceConfig(config);
    group->getTrackHandle()->setDeviceConfig(config);
    return {group};
}

// A new ring is built each time instead of editing the old one, so handles of removed groups drop
// out and the order matches getGroups().
void TrackList::refreshHandleFocus()
{
    handleFocusRing = std::make_shared<FocusGroup>();
    for (const auto& g : getGroups()) {
        const auto& handle = g->getTrackHandle();
        handle->setFocusRing(handleFocusRing);
        handleFocusRing->add(handle);
    }
}

// Cleans every filter, not just the active one, and must run after the main list has its final
// content. Layout and the callback follow even when nothing was removed, since the main list
// itself may have changed.
void TrackList::pruneFilters()
{
    for (const auto& f : filters)
        std::erase_if(f->groups, [this](const TrackGroupRef& g) { return !holds(groups, g); });
    refreshFilterIds();
    updateAreaHeight();
    layoutGroups();
    onTrackListChanged.call();
}

} // namespace ks
