#pragma once
// The one interface through which the windows and the upload workflow address a prop or a
// controller, however it is reached. A handle keeps no device state: it forwards to the device
// object it shares, so every handle of one device sees the same flags, and a handle kept after
// its device left the device list still answers.
#include "props/DeviceSegment.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class DataCache;
class Zpoi2imageCache;
class RqFactorySettings;
class ZpoiDevice;
class Rq2Device;
class SlaveDevice;
class RemoteDevice;

// Values of DeviceHandle::getStatus besides a progress of 0..100.
namespace DeviceStatus {
constexpr int ready = 200;
constexpr int waiting = 203;
constexpr int notAvailable = 204;
constexpr int messageWaiting = 206;
} // namespace DeviceStatus

class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;

    virtual std::string getName() = 0;
    virtual std::string getFirmwareText();
    virtual bool isFirmwareOutOfDate();
    virtual std::string getTypeText();
    // Percent of the running operation, -1 when none runs.
    virtual int getProgress();
    virtual void selectAndPing();
    virtual void select();
    virtual void deselect();
    virtual bool isSelected();
    virtual bool isPortBusy();
    virtual bool takeChangedFlag();
    virtual bool takeUpdateFlag();
    // The LED strip a show is cut for.
    virtual DeviceSegment getDeviceSegment();
    virtual int getModelType();
    virtual void setWaiting();
    virtual bool isWaiting();
    virtual bool isBusy();
    // The device's port is gone.
    virtual bool isDisconnected();
    virtual void uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                                    std::shared_ptr<Zpoi2imageCache> pictures);
    virtual void uploadQsfSequence(int bank, std::shared_ptr<DataCache> data);
    virtual void clearWaiting();
    virtual bool isInRange();
    virtual std::string getBankName(int index);
    virtual std::vector<std::string> getBankNames();
    // The device told what the bank holds; one not told shows as unknown, not as empty.
    virtual bool isBankKnown(int index);
    // 0..100 progress or one of DeviceStatus.
    virtual int getStatus();
    virtual void rename(std::string name);
    virtual void formatMemory();
    // -1 until the device has reported it.
    virtual int getTotalMemory();
    virtual std::vector<int> getBankSizes();
    virtual int getActiveBank();
    // Marks the message read.
    virtual std::string takeLastMessage();
    // The same without marking it read.
    virtual std::string getLastMessage();
    virtual bool isUploadFinished();
    virtual void clearUploadFinished();
    // The device plays second-generation pixel shows.
    virtual bool isZpoi2();
    // The only way callers tell the kinds apart.
    virtual bool isZpoiHandle();
    virtual bool isRq2Handle();
    virtual bool isSlaveHandle();
    virtual bool isMasterHandle();
    virtual void setUploadSelected(bool selected);
    virtual bool getUploadSelected();
    // Set from the moment the device list made the device until cleared: the upload dialog
    // lists a device it has not listed before (and chooses nothing for it).
    virtual bool isNewDevice();
    virtual void clearNewDevice();
    virtual bool isMarked();
    virtual void mark();
    // Fraction 0..1, -1 when unknown.
    virtual float getBatteryLevel();
    virtual float getBatteryVoltage();
    // Bars 0..4.
    virtual int getSignalLevel();
    // Used share of the memory, "50 %"; "N/A" while the total is unknown or 0.
    std::string getMemoryText();
    virtual std::string getPixelCountText();
    virtual std::string getTemperatureText();
    virtual std::string getHardwareCode();
    virtual std::string getDeviceText();
    virtual std::shared_ptr<RqFactorySettings> getFactorySettings();
    virtual std::string getStatusText();
    virtual void ping();
    virtual void switchOff();
    virtual void removeFromGroup();
    virtual std::shared_ptr<ZpoiDevice> getZpoiDevice();
    virtual std::shared_ptr<Rq2Device> getRq2Device();
    virtual std::shared_ptr<SlaveDevice> getSlaveDevice();
    // The remote a radio prop is reached through.
    virtual std::shared_ptr<RemoteDevice> getRemoteDevice();
    // The remote itself.
    virtual std::shared_ptr<RemoteDevice> getMasterRemote();
    virtual void pauseQueue();
    virtual void resumeQueue();

    // Tells the upload relation holding this handle to drop it.
    bool leaveUpload = false;
    // Last handle of a group in the service list (a dividing line follows).
    bool groupEnd = false;

protected:
    DeviceHandle() = default;
};

using DeviceHandleRef = std::shared_ptr<DeviceHandle>;

} // namespace ks
