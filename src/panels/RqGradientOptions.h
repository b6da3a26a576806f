#pragma once
// Option panel of gradient elements: the start and end colour as two round stops joined by the
// gradient bar; the colour editor of the edited stop is shown. Action 10 (X) switches the edited
// stop, action 83 (Shift+X, the swap button) exchanges the two colours of every selected
// gradient. Main thread only.
#include "elements/RqGradientElement.h"
#include "panels/ColorStops.h"
#include "panels/ElementOptions.h"
#include "ui/ColorEdit.h"
#include "ui/ImgButton.h"

#include <vector>

namespace ks {

class RqGradientOptions : public ElementOptions<RqGradientElement> {
public:
    RqGradientOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                      std::shared_ptr<Preview> preview);
    ~RqGradientOptions() override;

    void update() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void draw() override;

    // The other stop becomes the edited one.
    void switchStop();
    void selectStop(int stop);

    std::string mHeader;
    Color mColorStart;
    Color mColorStartPrevious;
    Color mColorEnd;
    Color mColorEndPrevious;
    bool mWauMode = false;
    std::shared_ptr<ColorEdit> mStartEdit;
    std::shared_ptr<ColorEdit> mEndEdit;
    std::shared_ptr<ColorEdit> mShownEdit;
    std::vector<std::shared_ptr<UiComponent>> mButtons;
    ColorStops mStops;
    Rectf mBar;
    vec2 mHeaderPos;

private:
    void swapColors();
};

// The swap button of the gradient and flash panels: posts action 83.
std::shared_ptr<ImgButton> makeSwapButton(Rectf& parent, Rectf& clip);

} // namespace ks
