#pragma once
// The handle of an RQ2 device on its own USB port: every call goes to the shared Rq2Device, its
// main variables and its factory settings.
#include "comm/DeviceHandle.h"

#include <memory>

namespace ks {

class Rq2DeviceHandle : public DeviceHandle {
public:
    explicit Rq2DeviceHandle(std::shared_ptr<Rq2Device> device);

    // "Not init" until the device told its name.
    std::string getName() override;
    std::string getFirmwareText() override;
    bool isFirmwareOutOfDate() override;
    // The LED count; "..." until it is known.
    std::string getTypeText() override;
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
    std::string getBankName(int index) override;
    std::vector<std::string> getBankNames() override;
    bool isBankKnown(int index) override;
    // 203 waiting > progress > 206 message > 200 ready.
    int getStatus() override;
    void rename(std::string name) override;
    void formatMemory() override;
    int getTotalMemory() override;
    // The four bank sizes and the memory used otherwise; the bank being written grows with the
    // upload's progress.
    std::vector<int> getBankSizes() override;
    int getActiveBank() override;
    std::string takeLastMessage() override;
    std::string getLastMessage() override;
    bool isUploadFinished() override;
    void clearUploadFinished() override;
    bool isRq2Handle() override { return true; }
    void setUploadSelected(bool selected) override;
    bool getUploadSelected() override;
    bool isNewDevice() override;
    void clearNewDevice() override;
    bool isMarked() override;
    void mark() override;
    std::string getPixelCountText() override;
    std::string getDeviceText() override;
    std::shared_ptr<RqFactorySettings> getFactorySettings() override;
    void ping() override;
    std::shared_ptr<Rq2Device> getRq2Device() override { return device; }

private:
    // "buf-sz" as loaded; -1 until the start-up exchange is done.
    int bufferSize() const;

    std::shared_ptr<Rq2Device> device;
};

} // namespace ks
