#pragma once
// One upload in progress: one part of one track group going to one memory bank of a set of
// device handles. The constructor cuts each handle's segment and starts the generators; update,
// polled once per frame on the main thread, hands finished data to each handle exactly once and
// lets go of handles and generators that are done. The upload lasts until every device's write
// has ended: its tally (comm/UploadTally.h) tells a failure as it comes and the end once.
#include "comm/UploadTally.h"
#include "props/DeviceSegment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ks {

class DeviceHandle;
class DeviceList;
class QsfGenerator;
class TrackGroup;
class ZpoiGenerator;

class UploadRelation {
public:
    UploadRelation(std::shared_ptr<DeviceList> deviceList, std::vector<std::shared_ptr<DeviceHandle>> handles,
                   std::shared_ptr<TrackGroup> trackGroup, uint32_t partIndex, uint32_t bank);

    void update();
    bool isFinished() const;
    // The segment the handle's device needs for this group and part.
    DeviceSegment getDeviceSegment(const std::shared_ptr<DeviceHandle>& handle) const;
    static DeviceSegment cutSegment(DeviceHandle& handle, const TrackGroup& group, uint32_t partIndex);
    // The group name, with " (part + 1)" for props of several parts.
    std::string getShowName() const;

    const std::vector<std::shared_ptr<DeviceHandle>>& getHandles() const { return handles; }
    size_t generatorCount() const { return generators.size(); }
    // The devices whose show has not been written yet (waiting for their data or taking it), by
    // the names they told.
    std::vector<UploadTally::Part> pendingDevices() const { return tally->pending(); }
    // The key a device's outcome comes to the tally by: its device object; the handle itself for
    // one without a device of its own.
    static const void* deviceKey(DeviceHandle& handle);

private:
    // Radio-prop hardware types this relation can serve: 0 (QSF) and 2 to 11 (pixel data).
    static bool isServedRadioType(int hwType);
    // Lets the handle go without an upload, telling the user why.
    void release(DeviceHandle& handle, const std::string& why);
    // Lets go of the handles whose write has ended: told by the device, or, for one that never
    // began (refused at the start), seen free of it.
    void collectEnded();
    void startZpoi(const DeviceSegment& segment);

    std::shared_ptr<DeviceList> deviceList;
    std::vector<std::shared_ptr<DeviceHandle>> handles;
    // Handed their data; their write has not ended yet.
    std::vector<std::shared_ptr<DeviceHandle>> writing;
    std::shared_ptr<TrackGroup> trackGroup;
    uint32_t partIndex = 0;
    uint32_t bank = 0;
    std::vector<std::shared_ptr<ZpoiGenerator>> generators;
    std::shared_ptr<QsfGenerator> qsfGenerator;
    std::unique_ptr<UploadTally> tally;
};

} // namespace ks
