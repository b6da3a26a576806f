#pragma once
// The user's preview choices, one record for the whole process. Holds the rotation speeds of the
// animated preview per kind of prop, which also give a warped picture its default speed.
#include <memory>

namespace ks {

class DeviceConfig;

class PreviewSettings {
public:
    // The process-wide record, made with its defaults on first use. Main thread.
    static std::shared_ptr<PreviewSettings> get();

    // Rotations per minute for the prop model's visualization kind; poi speed for any kind
    // without its own.
    float getRpm(const DeviceConfig& config) const;

    float previewPoiRpm = 140.0f;
    float previewHoopRpm = 90.0f;
    float previewBuugengRpm = 40.0f;
    float previewFanRpm = 125.0f;
    float previewClubRpm = 85.0f;
    float previewWandRpm = 60.0f;
    // Cyr wheel and aerial hoop share it.
    float previewWheelRpm = 50.0f;
    float previewStaffRpm = 120.0f;
    float previewDragonRpm = 180.0f;
};

} // namespace ks
