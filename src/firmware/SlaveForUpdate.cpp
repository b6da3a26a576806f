/*
 * Builds and refreshes the update row of one radio prop, either from the live prop or from the
 * kept record of an unfinished write. Each constructor sets the uid under the lock, then runs the
 * matching refresh. A refresh gathers what the prop, its remote and the firmware library tell,
 * copies it into the fields under the lock, lets go of the lock to ask for the running update's
 * progress, then takes it again to store that and renew the status text. A write noted as left off
 * holds the row in boot mode across refreshes from the live prop until one finds the entry done.
 */
#include "firmware/SlaveForUpdate.h"

#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "core/UpdateSwitches.h"
#include "firmware/RemoteForUpdate.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ks {

void SlaveVersionInfo::load(const SlaveDevice& slave)
{
    const std::string product = slave.mainVariables->getProductId();
    const std::string hardware = slave.mainVariables->getHardwareText();
    hasStm = isStageLight(product, hardware);
    version = slave.mainVariables->firmwareVersion;
    const auto [stable, latest] = slave.getLatestFirmwareVersion();
    versionPair = {stable, latest};
    // For any other prop the STM fields keep their former values, so they mean something only
    // while hasStm is set.
    if (hasStm) {
        stmVersion = slave.mainVariables->getStmFirmwareVersion();
        const auto [stmStable, stmLatest] = slave.getLibraryStmVersion();
        stmVersionPair = {stmStable, stmLatest};
    }
}

int SlaveVersionInfo::getStmStatus() const
{
    // Element by element through the library's numbers: the first that differs decides.
    auto compare = [this](const std::vector<int>& library, int lower) -> std::optional<int> {
        for (size_t i = 0; i < library.size(); ++i) {
            // Running out of installed numbers counts as lower: 1.2 against a stable 1.2.0 matches
            // twice, then gives 2 at the third number.
            if (i >= stmVersion.size() || stmVersion[i] < library[i])
                return lower;
            // A higher number settles it and the rest is not looked at: 1.3.0 is not below 1.2.5.
            if (stmVersion[i] > library[i])
                return std::nullopt;
        }
        return std::nullopt;
    };
    if (auto status = compare(stmVersionPair.stable, 2))
        return *status;
    // Reached only when the version is not below stable, so 1.2.0 with stable 1.2.0 and latest
    // 1.3.0 gives 1.
    if (auto status = compare(stmVersionPair.latest, 1))
        return *status;
    return 0;
}

std::string SlaveVersionInfo::versionText(const std::vector<int>& numbers, const char* unknown)
{
    if (numbers.empty() || std::any_of(numbers.begin(), numbers.end(), [](int n) { return n < 0; }))
        return unknown;
    std::string text;
    for (size_t i = 0; i < numbers.size(); ++i)
        text += (i ? "." : "") + std::to_string(numbers[i]);
    return text;
}

SlaveForUpdate::SlaveForUpdate(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote,
                               RemoteSupplier remoteSupplier, uint64_t position)
    : callbackGetRemote(std::move(remoteSupplier))
{
    {
        std::lock_guard lock(mutex);
        markCreated(position);
        // The uid is set only in the constructors; the refreshes rely on it and never change it.
        uid = slave->getUid();
    }
    update(slave, remote);
}

SlaveForUpdate::SlaveForUpdate(const UnfinishedRadioProp& prop, const std::shared_ptr<RemoteDevice>& remote,
                               RemoteSupplier remoteSupplier, uint64_t position)
    : callbackGetRemote(std::move(remoteSupplier))
{
    {
        std::lock_guard lock(mutex);
        markCreated(position);
        // Must be set before updateUnfinished, which names a prop without a kept name by its uid.
        uid = utils::HexUint(prop.uid);
        logInternal("Firmware update left unfinished, the device waits in its boot loader", true, true);
    }
    updateUnfinished(prop, remote);
}

SlaveForUpdate::RemoteView SlaveForUpdate::viewOf(const std::shared_ptr<RemoteDevice>& remote)
{
    RemoteView view;
    // The empty view is not copied into the row: both refreshes skip the remote's fields when
    // there is no remote, so the row keeps the port it last had.
    if (!remote)
        return view;
    const RemoteType kind = remote->getRemoteKind();
    const auto [stable, latest] = remote->getLatestFirmwareVersion();
    const auto [chipStable, chipLatest] = remote->getLatestProChipFirmware();
    view.port = remote->getName();
    view.status = RemoteForUpdate::remoteStatus(kind == RemoteType::Pro, remote->rqFirmware->firmwareDate,
                                                {stable, latest}, remote->rqFirmware->secondChipDate,
                                                {chipStable, chipLatest});
    view.classic = kind == RemoteType::Classic;
    return view;
}

int SlaveForUpdate::runningProgress(int current) const
{
    // Outside an update there is no progress, and the supplier is not called at all.
    if (current != updstate::updating)
        return -1;
    int running = -1;
    // Asked without the lock: the supplier walks the list's other entries.
    if (auto updating = callbackGetRemote ? callbackGetRemote() : nullptr) {
        running = updating->updater->getFwProgress();
        // The uploader's progress wins whenever it has one: firmware progress 40 with OTA progress
        // 10 gives 10.
        if (const int ota = updating->uploader->getOtaProgress(); ota != -1)
            running = ota;
    }
    return running;
}

