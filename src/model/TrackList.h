#pragma once
// The show being edited: the track groups in timeline order, the named filters (one of which may
// be active), their layout in the timeline's track area and the change flags through which the
// timeline and the undo history learn that the show changed. Main thread only; project threads
// use it while the project guard keeps the main thread out.
//
// Unless said otherwise, operations work on the current groups: the active filter's groups when
// a filter is active, else the main list.
#include "core/CbQueue.h"
#include "images/ImageBuffer.h"
#include "props/DeviceConfig.h"
#include "props/DeviceSegment.h"
#include "model/OrderedFilterList.h"
#include "model/TrackFilter.h"
#include "model/TrackGroup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ks {

class ImgThumbnail;

class TrackList : public std::enable_shared_from_this<TrackList> {
public:
    TrackList();
    explicit TrackList(ImageBuffer::Options images);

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
    // Drops what the show generators made of every group.
    void releaseExportCaches();

    // --- layout ----------------------------------------------------------------------------
    // The current groups stacked with a 1-pixel gap; 0 for an empty show.
    float getContentHeight();
    // Stacks the current groups; a show shorter than the window sits at its bottom.
    void layoutGroups();
    int getGroupIndexAt(const vec2& point);
    // The timeline's visible rectangle; empty before setup.
    Rectf getVisibleRect() const { return clip ? *clip : Rectf(); }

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
    // Ids follow the main list; every layout is marked to follow its list at its next access.
    void refreshFilterIds();
    // With a fixed track order, keeps the main list and every filter in one order; unless
    // forced, an active filter first imposes its own order on the main list.
    void reorderFilters(bool force);
    void refreshLayout();
    // One saved record per filter, in list order.
    std::vector<FilterData> getFilterData();

    // --- custom preview layouts ----------------------------------------------------------------
    // The active filter's layout, or the main one when no filter is active or `main` holds.
    TrackViewOptions& getTrackViewOptions(bool main = false);
    // The main layout as a project saves it (empty when automatic and default).
    std::vector<TrackViewItem::UiParams> getTrackViewUiParams();
    void restoreTrackViewItems(const std::vector<TrackViewItem::UiParams>& params);
    // Project-opening thread: the main layout follows at its next access.
    void loadTrackViewItems(const fw::JsonTree& tree);

    void setDirty() { dirty = true; }
    // Whether the track area must be drawn again; clears the flags of the list and its groups.
    bool checkAndClearDirty();

    // --- per frame (TrackListFrame.cpp) -------------------------------------------------------
    // Takes the key and menu actions addressed to the show, animates and lays out the groups.
    void update();
    // The track area: stripes, elements, the dimmed outside of the play range, the selection
    // and the overlays of the element editors.
    void draw();

    // --- selection (TrackListSelection.cpp) -----------------------------------------------------
    // The selected track is the first current track holding the main element; its group is
    // selected and active, every other group and track unselected.
    void refreshSelection();
    // The first selected element becomes the only main element, and its options panel is asked for.
    void updateMainElement();
    // A group is active exactly when it holds a selected element.
    void updateActiveGroups();
    // A group with tracks is selected exactly when one of its tracks is.
    void updateGroupSelection();
    // Selects a track by its index among the current tracks; its group gets only the selected flag.
    void selectTrack(int index);
    void selectGroup(const TrackGroupRef& group, bool exclusive);
    void selectGroupAt(size_t index);
    void deselectAll();
    void unselectGroups();
    bool hasSelectedGroup();
    void selectAllElements();
    void deselectAllElements();
    // True for a show without elements.
    bool areAllElementsSelected();
    bool hasSelectedElements();

    // --- queries; the filtered ones run their chains of editors' filters --------------------------
    std::vector<AbstractElementRef> getSelectedElements();
    std::vector<AbstractElementRef> getAllElements(bool main = false);
    AbstractElementRef getMainElement();
    // Earliest start of the selection, 0 without one.
    int getSelectionStart();
    int getMainElementDuration();
    int getSelectedTrackIndex();
    int getSelectedGroupIndex();
    TrackRef getSelectedTrack();
    TrackGroupRef getSelectedGroup();
    std::vector<TrackGroupRef> getActiveGroups();
    // The model of the first selected group, else the preset of type 136.
    DeviceConfig getSelectedDeviceConfig();
    std::vector<TrackRef> getVisibleTracks();
    std::vector<AbstractElement*> getVisibleElementPointers();

