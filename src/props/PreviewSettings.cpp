/*
 * Maps a prop model's visualization kind to its preview speed. One switch picks the member for
 * reading and writing alike, so the two cannot disagree about a kind; the defaults come from a
 * separate table, and a reset is a write of that default.
 */
#include "props/PreviewSettings.h"

#include "props/DeviceConfig.h"

namespace ks {

namespace {

std::shared_ptr<PreviewSettings> instance;

// Defaults of kinds 2 (hoop) to 10 (fan); every other kind spins like poi.
constexpr float defaultRpms[9] = {90, 40, 85, 50, 50, 60, 120, 180, 125};
constexpr float defaultPoiRpm = 140.0f;

} // namespace

std::shared_ptr<PreviewSettings> PreviewSettings::get()
{
    if (!instance)
        instance = std::make_shared<PreviewSettings>();
    return instance;
}

// Self is deduced as const from getRpm and as changeable from setRpm, so the same switch returns a
// read-only or a writable reference.
template <typename Self>
auto& PreviewSettings::rpmOf(Self& self, const DeviceConfig& config)
{
    switch (config.getVisualization()) {
    case 2:
        return self.previewHoopRpm;
    case 3:
        return self.previewBuugengRpm;
    case 4:
        return self.previewClubRpm;
    case 5:
    case 6:
        return self.previewWheelRpm;
    case 7:
        return self.previewWandRpm;
    case 8:
        return self.previewStaffRpm;
    case 9:
        return self.previewDragonRpm;
    case 10:
        return self.previewFanRpm;
    default:
        return self.previewPoiRpm;
    }
}

float PreviewSettings::getRpm(const DeviceConfig& config) const
{
    return rpmOf(*this, config);
}

float PreviewSettings::setRpm(const DeviceConfig& config, float rpm)
{
    rpmOf(*this, config) = rpm;
    return rpm;
}

float PreviewSettings::getDefaultRpm(const DeviceConfig& config)
{
    // Kind 2 gives index 0 and kind 10 index 8; kind 1 gives -1 and falls to the poi default.
    const int index = config.getVisualization() - 2;
    if (index >= 0 && index <= 8)
        return defaultRpms[index];
    return defaultPoiRpm;
}

float PreviewSettings::resetRpm(const DeviceConfig& config)
{
    return setRpm(config, getDefaultRpm(config));
}

} // namespace ks
