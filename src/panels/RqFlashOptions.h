#pragma once
// Option panel of flash elements: two colours as stops over the ratio bar, the ratio, the period
// with its frequency, and the number of repeats with its lock. Repeats and period edit each
// other: n repeats set the period to the duration over n; a new period changes the repeats shown.
// Resizing the element on the timeline re-reads both without writing. Main thread only.
#include "elements/RqFlashElement.h"
#include "panels/ColorStops.h"
#include "panels/ElementOptions.h"
#include "props/DeviceSegment.h"
#include "ui/ColorEdit.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <vector>

namespace ks {

class RqFlashOptions : public ElementOptions<RqFlashElement> {
public:
    RqFlashOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~RqFlashOptions() override;

    void update() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void draw() override;

    void switchStop();
    void selectStop(int stop);

    std::string mHeader;
    float mDuration = 0.0f;
    float mDurationPrevious = 0.0f;
    DeviceSegment mSegment;
    double mRepeats = 0.0;
    double mRepeatsPrevious = 0.0;
    double mPeriod = 50.0;
    double mPeriodPrevious = 50.0;
    Color mColorFirst;
    Color mColorFirstPrevious;
    Color mColorSecond;
    Color mColorSecondPrevious;
    double mRatio = 50.0;
    double mRatioPrevious = 50.0;
    std::string mFrequency;
    bool mWauMode = false;
    std::shared_ptr<ImgToggle> mLockToggle;
    std::shared_ptr<TextArrayNumeric<double>> mRepeatsField;
    std::shared_ptr<Fader<double>> mPeriodFader;
    std::shared_ptr<SimpleText> mFrequencyText;
    std::shared_ptr<Fader<double>> mRatioFader;
    std::shared_ptr<ColorEdit> mFirstEdit;
    std::shared_ptr<ColorEdit> mSecondEdit;
    std::shared_ptr<ColorEdit> mShownEdit;
    std::vector<std::shared_ptr<UiComponent>> mButtons;
    ColorStops mStops;
    Rectf mBar;
    vec2 mHeaderPos;

private:
    void swapColors();
    // The lock toggle was clicked: every selected element of any kind follows it.
    void applyLock(bool elementChanged, const std::shared_ptr<RqFlashElement>& element);
};

} // namespace ks