    // --- edits ---------------------------------------------------------------------------------
    // Unless silent, the elements-changed listeners run.
    void deleteSelectedElements(bool silent);
    // Drops the pictures that neither the show nor the editors' filters still use.
    void purgeUnusedImages();
    // Cuts the selected elements under the playback time, or every one when none selected is under it.
    void splitAtCurrentTime();
    // Every selected element of the current tracks becomes a copy of `templateElement` over the
    // same times; a replaced image element keeps its settings and takes only the new picture.
    // Then the groups' data caches go and the preview is asked to refresh (action 60).
    void replaceSelectedWith(const AbstractElementRef& templateElement);
    // How the image tile handed on onReplaceSelectedImage makes its element with the show's
    // store. The tiles stand above the show, so their kind sets it; unset, such a request is
    // ignored.
    using TileElementMaker = std::function<AbstractElementRef(ImgThumbnail*, ImageBuffer*)>;
    static TileElementMaker& tileElementMaker();

    // --- preview support and the undo history's change check -----------------------------------
    bool updateCurrentElements();
    bool updateMainElements();
    // Whether the undo history should store a step; consumes the change flags. Asks only the
    // tracks whose elements were edited (see Track).
    bool checkForChanges();
    // The last check saw a change of the show itself, not only of the selection.
    bool wasShowChanged() const { return lastCheckShowChanged; }
    // Changes marked since the last check: of the show content, of the selection only.
    bool isShowChangePending() const { return showChanged; }
    bool isSelectionChangePending() const { return selectionChanged; }

    // --- listeners and filter chains (TrackListCallbacks.cpp) ----------------------------------
    void addGroupsChangedCallback(std::function<void()> callback);
    void addElementsChangedCallback(std::function<void()> callback);
    void addEditedElementsCallback(std::function<void()> callback);
    void notifyElementsChanged();
    void addElementSetFilter(std::function<std::set<int>(std::set<int>)> filter);
    void addMainElementFilter(std::function<AbstractElementRef(AbstractElementRef)> filter);
    void addTrackFilter(std::function<TrackRef(TrackRef)> filter);
    void addStartTimeFilter(std::function<int(int)> filter);
    void addDurationFilter(std::function<int(int)> filter);
    // Asks the undo history for a step: structural marks the show changed, else the selection.
    // The next check also asks every element, whatever way the editor changed it.
    void markChanged(bool structural);
    // Moves the main flag to the element (also selecting it) and asks for its options panel.
    void setMainElement(const AbstractElementRef& element);
    void clearMainFlags();
    // After a click took an element out of the selection: the nearest selected element of the
    // track, else of the nearest track with a selection, becomes main.
    void setMainNearest(int trackIndex, int elementIndex);
    // On equal distance the lower index wins.
    TrackRef getNearestTrackWithSelection(int trackIndex);
    void moveSelectionTo(int startMs);
    void setSelectedDuration(int durationMs);

