#pragma once
// The panel of the selected track group while it uses the custom prop model (kind 1001). It
// edits the one process-wide custom model in place (LED count, subtracks, column time, frame-rate
// limit, LED density, first LED distance, preview kind) and applies it to the selected groups,
// so the last edit is where the next group switched to the custom model starts. A group on a
// table model hands over to the track panel (1000), no group to the placeholder (0). Main thread
// only.
#include "ui/Accordion.h"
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

class TrackCustomOptions : public Content {
public:
    TrackCustomOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview);
    ~TrackCustomOptions() override;

    void update() override;
    void resize() override;
    void loadFromCustomPreset();
    void setComponents();
    void refreshName();
    void applyCustomDevice();
    std::shared_ptr<Accordion> appendAccordion(const std::string& title);

    // Handlers of the controls.
    void subtrackEdited();
    void addSubtrack();
    void removeSubtrack();
    void fpsLimitToggled(const fw::MouseEvent& event, bool on);
    void reset();

    std::shared_ptr<TrackList> mTrackList;
    std::shared_ptr<Preview> mPreview;
    std::shared_ptr<TrackGroup> mGroup;
    std::shared_ptr<TrackGroup> mLastGroup;
    std::string mName;
    std::string mLastName;
    DeviceConfig mDeviceConfig;
    DeviceConfig mLastDeviceConfig;
    std::shared_ptr<TextArray> mNameField;
    std::shared_ptr<Fader<int>> mFpsFader;
    int mFaderValue = 100;
    int mPreviewSettingsOpen = 0;
    std::vector<int> mSubtrackResolutions;
    int mTotalResolution = 0;
    int mVisualization = 1;
    float mLedDensity = 0.0f;
    float mPivotDistance = 0.0f;
    double mScaleOne = 0.0;
    bool mFpsLimitOn = false;
    int mMaxColPerSec = -1;
    std::shared_ptr<Combobox<DeviceConfig>> mModelDropdown;
    std::shared_ptr<Combobox<int>> mVisualizationDropdown;
    std::shared_ptr<Accordion> mPreviewSection;
    std::vector<std::shared_ptr<TextArrayNumeric<int>>> mSubtrackFields;
};

} // namespace ks
