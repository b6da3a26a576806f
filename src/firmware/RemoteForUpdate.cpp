/*
 * Fills an update list entry from a connected remote. The constructor sets the number and the port
 * and then runs update, which later refreshes run again: it gathers versions, progress and boot
 * mode from the remote, then stores them and rebuilds the row texts under one lock. A Pro remote
 * has two chips to compare with the library, and the one further behind decides its status.
 */
#include "firmware/RemoteForUpdate.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "core/UpdateSwitches.h"

#include <filesystem>

namespace ks {

RemoteForUpdate::RemoteForUpdate(const std::shared_ptr<RemoteDevice>& remote, uint64_t position, int remoteNumber)
{
    {
        // The lock ends with this block because update takes the same mutex. The number must be
        // set before that call, which builds the name from it.
        std::lock_guard lock(mutex);
        markCreated(position);
        port = remote->getName();
        number = remoteNumber;
    }
    update(remote);
}

int RemoteForUpdate::getNumber() const
{
    std::lock_guard lock(mutex);
    return number;
}

int RemoteForUpdate::remoteStatus(bool isPro, int version, const VersionPair<int>& pair, int chip,
                                  const VersionPair<int>& chipPair)
{
    // A Pro remote with its main chip at 1 and its second chip at 2 gets 2. With a stable version
    // of 20 and a latest of 30, version 15 gives 2, version 25 gives 1 and version 30 gives 0.
    const int main = statusOf(version, pair);
    return isPro ? std::max(main, statusOf(chip, chipPair)) : main;
}

void RemoteForUpdate::update(const std::shared_ptr<RemoteDevice>& remote)
{
    // Gathered before the lock is taken, so threads that want this entry don't wait for the
    // library lookup below.
    const RemoteType kind = remote->getRemoteKind();
    const auto [stable, latest] = remote->getLatestFirmwareVersion();
    const auto [chipStable, chipLatest] = remote->getLatestProChipFirmware();
    const int version = remote->rqFirmware->firmwareDate;
    const int chip = remote->rqFirmware->secondChipDate;
    const int updaterProgress = remote->updater->getFwProgress();
    const bool bootMode = remote->updater->isInBootMode();
    const int proProgress = remote->proUploader->progress;
    // The images an update would write; the library is asked only when one would be offered.
    bool missing = false;
    const bool proKind = kind == RemoteType::Pro;
    if (kind != RemoteType::Classic &&
        (ignoreVersionStatus || remoteStatus(proKind, version, {stable, latest}, chip, {chipStable, chipLatest}) > 0)) {
        const auto& config = remote->firmwareConfig;
        // A Zuvevu Ziv's update from the library writes its main chip's image.
        const std::string prefix = !config                  ? std::string()
                                   : proKind                ? config->remoteProNordicFile
                                   : kind == RemoteType::New ? config->newRemoteFile
                                                             : config->remoteFile;
        // Without a firmware configuration there is nothing to write, so the image counts as
        // missing.
        missing = !config || !config->hasFirmwareFile(prefix);
    }

    std::lock_guard lock(mutex);
    imageMissing = missing;
    // updateConnection reads this to tell that the device is still there.
    found = true;
    inBootLoader = bootMode;
    // A classic remote takes no number: the numbers are those of the remotes the batch updates.
    name = kind == RemoteType::Classic
               ? "Classic RQ remote (" + std::filesystem::path(remote->getName()).filename().string() + ")"
               : remote->getDisplayName(number);
    fwSelection = kind == RemoteType::Pro ? fwkind::remotePro : fwkind::remote;
    // This flag and `pro` are set here but not cleared, so the entry keeps its kind through later
    // refreshes.
    if (kind == RemoteType::Classic)
        oldRemote = true;
    if (kind == RemoteType::Pro)
        pro = true;
    fwVersion = version;
    fwVersionPair = {stable, latest};
    // Other kinds leave the chip fields alone; remoteStatus does not use them when `pro` is false.
    if (kind == RemoteType::Pro) {
        chipVersion = chip;
        chipVersionPair = {chipStable, chipLatest};
    }
    const int mainStatus = statusOf(fwVersion, fwVersionPair);
    const int chipStatus = kind == RemoteType::Pro ? statusOf(chipVersion, chipVersionPair) : 0;
    // The row shows the versions of the chip that is further behind. With the main chip at 1 and
    // the second at 2 it shows the second chip's; at equal status it shows the main chip's.
    if (chipStatus > mainStatus) {
        installedVersionText = reportedText(chipVersion);
        latestVersionText = offeredText(chipVersionPair.latest);
    } else {
        installedVersionText = reportedText(fwVersion);
        latestVersionText = offeredText(fwVersionPair.latest);
    }
    // A finished update shows what the remote now runs.
    if (state == updstate::done && fwVersionPair.latest > 0)
        installedVersionText = latestVersionText;
    // A classic remote is listed, for what it is: the batch updates neither it nor the radio props
    // behind it.
    if (oldRemote) {
        // Comes after the version texts are set, so that the dash replaces the offered version.
        latestVersionText = "-";
        idleNote = unsupportedText;
        idleTip = unsupportedTip;
    }
    // Progress is -1 outside an update; updateConnection relies on this when it judges an error.
    progress = -1;
    if (state == updstate::updating)
        progress = kind == RemoteType::Pro ? proProgress : updaterProgress;
    // Comes last, as it reads the image flag, the idle note and the progress set above.
    updateStatusText();
}

bool RemoteForUpdate::isPro() const
{
    std::lock_guard lock(mutex);
    return pro;
}

bool RemoteForUpdate::hasOldRemote() const
{
    std::lock_guard lock(mutex);
    return oldRemote;
}

int RemoteForUpdate::getFwStatus() const
{
    // Reads the field directly: hasOldRemote would lock the mutex that the caller already holds. A
    // classic remote gives 0 whatever its version, so it is not reported as out of date.
    return oldRemote ? 0 : remoteStatus(pro, fwVersion, fwVersionPair, chipVersion, chipVersionPair);
}

} // namespace ks
