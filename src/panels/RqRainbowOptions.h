#pragma once
// Option panel of rainbow elements: the base colour, the period of one pass through the hues and
// the number of repeats with its lock, over a strip of the hues drawn by the element's own
// shader. Repeats and period edit each other as in the flash panel. Main thread only.
#include "elements/RqRainbowElement.h"
#include "panels/ElementOptions.h"
#include "props/DeviceSegment.h"
#include "ui/ColorEdit.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/TextArrayNumeric.h"

namespace ks {

class RqRainbowOptions : public ElementOptions<RqRainbowElement> {
public:
    RqRainbowOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                     std::shared_ptr<Preview> preview);
    ~RqRainbowOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    std::string mHeader;
    float mDuration = 0.0f;
    float mDurationPrevious = 0.0f;
    DeviceSegment mSegment;
    double mRepeats = 0.0;
    double mRepeatsPrevious = 0.0;
    int mPeriod = 50;
    int mPeriodPrevious = 50;
    Color mColor;
    Color mColorPrevious;
    bool mWauMode = false;
    std::shared_ptr<ImgToggle> mLockToggle;
    std::shared_ptr<TextArrayNumeric<double>> mRepeatsField;
    std::shared_ptr<Fader<int>> mPeriodFader;
    std::shared_ptr<ColorEdit> mColorEdit;
    vec2 mHeaderPos;
    vec2 mSwatchCentre;
    Rectf mBar;
};

} // namespace ks
