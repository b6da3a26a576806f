#pragma once
// Option panel of solid elements: the colour, with a swatch of it beside the header.
#include "elements/RqSolidElement.h"
#include "panels/ElementOptions.h"
#include "ui/ColorEdit.h"

namespace ks {

class RqSolidOptions : public ElementOptions<RqSolidElement> {
public:
    RqSolidOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview);
    ~RqSolidOptions() override;

    void update() override;
    void draw() override;

    std::string mHeader;
    Color mColor;
    Color mColorPrevious;
    std::shared_ptr<ColorEdit> mColorEdit;
    bool mWauMode = false;
};

} // namespace ks
