#pragma once
// The handle of a pixel prop on its own USB port: every call goes to the shared ZpoiDevice.
#include "comm/DeviceHandle.h"
#include "comm/zpoi/ZpoiShowData.h"

#include <memory>

namespace ks {

class ZpoiHandle : public DeviceHandle {
public:
    explicit ZpoiHandle(std::shared_ptr<ZpoiDevice> device);

    std::string getName() override;
    // "v0.52"
    std::string getFirmwareText() override;
    bool isFirmwareOutOfDate() override;
    // The LED count; "..." until the prop reported it.
    std::string getTypeText() override;
    // Erase progress while above 0, else upload progress.
    int getProgress() override;
    void selectAndPing() override;
    void select() override;
    void deselect() override;
    bool isSelected() override;
    bool isPortBusy() override;
    bool takeChangedFlag() override;
    bool takeUpdateFlag() override;
    DeviceSegment getDeviceSegment() override;
    int getModelType() override;
    void setWaiting() override;
    bool isWaiting() override;
    bool isDisconnected() override;
    bool isBusy() override;
    // Copies the show out of the generator's caches and starts its upload; a cache without a
    // show for this prop ends as a failed upload.
    void uploadZpoiSequence(int bank, std::string name, std::shared_ptr<DataCache> data,
                            std::shared_ptr<Zpoi2imageCache> pictures) override;
    std::string getBankName(int index) override;
    std::vector<std::string> getBankNames() override;
    bool isBankKnown(int index) override;
    // 204 formatting > 203 waiting > progress > 206 message > 200 ready.
    int getStatus() override;
    void rename(std::string name) override;
    void formatMemory() override;
    int getTotalMemory() override;
    std::vector<int> getBankSizes() override;
    // 4 while a bank is being erased, else the bank of the last upload.
    int getActiveBank() override;
    std::string takeLastMessage() override;
    std::string getLastMessage() override;
    bool isUploadFinished() override;
    void clearUploadFinished() override;
    bool isZpoi2() override;
    bool isZpoiHandle() override { return true; }
    void setUploadSelected(bool selected) override;
    bool getUploadSelected() override;
    bool isNewDevice() override;
    void clearNewDevice() override;
    bool isMarked() override;
    void mark() override;
    std::string getPixelCountText() override;
    std::string getDeviceText() override;
    std::string getStatusText() override;
    void ping() override;
    std::shared_ptr<ZpoiDevice> getZpoiDevice() override { return device; }

private:
    std::shared_ptr<ZpoiDevice> device;
};

} // namespace ks