void SlaveForUpdate::updateUnfinished(const UnfinishedRadioProp& prop, const std::shared_ptr<RemoteDevice>& remote)
{
    const RemoteView view = viewOf(remote);
    const auto config = remote ? remote->slaveList->firmwareConfig : nullptr;
    // Without a remote there is no library to ask, so the image counts as missing and the version
    // pair stays at zero.
    const bool missing = !config || !config->hasAppFile(prop.kind);
    const VersionPair<int> pair = config ? config->radioPropFirmware(prop.kind) : VersionPair<int>{0, 0};
    int current = 0;
    {
        std::lock_guard lock(mutex);
        imageMissing = missing;
        if (remote) {
            port = view.port;
            remoteNeedsUpdate = view.status > 0;
            oldRemote = view.classic;
        }
        found = true;
        // Only halfWritten is set, not writeLeftOff: if the prop shows up in a group again,
        // update() clears the mark unless noteWriteLeftOff was called too.
        halfWritten = true;
        inBootLoader = true;
        name = prop.name.empty() ? "RQ device " + uid.toString() : prop.name;
        fwSelection = prop.kind;
        // The record holds no versions, so earlier ones are dropped, hasStm with them.
        versions = SlaveVersionInfo{};
        versions.versionPair = pair;
        installedVersionText = "boot mode";
        latestVersionText = missing ? "no file" : offeredText(pair.latest);
        progress = -1;
        // Copied under the lock because runningProgress needs the state after the lock is
        // released.
        current = state;
    }
    const int running = runningProgress(current);
    std::lock_guard lock(mutex);
    progress = running;
    updateStatusText();
}

void SlaveForUpdate::update(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote)
{
    const RemoteView view = viewOf(remote);
    const std::string& remotePort = view.port;
    const int remoteStatus = view.status;
    const bool classic = view.classic;
    const std::string slaveName = slave->getName();
    const int selection =
        getSlaveFwSelection(slave->mainVariables->getProductId(), slave->mainVariables->getHardwareText());
    SlaveVersionInfo read;
    int current = 0;
    {
        std::lock_guard lock(mutex);
        // Loaded into a copy, so the prop and the library are read without holding the lock and
        // the row never shows half-loaded versions.
        read = versions;
    }
    read.load(*slave);
    // The images an update would write: the radio chip's, and a stage light's second chip's when
    // that one is behind. The library is asked only when an update would be offered.
    const int radioStatus = statusOf(read.version, read.versionPair);
    // Strictly worse than the radio chip: radio 1 and STM 2 also require the STM file below, while
    // radio 2 and STM 1 ask for the radio image only.
    const bool stmBehind = read.hasStm && read.getStmStatus() > radioStatus;
    bool missing = false;
    if (ignoreVersionStatus || radioStatus > 0 || stmBehind) {
        const auto& config = slave->firmwareConfig;
        missing = !config || !config->hasAppFile(selection) ||
                  (stmBehind && !config->hasFirmwareFile(config->rq1LightStmFile));
    }
    {
        std::lock_guard lock(mutex);
        imageMissing = missing;
        if (remote) {
            port = remotePort;
            remoteNeedsUpdate = remoteStatus > 0;
            oldRemote = classic;
        }
        found = true;
        // A prop that has told no name yet (back from its boot loader) keeps the one it had.
        if (slaveName != "N/A" || name.empty())
            name = slaveName;
        fwSelection = selection;
        versions = read;
        const int status = statusOf(versions.version, versions.versionPair);
        // The row shows the versions of the chip that is further behind; on a tie, those of the
        // radio chip.
        if (versions.hasStm && versions.getStmStatus() > status) {
            installedVersionText = SlaveVersionInfo::versionText(versions.stmVersion, "unknown");
            latestVersionText = SlaveVersionInfo::versionText(versions.stmVersionPair.latest, "-");
        } else {
            installedVersionText = reportedText(versions.version);
            latestVersionText = offeredText(versions.versionPair.latest);
        }
        progress = -1;
        // Has to come before the two copies below, or a prop just updated would still show boot
        // mode after this refresh.
        if (state == updstate::done)
            writeLeftOff = false;
        // The remote's group keeps telling the application the prop ran before its write.
        halfWritten = writeLeftOff;
        inBootLoader = writeLeftOff;
        // Replaces the installed version chosen above; the offered one stays as it is.
        if (writeLeftOff)
            installedVersionText = "boot mode";
        current = state;
    }
    const int running = runningProgress(current);
    std::lock_guard lock(mutex);
    progress = running;
    updateStatusText();
}

void SlaveForUpdate::noteWriteLeftOff()
{
    std::lock_guard lock(mutex);
    // A repeated call changes and logs nothing. The flag is what lasts: update() sets the fields
    // below from it again at each refresh.
    if (std::exchange(writeLeftOff, true))
        return;
    halfWritten = true;
    inBootLoader = true;
    installedVersionText = "boot mode";
    logInternal("The firmware write began and did not end: the device waits in its boot loader", true, true);
    updateStatusText();
}

utils::HexUint SlaveForUpdate::getUid() const
{
    std::lock_guard lock(mutex);
    return uid;
}

bool SlaveForUpdate::isSlave() const
{
    return true;
}

bool SlaveForUpdate::needsRemoteUpdate() const
{
    std::lock_guard lock(mutex);
    return remoteNeedsUpdate;
}

bool SlaveForUpdate::hasOldRemote() const
{
    std::lock_guard lock(mutex);
    return oldRemote;
}

// Takes no lock, unlike the getters above, so the caller must hold it.
int SlaveForUpdate::getFwStatus() const
{
    // Ranks as below stable whatever versions were read, so the prop is still offered an update
    // when its remote reports the latest one.
    if (halfWritten)
        return 2;
    const int status = statusOf(versions.version, versions.versionPair);
    // A radio chip at 0 with an STM chip at 2 gives 2, so one outdated chip is enough to offer the
    // update.
    if (versions.hasStm)
        return std::max(status, versions.getStmStatus());
    return status;
}

} // namespace ks
