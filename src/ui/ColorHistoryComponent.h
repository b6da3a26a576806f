#pragma once
// The colour editor's column of recent colours (ColorHistory): one swatch per entry, most
// recent at the top, as tall as a full list whatever it holds now. Clicking a swatch makes it
// the edited colour and moves it to the front. Main thread only.
#include "ui/ColorHistory.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>

namespace ks {

class ColorHistoryComponent : public UiComponent {
public:
    struct Format {
        // Side of a swatch, gap between swatches.
        vec2 swatch{15.0f, 0.0f};
        int hAlign = 0;
        int vAlign = 0;
    };

    ColorHistoryComponent(Rectf& parentRect, Rectf& clipRect, vec2 offset, Color& value, const Format& format);
    ~ColorHistoryComponent() override;

    void update() override;
    void draw() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;

    // Adds the edited colour to the history when it differs from the last one committed.
    void commitColor();
    // Absolute rectangle of swatch `index`.
    Rectf getSwatchRect(int index) const;

    bool wauMode = false;
    bool lastWauMode = false;
    std::shared_ptr<ColorHistory> history;
    float side = 15.0f;
    float gap = 0.0f;
    Color* value = nullptr;
    Color lastCommitted{0.0f, 0.0f, 0.0f};
    int hovered = -1;
};

} // namespace ks
