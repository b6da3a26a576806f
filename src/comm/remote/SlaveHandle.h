/*
 * Adapts a prop and its remote to the common DeviceHandle interface, so callers can treat it like
 * other devices. State queries go mostly to the prop, while transfers, formatting and group
 * commands go through the remote with the prop or its address as argument. Both objects are
 * shared, so the handle keeps them alive, and they must be non-null because the methods use them
 * unchecked.
 */
#pragma once
// A radio prop reached through its remote, as the upload pages and the service list show it.
#include "comm/DeviceHandle.h"

#include <memory>

namespace ks {

// Declarations are enough here because a shared_ptr can be held, copied and returned for an
// incomplete type; the methods that look inside are defined in the source file.
class RemoteDevice;
class SlaveDevice;

class SlaveHandle : public DeviceHandle {
public:
    SlaveHandle(std::shared_ptr<RemoteDevice> remote, std::shared_ptr<SlaveDevice> prop);

    std::string getName() override;
    std::string getFirmwareText() override;
    bool isFirmwareOutOfDate() override;
    std::string getTypeText() override { return "RQ"; }
    int getProgress() override;
    void selectAndPing() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;
    bool isPortBusy() override;
    bool takeChangedFlag() override;
    DeviceSegment getDeviceSegment() override;
    int getModelType() override;
    void setWaiting() override;
    bool isWaiting() override;
    bool isDisconnected() override;
    bool isBusy() override;
    void uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                            std::shared_ptr<Zpoi2imageCache> pictures) override;
    void uploadQsfSequence(int bank, std::shared_ptr<DataCache> data) override;
    void clearWaiting() override;
    bool isInRange() override;
    std::string getBankName(int index) override;
    std::vector<std::string> getBankNames() override;
    bool isBankKnown(int index) override;
    int getStatus() override;
    void rename(std::string name) override;
    void formatMemory() override;
    int getTotalMemory() override;
    std::vector<int> getBankSizes() override;
    int getActiveBank() override;
    std::string takeLastMessage() override;
    std::string getLastMessage() override;
    // Lets code that holds only a DeviceHandle recognize a radio prop without a cast, then reach
    // the objects behind it through getSlaveDevice and getRemoteDevice.
    bool isSlaveHandle() override { return true; }
    void setUploadSelected(bool selected) override;
    bool getUploadSelected() override;
    bool isNewDevice() override;
    void clearNewDevice() override;
    bool isMarked() override;
    void mark() override;
    float getBatteryLevel() override;
    float getBatteryVoltage() override;
    int getSignalLevel() override;
    std::string getPixelCountText() override;
    std::string getTemperatureText() override;
    std::string getHardwareCode() override;
    std::string getDeviceText() override;
    std::shared_ptr<RqFactorySettings> getFactorySettings() override;
    void ping() override;
    void switchOff() override;
    void removeFromGroup() override;
    // The caller receives shared ownership, so the prop may outlive this handle.
    std::shared_ptr<SlaveDevice> getSlaveDevice() override { return prop; }
    std::shared_ptr<RemoteDevice> getRemoteDevice() override { return remote; }
    void pauseQueue() override;
    void resumeQueue() override;

private:
    // Gives -1 while the prop has no factory settings.
    int bufferSize() const;

    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<SlaveDevice> prop;
};

} // namespace ks
