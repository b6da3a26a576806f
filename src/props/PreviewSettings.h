#pragma once
// The user's preview choices, one record for the whole process: which monitor the preview panel
// shows, how fast each kind of prop spins in the animated preview (also a warped picture's
// default speed), two flip switches, the play switch, the warp editor's state and whether a video
// is shown. Settings fills the stored members at start-up and writes them back; everything else
// reads and writes the members directly. Main thread only.
#include <memory>

namespace ks {

class DeviceConfig;

class PreviewSettings {
public:
    // The process-wide record, made with its defaults on first use. Main thread.
    static std::shared_ptr<PreviewSettings> get();

    // The speed member of the prop model's visualization kind; poi speed for any kind without
    // its own. Cyr wheel and aerial hoop share one.
    float getRpm(const DeviceConfig& config) const;
    // Stores any value, unchecked, and returns it.
    float setRpm(const DeviceConfig& config, float rpm);
    // The kind's default speed; reads no member.
    static float getDefaultRpm(const DeviceConfig& config);
    // Puts the kind's default back (-1 stands for "not set") and returns it.
    float resetRpm(const DeviceConfig& config);

    // 0 animated, 1 static, 2 vertical, 3 custom layout; anything else shows no monitor.
    int previewMode = 0;
    float previewPoiRpm = 140.0f;
    float previewHoopRpm = 90.0f;
    float previewBuugengRpm = 40.0f;
    float previewFanRpm = 125.0f;
    float previewClubRpm = 85.0f;
    float previewWandRpm = 60.0f;
    float previewWheelRpm = 50.0f;
    float previewStaffRpm = 120.0f;
    float previewDragonRpm = 180.0f;
    bool previewFlipBuugeng = false;
    bool previewFlipClub = false;
    bool previewPlay = true;
    // Not stored: every start begins with the editor off and the ratio kept.
    bool warpEditing = false;
    bool warpKeepRatio = true;
    bool displayVideo = false;
    // Not stored: the custom-layout editor keeps each shape's width-to-height ratio.
    bool fixedAspectRatio = true;

private:
    // The speed member of the config's kind, for a const or a changeable record.
    template <typename Self>
    static auto& rpmOf(Self& self, const DeviceConfig& config);
};

} // namespace ks
