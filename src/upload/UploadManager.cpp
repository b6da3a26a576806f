/*
 * Keeps the list of uploadable rows with its single selection, and starts and polls uploads.
 * Selecting a row clears the others through the manager's callback and then selects the row's
 * group, so list and timeline agree. uploadTrackToBank() checks the selected row and the devices,
 * then creates an UploadRelation, which update() polls and drops once it is finished.
 */
#include "upload/UploadManager.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "fw/Log.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "upload/UploadRelation.h"
#include "utils/Thread.h"

#include <algorithm>
#include <stdexcept>

namespace ks {

void UploadTrackItem::select()
{
    // Must come first: it unselects this row and its group as well, so run later it would undo the
    // two steps below.
    if (clearSelection)
        clearSelection();
    selected = true;
    group->select();
}

UploadManager::UploadManager(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<TrackList> trackList)
    : deviceList(std::move(deviceList)), trackList(std::move(trackList))
{
}

UploadManager::~UploadManager() = default;

void UploadManager::createListForUpload()
{
    while (!items.empty())
        items.pop_back();
    for (const auto& group : trackList->getGroups()) {
        // A group without alternative segments still gets one row; with three of them it gets rows
        // for parts 0, 1 and 2.
        const size_t parts = std::max<size_t>(1, group->getDeviceConfig().altSegments.size());
        for (size_t i = 0; i < parts; ++i) {
            // The callback captures this manager, so a copied row must not be selected after the
            // manager is gone.
            items.push_back({group, static_cast<uint32_t>(i), [this] { clearSelection(); }, false});
            // Only the group's first part takes over the timeline's selection. select() deselects
            // the other groups, so when several were selected the first in the list wins.
            if (i == 0 && group->isSelected())
                items.back().select();
        }
    }
    selectFirstIfNone();
}

void UploadManager::clearSelection()
{
    for (auto& item : items)
        item.selected = false;
    trackList->deselectAll();
}

bool UploadManager::hasSelection() const
{
    return std::any_of(items.begin(), items.end(), [](const UploadTrackItem& item) { return item.selected; });
}

UploadTrackItem& UploadManager::getSelectedItem()
{
    for (auto& item : items)
        if (item.selected)
            return item;
    // Reached when the list is empty or nothing is selected; callers test hasSelection()
    // beforehand.
    throw std::runtime_error("No track selected for upload.");
}

void UploadManager::selectFirstIfNone()
{
    if (!items.empty() && !hasSelection())
        items.front().select();
}

void UploadManager::moveSelection(int step)
{
    const int count = static_cast<int>(items.size());
    for (int s = 0; s < count; ++s) {
        if (!items[static_cast<size_t>(s)].selected)
            continue;
        clearSelection();
        // The added count keeps the index from going negative: with 3 rows, a step of -1 from row
        // 0 gives (-1 + 3) % 3 = 2, and a step of 1 from row 2 gives 0.
        items[static_cast<size_t>(((s + step) % count + count) % count)].select();
        // Without this, the loop would meet the row it just selected and move the selection on
        // again.
        break;
    }
    // Changes something only when no row was selected; the step is then ignored and the first row
    // is taken.
    selectFirstIfNone();
}

void UploadManager::selectNext()
{
    moveSelection(1);
}

void UploadManager::selectPrevious()
{
    moveSelection(-1);
}

void UploadManager::uploadTrackToBank(uint32_t bank)
{
    KS_LOG_I("upload: " << bank);
    // A bank key that does nothing says why.
    if (items.empty() || !hasSelection()) {
        pushStatusMessage("No track selected: nothing was uploaded.", false);
        return;
    }
    UploadTrackItem& item = getSelectedItem();
    const auto& tracks = item.group->getTracks();
    // all_of is true for an empty list, so a group without tracks counts as empty too.
    const bool empty = std::all_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->getElementCount() == 0; });
    if (empty) {
        pushStatusMessage("Uploaded track is empty.", false);
        return;
    }
    // Only selected devices that are idle take part; busy ones are left out without a message as
    // long as one idle device remains.
    auto handles = deviceList->getSelectedIdleHandles();
    if (handles.empty()) {
        pushStatusMessage(deviceList->getConnectedDeviceCount() == 0
                              ? "No device connected: nothing was uploaded."
                              : "No device selected, or the selected ones are busy: nothing was uploaded.",
                          false);
        return;
    }
    KS_LOG_I(utils::getThreadPrefix() << "Creating upload relation...");
    // The constructor already starts generating, so caches may be filled when this returns.
    // Sending waits for the first update().
    relations.push_back(std::make_shared<UploadRelation>(deviceList, std::move(handles), item.group, item.partIndex, bank));
}

std::vector<UploadTally::Part> UploadManager::getPendingDevices() const
{
    std::vector<UploadTally::Part> devices;
    for (const auto& relation : relations)
        for (auto& part : relation->pendingDevices())
            devices.push_back(std::move(part));
    return devices;
}

void UploadManager::update()
{
    for (const auto& relation : relations)
        relation->update();
    // Removed after the polling, so a relation that ends in this frame also disappears in this
    // frame.
    std::erase_if(relations, [](const auto& relation) { return relation->isFinished(); });
}

} // namespace ks
