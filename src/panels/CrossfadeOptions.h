#pragma once
// Option panel of crossfades: the transition's name and width, a row of toggles (three
// transition types, the flip, two curve shapes), a drawing of the transition, "Amount:" and
// "Smooth:", and an "Options" section with the resolution limit and the top and bottom spacing.
// While no crossfade is the main element it edits the default crossfade of the type chosen last
// (by its toggles or the library's crossfade tiles, onCrossfadeTypeChosen). Main thread only.
#include "elements/CrossfadeElement.h"
#include "panels/ElementOptions.h"
#include "panels/TransitionPreview.h"
#include "ui/Accordion.h"
#include "ui/Fader.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

namespace ks {

class CrossfadeOptions : public ElementOptions<CrossfadeElement> {
public:
    CrossfadeOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                     std::shared_ptr<Preview> preview);
    ~CrossfadeOptions() override;

    void update() override;

    std::string mTitle = "Crossfade";
    int mTextureWidth = 0;
    std::string mWidthText = "Width: ";
    double mHardLimit = 5000.0;
    double mHardLimitPrevious = 5000.0;
    int mFadeType = 0;
    int mFadeShape = 0;
    float mFadeAmount = 0.0f;
    float mFadeSmooth = 0.0f;
    bool mFadeFlip = false;
    float mOffsetTop = 0.0f;
    float mOffsetBottom = 0.0f;
    int mFadeTypePrevious = 0;
    int mFadeShapePrevious = 0;
    float mFadeAmountPrevious = 0.0f;
    float mFadeSmoothPrevious = 0.0f;
    bool mFadeFlipPrevious = false;
    float mOffsetTopPrevious = 0.0f;
    float mOffsetBottomPrevious = 0.0f;
    std::shared_ptr<ImgToggle> mFlipToggle;
    std::shared_ptr<Fader<float>> mAmountFader;
    std::shared_ptr<Fader<float>> mSmoothFader;
    std::shared_ptr<const NumericAdapter<float>> mPlainAdapter;
    std::shared_ptr<const NumericAdapter<float>> mSignedAdapter;
    bool mTypeToggles[3] = {false, false, false};
    bool mShapeToggles[3] = {false, false, false};
    int mGap = 20;
    int mSmallGap = 15;
    std::shared_ptr<TransitionPreview> mTransitionPreview;
    std::shared_ptr<Accordion> mOptions;

private:
    void setTypeToggles(int type);
    void setShapeToggles(int shape);
    // Gives the amount field another adapter; the text follows only on a change.
    void useAdapter(const std::shared_ptr<const NumericAdapter<float>>& adapter);
    // The token through which onCrossfadeTypeChosen reaches the panel while it exists.
    std::shared_ptr<CrossfadeOptions*> self = std::make_shared<CrossfadeOptions*>(this);
};

} // namespace ks
