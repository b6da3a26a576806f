#pragma once
// The custom preview's layout of one list of track groups: one TrackViewItem per group, in the
// list's order. The item list follows its group list by itself: whenever their lengths differ or
// the owner marked it (markDirty), the next access rebuilds it, keeping the item of every group
// that remains. The track list owns one for its main list, every filter one for its own.
//
// Main thread, except loadTrackViewItems and requestRefresh, which the project-opening thread
// calls: the loaded parameters wait in a buffer under its own mutex until the next access.
#include "model/TrackViewItem.h"

#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/JsonTree.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class TrackViewOptions {
public:
    using UiParams = TrackViewItem::UiParams;

    explicit TrackViewOptions(std::vector<TrackGroupRef>* groups) : groups(groups) {}
    TrackViewOptions(const TrackViewOptions&) = delete;
    TrackViewOptions& operator=(const TrackViewOptions&) = delete;

    void refresh();
    // Project-opening thread: the layout array of `tree` waits for the next access.
    void loadTrackViewItems(const fw::JsonTree& tree);
    void checkIfLoadNeeded();
    // Binds the list to `list`; replaces the items by items of `params` when the lengths match,
    // else logs the refusal and keeps them.
    void restoreTrackViewItems(std::vector<TrackGroupRef>* list, const std::vector<UiParams>& params);

    std::vector<TrackViewItem>& getItems();
    std::vector<UiParams> getUiParams();
    // Empty for an automatic, default layout: nothing worth saving.
    std::vector<UiParams> getUiParamsToSave();
    std::vector<TrackViewItem*> getActiveItems();
    // The item of the first selected group; a newly selected group's parameters are remembered.
    TrackViewItem* getActiveItem();
    // Null unless at most one group is active; then the item of the selected one.
    TrackViewItem* getSelectedItem();
    TrackViewItem* getFirstNonEmptyItem();
    void checkAspectRatios();
    void startDragActive(vec2 mouse, float scale);
    void dragActive(vec2 mouse, float scale);
    void selectFirstActive();
    bool isAutosetup();
    void setAutosetupAll();
    bool isDefault();
    std::pair<std::string, ColorA> getLayoutLabel();
    // Inverted (largest-float) rectangle when no item counts.
    Rectf getBounds(bool activeOnly, float scale);
    void centerItems();
    // Scales the two axes independently to fill `target`; an axis without extent stays.
    void scaleItems(vec2 target, bool activeOnly);

    // --- the item menu (TrackViewMenu.cpp); every action works on the items of active groups ---
    // Opens the menu of the right-clicked item, its marks set from that item; marks the event.
    void showRightClickMenu(fw::MouseEvent& event, TrackViewItem& item);
    void presetMenuChecks(const TrackViewItem& item);
    void setModeActive(int mode);
    void setReverseActive(bool value);
    void setFlipActive(bool value);
    void resetRotationActive();
    // The selected group's item into the process-wide memo.
    void copyParams();
    // The memo's size, rotation, mode and flags; position and autosetup stay.
    void pasteParams();
    // Lines the active items up along x (axis 0) or y (1) in their present order, spread over
    // their present extent (or packed 0.01 apart when they touch), the selected group's item
    // keeping its place; all take its coordinate across the axis.
    void arrangeItems(int axis);
    void alignHorizontal() { arrangeItems(0); }
    void alignVertical() { arrangeItems(1); }

    bool checkDynamic = false;
    bool checkStatic = false;
    bool checkVertical = false;
    bool checkImage = false;
    bool checkFlip = false;
    bool checkReverse = false;

    bool takeDirty() { return std::exchange(dirty, false); }
    bool takeSelectionChanged() { return std::exchange(selectionChanged, false); }
    bool takeRefresh() { return refreshRequested.exchange(false); }
    void requestRefresh() { refreshRequested = true; }
    void markChanged()
    {
        dirty = true;
        selectionChanged = true;
    }
    // The group list changed: the items follow at the next access.
    void markDirty() { needsRefresh = true; }
    bool isMarkedDirty() const { return needsRefresh; }

    static bool isAutosetup(const std::vector<UiParams>& params);
    static bool isDefault(const std::vector<UiParams>& params);
    // The layout array "trackViewOptions"; geometry only when some entry is placed by hand.
    static fw::JsonTree toJson(const std::vector<UiParams>& params);
    // The entries of the child "trackViewOptions", or none.
    static std::vector<UiParams> readUiParams(const fw::JsonTree& tree);

    static constexpr const char* key = "trackViewOptions";

private:
    void resync();

    TrackGroupRef selectedGroup;
    std::atomic<bool> refreshRequested{false};
    std::vector<TrackGroupRef>* groups;
    std::vector<TrackViewItem> items;
    bool needsRefresh = true;
    bool selectionChanged = false;
    std::vector<UiParams> loadBuffer;
    std::mutex loadMutex;
    bool dirty = true;
};

} // namespace ks
