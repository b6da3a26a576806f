#pragma once
// The show being edited: the track groups in timeline order, the named filters (one of which may
// be active), their layout in the timeline's track area and the change flags through which the
// timeline and the undo history learn that the show changed. Main thread only; project threads
// use it while the project guard keeps the main thread out.
//
// Unless said otherwise, operations work on the current groups: the active filter's groups when
// a filter is active, else the main list.
#include "app/CbQueue.h"
#include "images/ImageBuffer.h"
#include "model/DeviceConfig.h"
#include "model/DeviceSegment.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ks {

class TrackList : public std::enable_shared_from_this<TrackList> {
public:
    TrackList();

    // Keeps the timeline's content and visible rectangles (neither owned), then init. Before
    // it no layout may run.
    void setup(Rectf* contentArea, Rectf* visibleClip);
    // Takes the change snapshots; registers the reactions to show changes the first time.
    void init();
    // Empties the show for a new project.
    void reset();
    // Drops every group and filter and shows the whole (empty) show.
    void clear();

    std::vector<TrackGroupRef>& getGroups(bool main = false);
    size_t getGroupCount(bool main = false);
    uint32_t countGroups(bool main = false) { return static_cast<uint32_t>(getGroupCount(main)); }
    bool isEmpty() { return getGroups().empty(); }
    bool isFilterActive() const { return activeFilter != nullptr; }
    std::vector<TrackRef> getTracks(bool main = false);
    uint32_t getTrackCount();
    size_t getElementCount();

    // --- layout ----------------------------------------------------------------------------
    // The current groups stacked with a 1-pixel gap; 0 for an empty show.
    float getContentHeight();
    // Stacks the current groups; a show shorter than the window sits at its bottom.
    void layoutGroups();
    int getGroupIndexAt(const vec2& point);

    // The one way to change the current list structurally: `change` edits it in place, then
    // the main list takes in new filter groups, filters and ids follow, groups without tracks
    // go and the groups-changed listeners run.
    void modifyGroups(const std::function<void(std::vector<TrackGroupRef>&)>& change);

    // --- filters ---------------------------------------------------------------------------
    std::shared_ptr<TrackFilter> addFilter(std::shared_ptr<TrackFilter> filter);
    std::vector<std::shared_ptr<TrackFilter>>& getFilters() { return filters; }
    void removeFilter(const std::shared_ptr<TrackFilter>& filter);
    // Null shows the whole show.
    void setActiveFilter(std::shared_ptr<TrackFilter> filter);
    std::shared_ptr<TrackFilter> getActiveFilter() const { return activeFilter; }
    void removeEmptyFilters();
    void refreshFilterIds();
    // With a fixed track order, keeps the main list and every filter in one order; unless
    // forced, an active filter first imposes its own order on the main list.
    void reorderFilters(bool force);
    void refreshLayout();

    void setDirty() { dirty = true; }
    // Whether the track area must be drawn again; clears the flags of the list and its groups.
    bool checkAndClearDirty();

    // The show's pictures; whatever makes image elements gets it by reference.
    ImageBuffer imageBuffer;
    // Written by the timeline's library drop; not read here.
    DeviceSegment dropSegment;
    // The main list and the filters keep one common order. Stored in the project.
    bool fixedTrackOrder = true;
    // The prop model of the next group added by the add-group action.
    DeviceConfig newGroupConfig;
    bool newGroupFlag = true;

    // Told after elements were deleted or changed.
    CbQueue<void()> elementsChangedCallbacks;
    // Told after the group lists changed.
    CbQueue<void()> groupsChangedCallbacks;
    // Run by the track area while it draws.
    CbQueue<void()> editedElementsCallbacks;

    // Change tracking shared with the selection and undo checks.
    bool dirty = true;
    bool showChanged = false;
    bool selectionChanged = false;
    bool lastCheckShowChanged = false;
    uint64_t lastTrackCount = 0;
    int32_t lastShowStartTime = 0;
    int32_t lastShowEndTime = 0;
    uint64_t lastMarkerCount = 0;
    uint64_t lastGroupCount = 0;
    bool lastRepeat = false;
    uint32_t lastRealtimeDisplay = 0;

private:
    Rectf* area = nullptr;
    Rectf* clip = nullptr;
    std::vector<TrackGroupRef> groups;
    std::vector<std::shared_ptr<TrackFilter>> filters;
    std::shared_ptr<TrackFilter> activeFilter;
    bool reactionsRegistered = false;

    // Lets the window scroll over the whole show.
    void updateAreaHeight();
    void onGroupsChanged();
};

} // namespace ks
