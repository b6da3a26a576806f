#pragma once
// The drawing of the crossfade panel's transition. Bound by reference to the panel's type,
// shape, amount, smoothness and flip, it reads them on every draw and has the effect renderer
// draw a white picture with the transition's code negated (the side of the next neighbour), as
// the library's crossfade tiles do. Main thread only; the bound values outlive the widget.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Texture.h"

#include <string>

namespace ks {

class TransitionPreview : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        vec2 size{200.0f, 75.0f};
        ColorA background{0.159f, 0.159f, 0.159f, 1.0f};
        std::string tooltip;
    };

    TransitionPreview(Rectf& parent, Rectf& clip, const vec2& offset, int& type, int& shape, float& amount, float& smooth,
                      bool& flip, const Format& format);
    ~TransitionPreview() override;

    void draw() override;
    void mouseMove(fw::MouseEvent& event) override;

    // The renderer's mode for the bound values: -1 to -18.
    float mode() const;

    gl::TextureRef mTexture;
    ColorA mBackground;
    std::string mTooltip;
    int& mType;
    int& mShape;
    float& mAmount;
    float& mSmooth;
    bool& mFlip;
};

} // namespace ks
