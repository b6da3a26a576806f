// The segment cutter: what the device reports, fitted to the group's prop model.
#include "upload/UploadRelation.h"

#include "comm/DeviceHandle.h"
#include "model/TrackGroup.h"
#include "props/DeviceConfig.h"

#include <cmath>

namespace ks {

DeviceSegment UploadRelation::getDeviceSegment(const std::shared_ptr<DeviceHandle>& handle) const
{
    return cutSegment(*handle, *trackGroup, partIndex);
}

DeviceSegment UploadRelation::cutSegment(DeviceHandle& handle, const TrackGroup& group, uint32_t partIndex)
{
    DeviceSegment segment = handle.getDeviceSegment();
    const DeviceConfig config = group.getDeviceConfig();
    const DeviceConfig preset = DeviceConfig::getPreset(config.getType());
    const int type = config.getType();

    // The merged segment replaces the whole report, so this swap comes before the limit, scale and
    // index changes below; done after them, it would wipe them out.
    if (segment.hardware.getHwType() == 5 && type == 10)
        segment = DeviceConfig::getMergedSegment(10);
    if (segment.hardware.getHwType() == 11 && type == 25)
        segment = DeviceConfig::getMergedSegment(25);

    // A column-rate limit the user set on the group reaches the device.
    const double presetLimit = preset.segments.empty() ? NAN : preset.getEffectiveLimitMicroS();
    const double configLimit = config.segments.empty() ? NAN : config.getEffectiveLimitMicroS();
    // NaN equals nothing, itself included, so the reported limit stays only when both sides give
    // the same number; a group without segments writes NaN.
    if (!(presetLimit == configLimit))
        segment.hardware.setLimitMicroS(configLimit);

    if (type == 3)
        segment.hardware.setScaleOne(config.getScaleOne());
    const int deviceType = handle.getModelType();
    if ((type == 199 && deviceType == 200) || (type == 504 && deviceType == 503))
        segment.hardware.setScaleOne(config.getScaleOne());

    if (!config.altSegments.empty()) {
        // Parts lie end to end at the first alternative segment's resolution: with 100, part index
        // 2 starts at 200, and a device resolution of 50 gives the range 200 to 249.
        const int32_t start = static_cast<int32_t>(partIndex) * config.altSegments.front().resolution;
        IndexList list;
        // A resolution of zero would end the range before its start, so the start alone is kept.
        if (segment.resolution > 0)
            list = buildIndexList({{start, start + segment.resolution - 1}});
        else
            list.indexMapParam = start;
        segment.indexMap = list.indexMap;
        segment.indexMapParam = list.indexMapParam;
        // Replaced after the range above was cut from the device's own resolution; set earlier, it
        // would change that range.
        segment.resolution = config.getTotalResolution();
        segment.hardware.setScaleOne(config.getScaleOne());
    }
    if (handle.isZpoi2())
        segment.zpoi2 = true;
    return segment;
}

} // namespace ks
