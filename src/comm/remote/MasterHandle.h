#pragma once
// The service list's row of a remote controller itself.
#include "comm/DeviceHandle.h"

#include <memory>

namespace ks {

class RemoteDevice;

class MasterHandle : public DeviceHandle {
public:
    // `number` (1-based position among the remotes) becomes the remote's display number.
    MasterHandle(std::shared_ptr<RemoteDevice> remote, int number);

    std::string getName() override;
    std::string getFirmwareText() override;
    bool isFirmwareOutOfDate() override;
    bool takeChangedFlag() override;
    bool takeUpdateFlag() override;
    bool isInRange() override;
    bool isMasterHandle() override { return true; }
    bool isMarked() override;
    void mark() override;
    // A Zuvevu Ziv names its banks by their linked music files.
    std::vector<std::string> getBankNames() override;
    float getBatteryLevel() override;
    float getBatteryVoltage() override;
    std::string getStatusText() override;
    void ping() override;
    std::shared_ptr<RemoteDevice> getMasterRemote() override { return remote; }
    void pauseQueue() override;
    void resumeQueue() override;

    // Pause and resume, shared with the handles of the remote's props.
    static void pauseQueueOf(RemoteDevice& remote);
    static void resumeQueueOf(RemoteDevice& remote);

private:
    std::shared_ptr<RemoteDevice> remote;
};

} // namespace ks
