#pragma once
// The list of devices the firmware update screens show and a batch update walks: one entry for
// every pixel prop on USB, every remote that is not a classic one, and every radio prop in such a
// remote's group. Refreshed from the device list every frame; entries are never dropped, so a
// device that comes back under the same key finds its entry, state and log again. Beside the
// entries: the display mode and its filter, the marked entry and its ping, the status line, the
// lookups that tell the update manager which device to update, and the hand-over of a batch's
// radio-prop entry to the remotes' updaters with the uid check they call.
//
// Threads: everything runs on the main thread except the uid check, which a remote's serial
// thread calls during a radio-prop update. The entries vector is guarded by `devicesMutex` and
// every walk goes over a copy taken under it; each entry guards its own fields.
#include "comm/PropTrace.h"
#include "comm/remote/SlaveUidOperation.h"
#include "firmware/DeviceForUpdate.h"
#include "firmware/UnfinishedRadioProps.h"
#include "fw/Color.h"
#include "utils/CallGate.h"
#include "utils/HexUint.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class DeviceList;
class RemoteDevice;
class RemoteForUpdate;
class SlaveDevice;
class SlaveForUpdate;
class ZpoiDevice;
class ZpoiForUpdate;

class UpdateList {
public:
    // How the update under way was started: step by step in the wizard, or by the batch loop.
    enum class StartingPoint { Manual = 0, Batch = 1 };

    // Display modes.
    static constexpr int modeAll = 0;
    static constexpr int modeUsb = 1;
    static constexpr int modeRadio = 2;
    static constexpr int modeManual = 3;

    // `managerSelection` and `managerStatus` are the update manager's; the batch loop and the uid
    // check write them.
    UpdateList(std::shared_ptr<DeviceList> deviceList, std::atomic<int>* managerSelection,
               std::atomic<int>* managerStatus);
    UpdateList(const UpdateList&) = delete;
    UpdateList& operator=(const UpdateList&) = delete;

    // The entries in line with the connected devices, their connection states, the cancel dots
    // and the status line; every frame.
    void refresh();
    void addZpoiDevice(const std::shared_ptr<ZpoiDevice>& device);
    // The pixel prop being updated is back as `device`: its row follows it.
    void zpoiBack(const std::shared_ptr<ZpoiDevice>& device);
    // The row following `device`; null when none does.
    std::shared_ptr<ZpoiForUpdate> rowOf(const std::shared_ptr<ZpoiDevice>& device) const;
    // Whether `back` is the prop of `row`, by judgeReturn (comm/PropTrace.h), with the serial
    // numbers the list saw shared since the row's update began.
    PropReturn judgeReturn(const ZpoiForUpdate& row, const std::shared_ptr<ZpoiDevice>& back) const;
    // A remote's new entry is numbered as the lowest number no connected remote's entry holds: a
    // remote plugged back (under another port name) gets its number again.
    void addRemoteDevice(const std::shared_ptr<RemoteDevice>& remote);
    void addSlaveDevice(const std::shared_ptr<SlaveDevice>& slave, const std::shared_ptr<RemoteDevice>& remote);
    // Rows of the props left half written that their remote's group does not show, behind the
    // connected remote that ran their update.
    void addUnfinishedSlaves();

    // Every entry, in order of creation.
    std::vector<DeviceForUpdateRef> getDevices() const;
    std::vector<std::shared_ptr<ZpoiForUpdate>> getZpois() const;
    // Remote and radio-prop entries not of a classic remote (classic remotes' entries are only
    // shown, and found by findRemote).
    std::vector<std::shared_ptr<RemoteForUpdate>> getRemotes() const;
    std::vector<std::shared_ptr<SlaveForUpdate>> getSlaves() const;
    std::shared_ptr<ZpoiForUpdate> findZpoi(const std::string& port) const;
    std::shared_ptr<RemoteForUpdate> findRemote(const std::string& port) const;
    std::shared_ptr<SlaveForUpdate> findSlave(const utils::HexUint& uid) const;

    // The entries of the current mode that are shown: connected, or in error, or done.
    std::vector<DeviceForUpdateRef> getDisplayedDevices() const;
    std::vector<uint64_t> getDevicesForDisplay() const;
    // Another mode unselects every entry not updating.
    void setMode(int mode);

    // Marks the one entry of the device; nothing is marked when it has none.
    void selectZpoiForUpdate(const std::string& port);
    void selectRemoteForUpdate(const std::string& port);
    void selectSlaveForUpdate(const utils::HexUint& uid);
    void resetAll();
    DeviceForUpdateRef getMarkedDevice() const;
    // Makes the marked entry's device show itself (a pixel prop blinks, a radio prop is pinged);
    // nothing while an entry updates.
    void onLineMouseDown();

    bool isAnyUpdating() const;
    bool hasOutOfDate() const;
    bool hasErrorDevice() const;
    // In the radio-prop view: some shown prop's remote needs an update first.
    bool isRemoteUpdateRequired() const;
    // Done entries start again as idle (each time the batch window opens).
    void clearDone();
    void updateStatusText();
    // "<n> devices" for two or more, else the remembered name.
    static std::string getSubjectText(int count, const std::string& name);

