#pragma once
// What an element learns about the track and group that hold it. A default record describes
// no owner: elements that were never placed on a track, or whose owner is gone, see that.
#include "props/DeviceConfig.h"
#include "props/DeviceSegment.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ks {

struct TrackOwnerInfo {
    DeviceConfig deviceConfig;
    // The owning track's LED strip.
    DeviceSegment segment;
    // Position of the owning track in its group.
    uint64_t trackIndex = 0;
    // trackIndex times the owning track's LED count: where its strip starts in the merged image.
    int32_t ledOffset = 0;
    std::string groupName;

    bool operator==(const TrackOwnerInfo& o) const
    {
        return deviceConfig == o.deviceConfig && segment == o.segment && trackIndex == o.trackIndex &&
               ledOffset == o.ledOffset && groupName == o.groupName;
    }
    bool operator!=(const TrackOwnerInfo& o) const { return !(*this == o); }
};

using TrackOwnerInfoCallback = std::function<TrackOwnerInfo()>;

} // namespace ks
