#pragma once
// The update-list entry of a pixel prop connected over its own port; its status compares the
// prop's firmware with the library's pair of its generation, and its version is always the one the
// prop reported. Threads as DeviceForUpdate.
#include "firmware/DeviceForUpdate.h"

namespace ks {

class ZpoiDevice;

class ZpoiForUpdate : public DeviceForUpdate {
public:
    ZpoiForUpdate(const std::shared_ptr<ZpoiDevice>& device, uint64_t index);

    // Refreshes from the prop; main thread.
    void update(const std::shared_ptr<ZpoiDevice>& device);

    // The prop took its firmware and restarts: the row says so while it updates. Any thread.
    void setRestarting(bool restarting);
    bool isRestarting() const;
    // The same prop, told by its USB serial number, back under another port name (restarted, or
    // plugged in again) takes this row along.
    bool takeOver(const ZpoiDevice& device);
    // Not known to be another prop: the serial numbers agree, or one side has none.
    bool mayBe(const ZpoiDevice& device) const;
    // Another prop came on this row's port: the row keeps no port until its own prop is back.
    void detachPort();

    static constexpr const char* restartingText = "Restarting";

protected:
    int getFwStatus() const override;

private:
    // Under the held mutex.
    void updateRowStatus();

    float fwVersion = 0.0f;
    VersionPair<float> fwVersionPair{0.0f, 0.0f};
    std::string usbSerial;
    bool restarting = false;
};

} // namespace ks