    // Update targets: the batch's selected entries during a batch, the device list's choice else.
    std::shared_ptr<RemoteDevice> getRemoteForSlaveUpdate() const;
    std::shared_ptr<RemoteDevice> getRemoteForOwnUpdate() const;
    std::shared_ptr<RemoteDevice> getRemoteProForUpdate() const;
    std::shared_ptr<ZpoiDevice> getZpoiForUpdate() const;
    // A selected stage light and its remote, only during a batch.
    std::pair<std::shared_ptr<RemoteDevice>, std::shared_ptr<SlaveDevice>> getOtaTarget() const;
    std::shared_ptr<RemoteDevice> getOtaRemote() const;
    std::shared_ptr<SlaveForUpdate> getSelectedSlaveEntry() const;
    // The remote whose updater runs the radio-prop update prepared last: the end of that update
    // asks it which prop its write began for, also once the remote has gone from the device list.
    // Any thread.
    void setRadioRunRemote(const std::shared_ptr<RemoteDevice>& remote);
    std::shared_ptr<RemoteDevice> getRadioRunRemote() const;
    // Hands every remote's updater the batch's radio-prop entry and the uid check (nothing
    // outside a batch); resetUpdaters takes them back.
    void registerForUpdater();
    void resetUpdaters();

    // The batch run (UpdateBatch.cpp). Without `force` the point is refused while an entry updates.
    void setStartingPoint(StartingPoint point, bool force);
    // Done entries idle again, `batchCount` from the selection, then the batch starts.
    void setStartBatchSelected();
    // "Update all": every displayed entry that is not up to date (all with ignoreVersionStatus)
    // whose image the library holds.
    void startBatch();
    // A row's update button; an entry in error is asked for again (state 3).
    void updateDevice(const DeviceForUpdateRef& entry);
    // "Update selected": the first marked entry.
    void startSelected();
    // "Stop update": unselects what waits and aborts a radio prop that has transferred nothing, a
    // pixel prop still to come back in its boot loader, and an entry whose procedure the manager
    // has not started yet; no entry is handed over after it, and the batch ends once none updates.
    void stopBatch();
    // Every refresh during a batch: hands the next entry to the manager, or ends the batch.
    void loop();
    // The result of an update into the entries that were updating; any thread.
    void setEnd(FormatedText finishText, bool error);
    // The wizard's Cancel: the updating entries are aborted.
    void abort();
    // A radio prop was handed over less than 3 s ago and still updates.
    bool isSlaveStartRecent() const;
    // "Updating <i> of <n> devices".
    std::string getUpdatingCountText() const;
    // The count text while a radio prop's transfer runs in a batch; else empty.
    std::string getBatchProgressText() const;
    static std::string startingPointName(StartingPoint point);

    int mode = modeUsb;
    // The uid check handed to the updaters; bound to this list.
    SlaveUidCheck checkTargetDevicesCllbck;
    std::string statusText;
    fw::Color statusColor{1.0f, 1.0f, 1.0f};
    bool canceling = false;
    // Atomic: the end of an update reads it on the thread that ends it.
    std::atomic<StartingPoint> startingPoint{StartingPoint::Manual};
    std::string cancelText;
    // The last update was started with the update button of a radio prop in error.
    std::atomic<bool> errorButtonMode{false};
    int batchCount = 0;
    double slaveStartTime = 0.0;
    // Application time the loop last handed an entry over.
    double handOverTime = 0.0;
    std::shared_ptr<DeviceList> deviceList;
    std::atomic<int>* managerSelection = nullptr;
    std::atomic<int>* managerStatus = nullptr;
    // Radio props whose firmware write was left unfinished; the manager keeps it up to date.
    std::shared_ptr<UnfinishedRadioProps> unfinished = std::make_shared<UnfinishedRadioProps>();

private:
    // The answer to a radio prop with `uid` waiting in its boot loader. Serial thread.
    SlaveUidOperation checkTargetDevices(const utils::HexUint& uid, int& kind);
    void append(const DeviceForUpdateRef& entry);
    // The connected remote whose name is the entry's port.
    std::shared_ptr<RemoteDevice> remoteOf(const DeviceForUpdate& entry) const;
    // Running dots of the cancel and batch texts: 0 to 3, one step every half second.
    static std::string runningDots();
    // Gives the manager the entry's kind and status 4, and the entry state 1.
    void handOver(const DeviceForUpdateRef& entry, const std::string& text);
    // Nothing more to hand over: the attempts start from zero again and the wizard closes.
    void endBatch();
    void unselectAll();
    // A run that ends stopped or failed after it began to write the radio prop of `entry` leaves
    // that prop in its boot loader: its row says so. Before the entry is unselected.
    void noteWriteLeftOff(const DeviceForUpdateRef& entry) const;
    // The lowest remote number that no entry of a remote connected now holds.
    int freeRemoteNumber() const;

    // The USB serial numbers two pixel props listed at once carried, with the last application
    // time they did: no serial number of them tells a prop. Main thread.
    void noteSharedSerials(const std::vector<std::shared_ptr<ZpoiDevice>>& listed);
    std::vector<std::pair<std::string, double>> sharedSerials;

    mutable std::mutex radioRunMutex;
    std::weak_ptr<RemoteDevice> radioRunRemote;

    mutable std::mutex devicesMutex;
    std::vector<DeviceForUpdateRef> devices;
    // The uid check goes through it: the updaters keep copies of it. Last, so that it closes first.
    utils::CallGate checkGate;
};

} // namespace ks