    // --- group operations (TrackListGroups.cpp) -----------------------------------------------
    // A selected group of the model next to the active groups, remembered for the add-group action.
    void addNewGroup(const DeviceConfig& config, bool after);
    // Null, with an error logged, for an index past the end of the main list.
    TrackGroupRef insertGroup(const size_t index);
    TrackGroupRef addGroup();
    TrackGroupRef addGroupFromProject(const DeviceConfig& config, const std::string& name);
    // A group for a project reader that is not in the list yet: the reader fills it outside the
    // show and appends it with appendGroups, so that the frames do not hold it back.
    TrackGroupRef makeGroupFromProject(const DeviceConfig& config, const std::string& name) const;
    void appendGroups(const std::vector<TrackGroupRef>& added);
    // A new track in a new group, or appended to the last group of the main list.
    TrackRef createNewGroup(bool newGroup);
    // Every active group is followed by an active copy of itself.
    void duplicateSelectedGroups(bool deselectSources);
    void deleteActiveGroups();
    // Merges the active groups into one group "Merged" in the place of the first.
    void groupSelected();
    // Replaces every active group by what `f` returns for it.
    void mapSelected(std::function<std::vector<TrackGroupRef>(TrackGroupRef)> f);
    // One group per track of every active group.
    void ungroupSelected();
    std::vector<TrackGroupRef> splitGroup(TrackGroupRef group);
    void changeSelectedDevice(const DeviceConfig& config);
    std::vector<TrackGroupRef> applyDeviceConfig(const DeviceConfig& config, TrackGroupRef group);
    // The last (or first) active current group, else the last (or first) group.
    TrackGroupRef getActiveGroupEdge(bool last);
    static size_t getInsertIndex(const std::vector<TrackGroupRef>& list, const TrackGroupRef& reference, bool after);
    // Drops from every filter the groups the main list no longer holds.
    void pruneFilters();
    // The handles of the current groups share one Tab ring, in list order; handles of other
    // groups keep theirs.
    void refreshHandleFocus();
    const std::shared_ptr<FocusGroup>& getHandleFocusRing() const { return handleFocusRing; }

    // --- hit tests and range selection (TrackListHitTest.cpp); rectangles include their edges ----
    bool hasElementAt(vec2 p);
    AbstractElementRef getElementAt(vec2 p);
    bool isOverTrack(vec2 p);
    TrackRef getTrackAt(vec2 p);
    // Ignores x.
    int getTrackIndexAtY(vec2 p);
    TrackGroupRef getGroupAt(vec2 p);
    // The first current group whose handle holds p, unless its name is being edited; -1 / null.
    int getGroupIndexAtHandle(vec2 p);
    TrackGroupRef getGroupAtHandle(vec2 p);
    // The handle of that group; null also for a point outside the visible rectangle.
    TrackHandle* getHandleAt(vec2 p);
    int positionToTime(vec2 p) const;
    vec2 toLocal(vec2 p) const;
    // Adds every element overlapping the open time interval on the tracks between the two
    // indices (clamped to the show) to the selection.
    void selectElementsInRange(int trackA, int trackB, int timeA, int timeB);
    // Adds every element whose rectangle meets the rubber band to the selection.
    void selectElementsInRect(vec2 cornerA, vec2 cornerB);
    // Activates the groups between anchor and index and selects the one at index.
    void selectGroupRange(int anchor, int index);
    bool hasActiveGroup();
    bool isSingleGroupSelected();
    bool isInCurrentView(const TrackGroupRef& group);
    // Every element of the main list rebuilds its texture (after an undo step).
    void resetAllTextures();
    // Developer diagnostics: elements held more than once, and the main element's texture
    // saved into the "debugZpoi" folder.
    void checkElementsUseCount();
    void debugSaveMainElementTexture();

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

    // Chains through which editors in the middle of an edit shape the answers of
    // purgeUnusedImages, getMainElement, getSelectedTrack, getSelectionStart and
    // getMainElementDuration.
    OrderedFilterList<std::set<int>> elementSetFilters;
    OrderedFilterList<AbstractElementRef> mainElementFilters;
    OrderedFilterList<TrackRef> trackFilters;
    OrderedFilterList<int> startTimeFilters;
    OrderedFilterList<int> durationFilters;

private:
    // Change tracking shared with the selection and undo checks; written only here.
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

    Rectf* area = nullptr;
    Rectf* clip = nullptr;
    std::vector<TrackGroupRef> groups;
    std::vector<std::shared_ptr<TrackFilter>> filters;
    std::shared_ptr<TrackFilter> activeFilter;
    TrackViewOptions viewOptions{&groups};
    std::shared_ptr<FocusGroup> handleFocusRing;
    bool reactionsRegistered = false;

    // Lets the window scroll over the whole show.
    void updateAreaHeight();
    // The show changed in a way the tracks may not have seen: the next check asks every element.
    void markAllTracksEdited();
    void onGroupsChanged();
    // Action 8: elements on the timeline, groups in the custom preview.
    void selectAllByPriority();
    // Runs one of the actions update() takes; true when the tracks' heights are to follow.
    bool runAction(int id);
};

} // namespace ks
