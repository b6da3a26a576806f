#pragma once
// Option panel of pulse elements: the flash period and the colour, over a bar showing the colour
// followed by the white flash.
#include "elements/RqPulseElement.h"
#include "panels/ElementOptions.h"
#include "ui/ColorEdit.h"
#include "ui/Fader.h"

namespace ks {

class RqPulseOptions : public ElementOptions<RqPulseElement> {
public:
    RqPulseOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~RqPulseOptions() override;

    void update() override;
    void resize() override;
    void draw() override;

    std::string mHeader;
    Color mColor;
    Color mColorPrevious;
    int mPeriod = 30;
    int mPeriodPrevious = 30;
    bool mWauMode = false;
    std::shared_ptr<Fader<int>> mPeriodFader;
    std::shared_ptr<ColorEdit> mColorEdit;
    vec2 mHeaderPos;
    vec2 mSwatchCentre;
    Rectf mBar;
};

} // namespace ks
