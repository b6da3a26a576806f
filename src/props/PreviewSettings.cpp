#include "props/PreviewSettings.h"

#include "props/DeviceConfig.h"

namespace ks {

namespace {
std::shared_ptr<PreviewSettings> instance;
} // namespace

std::shared_ptr<PreviewSettings> PreviewSettings::get()
{
    if (!instance)
        instance = std::make_shared<PreviewSettings>();
    return instance;
}

float PreviewSettings::getRpm(const DeviceConfig& config) const
{
    switch (config.getVisualization()) {
    case 2:
        return previewHoopRpm;
    case 3:
        return previewBuugengRpm;
    case 4:
        return previewClubRpm;
    case 5:
    case 6:
        return previewWheelRpm;
    case 7:
        return previewWandRpm;
    case 8:
        return previewStaffRpm;
    case 9:
        return previewDragonRpm;
    case 10:
        return previewFanRpm;
    default:
        return previewPoiRpm;
    }
}

} // namespace ks
