#pragma once
// The update-list entry of a pixel prop connected over its own port; its status compares the
// prop's firmware with the library's pair of its generation. Threads as DeviceForUpdate.
#include "firmware/DeviceForUpdate.h"

namespace ks {

class ZpoiDevice;

class ZpoiForUpdate : public DeviceForUpdate {
public:
    ZpoiForUpdate(const std::shared_ptr<ZpoiDevice>& device, uint64_t index);

    // Refreshes from the prop; main thread.
    void update(const std::shared_ptr<ZpoiDevice>& device);

protected:
    int getFwStatus() const override;

private:
    float fwVersion = 0.0f;
    VersionPair<float> fwVersionPair{0.0f, 0.0f};
};

} // namespace ks
