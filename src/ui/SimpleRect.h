#pragma once
// A passive filled rectangle, or a tinted picture, of fixed size, with an optional tooltip; it
// takes no clicks. A picture that cannot be decoded draws nothing. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Assets.h"
#include "fw/Color.h"
#include "fw/Texture.h"

#include <string>

namespace ks {

class SimpleRect : public UiComponent {
public:
    struct Format {
        int align = 0;
        int verticalAlign = 0;
        vec2 size{0.0f, 0.0f};
        // Fill colour, or the tint of the picture.
        ColorA color{1.0f, 1.0f, 1.0f, 1.0f};
        std::string tooltip;
    };

    SimpleRect(Rectf& parentRect, Rectf& clipRect, vec2 offset, const Format& format);
    SimpleRect(Rectf& parentRect, Rectf& clipRect, vec2 offset, fw::DataSourceRef image, const Format& format);
    ~SimpleRect() override;

    void draw() override;
    // Hands the tooltip to the cursor while the mouse is over the rectangle.
    void mouseMove(fw::MouseEvent& event) override;

    gl::TextureRef texture;
    ColorA color;
    std::string tooltip;

private:
    bool isPicture = false;
};

} // namespace ks
