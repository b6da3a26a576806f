#include "app/UnfinishedWork.h"

#include "comm/DeviceList.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/UpdateFwManager.h"
#include "firmware/ZpoiForUpdate.h"
#include "upload/UploadManager.h"
#include "utils/HexUint.h"

#include <algorithm>
#include <set>

namespace ks {
namespace {

// A pixel prop by the name it told (the performer's), not by its model and port.
std::string givenName(const DeviceForUpdate& entry)
{
    if (const auto* zpoi = dynamic_cast<const ZpoiForUpdate*>(&entry))
        return zpoi->getGivenName();
    return entry.getName();
}

} // namespace

std::vector<std::string> describeUnfinishedWork(const UpdateFwManager& firmware, const UploadManager& uploads,
                                                DeviceList& devices)
{
    std::vector<std::string> lines;
    std::vector<std::string> leftInBoot;
    std::set<uint32_t> listedUids;
    for (const auto& entry : firmware.updateList.getDevices()) {
        if (const auto uid = entry->getUid(); !uid.invalid)
            listedUids.insert(uid.value);
        if (entry->getState() == updstate::updating)
            lines.push_back("Firmware update of " + entry->getName());
        else if (entry->waitsInBootLoader())
            leftInBoot.push_back("Left in its boot loader: " + givenName(*entry));
    }
    // Radio props left half written behind a remote that is not connected have no row.
    for (const auto& prop : firmware.updateList.unfinished->list())
        if (!listedUids.count(prop.uid))
            leftInBoot.push_back("Left in its boot loader: " +
                                 (prop.name.empty() ? "RQ device " + utils::HexUint(prop.uid).toString() : prop.name));
    const int status = firmware.getStatus();
    const bool running = status == UpdateFwManager::Updating || status == UpdateFwManager::BootloaderUploaded ||
                         status == UpdateFwManager::RestartDevice || status == UpdateFwManager::OtaUpdate;
    // A wizard's update has no row.
    if (lines.empty() && running)
        lines.emplace_back("A firmware update");
    // Each device a show is on its way to, by the name it told; a write no upload holds (one
    // left running) too.
    std::vector<UploadTally::Part> writing = uploads.getPendingDevices();
    const auto listed = [&](const void* device) {
        return std::any_of(writing.begin(), writing.end(), [&](const auto& part) { return part.device == device; });
    };
    for (const auto& zpoi : devices.getZpoiDevices())
        if (zpoi->isUploading && !listed(zpoi.get()))
            writing.push_back({zpoi.get(), zpoi->getModelName()});
    bool unnamed = false;
    for (const auto& remote : devices.getRemoteDevices()) {
        if (!remote->uploader->uploading)
            continue;
        const auto container = remote->uploader->getContainer();
        if (!container || !container->slave || !container->slave->uploading)
            unnamed = true;
        else if (container->bank >= 0 && !listed(container->slave.get()))
            writing.push_back({container->slave.get(), container->slave->getName()});
        // A second chip's firmware (no bank) is told by the firmware lines.
    }
    for (const auto& part : writing)
        lines.push_back("A show upload to " + part.name);
    if (writing.empty() && (unnamed || !uploads.getRelations().empty()))
        lines.emplace_back("An upload of a show");
    lines.insert(lines.end(), leftInBoot.begin(), leftInBoot.end());
    return lines;
}

std::string quitQuestionText(const std::vector<std::string>& unfinished)
{
    std::string text = "Quit now? Not finished yet:\n";
    for (const auto& line : unfinished)
        text += line + "\n";
    return text + "A device left half written must\nbe written again.";
}

} // namespace ks
