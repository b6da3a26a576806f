#pragma once
// The panel of the selected track group while its model comes from the prop model table (kind
// 1000): name, model, the LED count of each subtrack, and the frame-rate limit. Every edit
// applies a copy of the table entry, reshaped, to the selected groups. A group on the custom
// model hands over to the custom panel (1001), no group to the placeholder (0). The controls are
// rebuilt whenever the group's segment layout changes. Main thread only.
#include "ui/Combobox.h"
#include "ui/Content.h"
#include "ui/Fader.h"
#include "ui/TextArray.h"
#include "ui/TextArrayNumeric.h"

#include "props/DeviceConfig.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class Preview;
class TrackGroup;
class TrackList;

class TrackOptions : public Content {
public:
    TrackOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                 std::shared_ptr<Preview> preview);
    ~TrackOptions() override;

    void update() override;
    void setComponents();
    void refreshName();
    void applyFpsLimit();

    // Handlers of the controls.
    void subtrackEdited();
    void addSubtrack();
    void removeSubtrack();
    void fpsLimitToggled(const fw::MouseEvent& event, bool on);
    void fpsFaderChanged();

    std::shared_ptr<TrackList> mTrackList;
    std::shared_ptr<Preview> mPreview;
    std::shared_ptr<TrackGroup> mGroup;
    std::shared_ptr<TrackGroup> mLastGroup;
    std::string mName;
    std::string mLastName;
    DeviceConfig mDeviceConfig;
    DeviceConfig mLastDeviceConfig;
    std::shared_ptr<TextArray> mNameField;
    std::vector<int> mSubtrackResolutions;
    bool mFpsLimitOn = false;
    int mFpsLimit = -1;
    std::shared_ptr<Fader<int>> mFpsFader;
    int mFaderValue = -1;
    std::shared_ptr<Combobox<DeviceConfig>> mModelDropdown;
    std::vector<std::shared_ptr<TextArrayNumeric<int>>> mSubtrackFields;

private:
    void readFpsLimit();
};

} // namespace ks
