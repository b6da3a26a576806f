#pragma once
// The radio props of one remote, rebuilt from each of its group lists ("glist"): props keep their
// state while listed, new addresses make new props, unlisted ones leave.
//
// Threads: the serial thread updates the list from replies; the main thread queries it. The
// list and every prop share one lock (`guard`): an update holds it throughout, so a query sees
// the list before or after a reply, never between. Queries return copies of the pointers.
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/SlaveDevice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class FirmwareConfig;
class RemoteCmdQueue;

class SlaveList {
public:
    SlaveList(std::shared_ptr<FirmwareConfig> firmwareConfig, std::shared_ptr<RemoteCmdQueue> queue);
    SlaveList(const SlaveList&) = delete;
    SlaveList& operator=(const SlaveList&) = delete;

    // The prop lines of one group list.
    void update(const std::vector<RemoteCmdLine>& lines);
    // A whole "glist" reply: applied only when it ended with its OK line; false when it was cut
    // short or failed, and the list stays as it was.
    bool updateFromReply(const RemoteCmdList& reply);

    std::vector<SlaveDeviceRef> getSlaves(bool onlyGroup) const;
    std::vector<SlaveDeviceRef> getGroupSlaves(bool onlyGroup) const;
    SlaveDeviceRef getSlaveByUid(const std::string& uid) const;
    SlaveDeviceRef getSlaveById(int id) const;
    std::vector<SlaveDeviceRef> getSelectedSlaves() const;
    std::string getSelectedMask() const;
    std::string getGroupMask() const;
    std::vector<SlaveDeviceRef> getWaitingSlaves() const;
    SlaveDeviceRef getFirstUploadSelected() const;
    void setAllOutOfGroupMarks();
    void clear();

    // Called by the firmware updater with a prop it has updated.
    std::function<void(std::string uid, bool keepVersion)> callbackRefreshSlaveFw;
    std::shared_ptr<FirmwareConfig> firmwareConfig;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<SlaveDevice::Guard> guard;

private:
    void refreshSlaveFw(const std::string& uid, bool keepVersion);
    SlaveDeviceRef findByUid(const utils::HexUint& uid) const;

    std::vector<SlaveDeviceRef> slaves;
};

using SlaveListRef = std::shared_ptr<SlaveList>;

} // namespace ks
