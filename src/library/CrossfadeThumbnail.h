#pragma once
// A transition tile of the effects page: it mirrors one of the three default crossfades (by
// index) and pictures its transition, "thumbCrossfadeB.png" drawn over "thumbCrossfadeA.png"
// through the effect renderer's crossfade. A click also makes the crossfade panel edit that
// default. Main thread only.
#include "library/EffectThumbnails.h"

#include "fw/Texture.h"

namespace ks {

class CrossfadeThumbnail : public EffectThumbnail {
public:
    // Named after the default's transition: "Crossfade", "Ramp" or "Arrow".
    CrossfadeThumbnail(const Rectf* visibleRect, int defaultIndex);

    // A click posts 15, asks for the crossfade panel and tells it which default to edit.
    void mouseUp(fw::MouseEvent& event) override;
    std::shared_ptr<AbstractElement> createElement(ImageBuffer* images) override;
    // A change of the length limit alone is taken without a redraw: the picture doesn't show it.
    void updateParams() override;

    // The renderer's code of the stored transition, 1 to 18.
    int transitionCode() const;

    int defaultIndex = 0;
    int fadeType = 0;
    int fadeShape = 0;
    float fadeAmount = 0.0f;
    float fadeSmooth = 0.0f;
    bool fadeFlip = false;
    double hardLimit = 5000.0;
    float adjOffsetTop = 0.0f;
    float adjOffsetBottom = 0.0f;
    gl::TextureRef textureA;
    gl::TextureRef textureB;

protected:
    void paint(const Rectf& r, bool dragged) override;

private:
    void copyParams();
};

} // namespace ks
