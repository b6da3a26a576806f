#pragma once
// A percentage shown as a ring that fills with the value, drawn by its own shader, with the
// number and "%" centred in it. It watches an int owned by someone else and asks for a redraw
// only when that number changed; a negative value hides it. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/GlslProg.h"

namespace ks {

class ProgressCircle : public UiComponent {
public:
    struct Format {
        Color textColor{1.0f, 1.0f, 1.0f};
        Color fullColor{0.0f, 0.4765f, 0.7968f};
        Color emptyColor{0.2421f, 0.2421f, 0.2578f};
        int align = 0;
        int verticalAlign = 0;
        // Side of the square the ring is drawn in.
        float size = 155.0f;
        float textSize = 20.0f;
    };

    // `progress` must outlive the widget.
    ProgressCircle(Rectf& parentRect, Rectf& clipRect, const vec2& offset, const int* progress, const Format& format);
    ~ProgressCircle() override;

    void update() override;
    void draw() override;

    // "42%".
    std::string text() const;
    // Left end of the text's baseline inside the rectangle.
    vec2 textPosition() const;

    const int* progress = nullptr;
    int lastShown = -1;
    float textSize = 20.0f;
    Color textColor;
    Color fullColor;
    Color emptyColor;
    gl::GlslProgRef shader;
};

} // namespace ks
