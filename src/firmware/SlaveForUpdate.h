#pragma once
// The update-list entry of a radio prop in the group of a new-type remote or a Zuvevu Ziv; keyed
// by the prop's uid, its port is that of the remote it was last seen behind. A stage light's
// status is the worse of its radio chip and its second (STM) chip. Threads as DeviceForUpdate; the
// list's uid check also counts mismatches here, atomically.
#include "firmware/DeviceForUpdate.h"
#include "firmware/UnfinishedRadioProps.h"
#include "utils/HexUint.h"

#include <atomic>
#include <functional>

namespace ks {

class RemoteDevice;
class SlaveDevice;

// The firmware versions of a radio prop and of its family in the library. STM versions are the
// numbers the prop reports, which may be fewer than three.
struct SlaveVersionInfo {
    bool hasStm = false;
    int version = 0;
    std::vector<int> stmVersion{0, 0, 0};
    VersionPair<int> versionPair{0, 0};
    VersionPair<std::vector<int>> stmVersionPair{{0, 0, 0}, {0, 0, 0}};

    // The STM versions are taken only for a stage light.
    void load(const SlaveDevice& slave);
    // 2 below stable, 1 below latest, else 0; a version equal as far as it goes but shorter counts
    // as lower.
    int getStmStatus() const;
    // The numbers joined by "."; `unknown` for none, or for a number below 0 (a version not read).
    static std::string versionText(const std::vector<int>& version, const char* unknown);
};

class SlaveForUpdate : public DeviceForUpdate {
public:
    using RemoteSupplier = std::function<std::shared_ptr<RemoteDevice>()>;

    // `remoteSupplier` names the remote that runs radio-prop updates.
    SlaveForUpdate(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote,
                   RemoteSupplier remoteSupplier, uint64_t index);

    // A prop whose firmware write was left unfinished (kept across runs) and that its remote's
    // group does not show: it waits in its boot loader.
    SlaveForUpdate(const UnfinishedRadioProp& prop, const std::shared_ptr<RemoteDevice>& remote,
                   RemoteSupplier remoteSupplier, uint64_t index);

    // Refreshes from the prop and the remote it is behind now; main thread.
    void update(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote);
    // Refreshes a prop left unfinished from its record and its remote; main thread.
    void updateUnfinished(const UnfinishedRadioProp& prop, const std::shared_ptr<RemoteDevice>& remote);
    utils::HexUint getUid() const override;
    // A run that had begun to write the prop ended without its image: the prop waits in its boot
    // loader, whatever its remote still tells of it, until an update of it is done. Any thread.
    void noteWriteLeftOff();

    bool isSlave() const override;
    bool needsRemoteUpdate() const override;
    bool hasOldRemote() const override;

    // Consecutive times the uid check found another prop in boot mode than this one.
    std::atomic<int> uidMismatchCount{0};

protected:
    int getFwStatus() const override;

private:
    // The remote's side of the row; main thread.
    struct RemoteView {
        std::string port;
        int status = 0;
        bool classic = false;
    };
    static RemoteView viewOf(const std::shared_ptr<RemoteDevice>& remote);
    // The running update's progress, asked without the lock.
    int runningProgress(int current) const;

    SlaveVersionInfo versions;
    // Known only from its kept record: no firmware it could run, whatever the library says.
    bool halfWritten = false;
    // Set by noteWriteLeftOff, cleared once the entry is done.
    bool writeLeftOff = false;
    utils::HexUint uid;
    bool remoteNeedsUpdate = false;
    bool oldRemote = false;
    RemoteSupplier callbackGetRemote;
};

} // namespace ks
