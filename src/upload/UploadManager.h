#pragma once
// The one coordinator of uploads (main thread): the upload list, one row per part of each track
// group, at most one row selected and its group the timeline's selected group; and the upload
// relations in progress, polled once per frame until each has nothing left to do (every device
// it asked has its show, or has failed).
#include "comm/UploadTally.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ks {

class DeviceList;
class TrackGroup;
class TrackList;
class UploadRelation;

struct UploadTrackItem {
    std::shared_ptr<TrackGroup> group;
    uint32_t partIndex = 0;
    // Unselects every row of the manager and every track group.
    std::function<void()> clearSelection;
    bool selected = false;

    void select();
};

class UploadManager {
public:
    UploadManager(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<TrackList> trackList);
    ~UploadManager();

    void createListForUpload();
    // Rows keep their place until the next rebuild: row widgets point at them.
    std::vector<UploadTrackItem>& getItems() { return items; }
    void clearSelection();
    bool hasSelection() const;
    // Throws std::runtime_error when no row is selected.
    UploadTrackItem& getSelectedItem();
    void selectFirstIfNone();
    void selectNext();
    void selectPrevious();
    void uploadTrackToBank(uint32_t bank);
    void update();

    const std::vector<std::shared_ptr<UploadRelation>>& getRelations() const { return relations; }
    // The devices a show is still on its way to, oldest upload first, by the names they told.
    std::vector<UploadTally::Part> getPendingDevices() const;

private:
    // Moves the selection `step` rows with wrap-around.
    void moveSelection(int step);

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<TrackList> trackList;
    std::vector<std::shared_ptr<UploadRelation>> relations;
    std::vector<UploadTrackItem> items;
};

} // namespace ks
