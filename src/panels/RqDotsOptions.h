#pragma once
// Option panel of dots elements: the spacing between the dots (shown one more than stored, so
// that dots without a gap read 1) and the colour, over a bar of ten dots.
#include "elements/RqDotsElement.h"
#include "panels/ElementOptions.h"
#include "ui/ColorEdit.h"
#include "ui/Fader.h"

namespace ks {

class RqDotsOptions : public ElementOptions<RqDotsElement> {
public:
    RqDotsOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                  std::shared_ptr<Preview> preview);
    ~RqDotsOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    std::string mHeader;
    Color mColor;
    Color mColorPrevious;
    float mSpacing = 1.0f;
    float mSpacingPrevious = 1.0f;
    bool mWauMode = false;
    std::shared_ptr<Fader<float>> mSpacingFader;
    std::shared_ptr<ColorEdit> mColorEdit;
    vec2 mHeaderPos;
    vec2 mSwatchCentre;
    Rectf mBar;
};

} // namespace ks
