#pragma once
// The compact colour editor of every colour option: the colour wheel, the hue field ("Hue:"),
// the R, G and B fields ("RGB:", "WAU:" in WAU mode), the toggle of the process-wide discrete
// colours, and optionally the recent colours column and the favourites strip. It edits a Color
// of its owner, bound by reference; every edit is written straight into it. Children are
// updated, drawn and fed events in the order history, favourites, toggle, wheel, B, G, R, hue,
// so that a colour picked on the wheel reaches the fields in the same frame. Main thread only.
#include "ui/ColorFields.h"
#include "ui/ColorHistoryComponent.h"
#include "ui/ColorWheel.h"
#include "ui/FavoriteColorsComponent.h"
#include "ui/ImgButton.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <vector>

namespace ks {

class ColorEdit : public UiComponent {
public:
    // Filled completely by the caller.
    struct Format {
        float width = 200.0f;
        int hAlign = 0;
        int vAlign = 0;
        bool showPreview = false;
        bool showHistory = true;
        bool showFavorites = true;
        // Width of the hue box and of each channel box, and the gap between channel boxes.
        float fieldWidth = 28.0f;
        float fieldSpacing = 4.0f;
        // Text inside the R, G and B boxes: 0 left, 1 right, 2 centre.
        int rgbTextAlign = 0;
    };

    ColorEdit(Rectf& parentRect, Rectf& clipRect, vec2 offset, Color& value, const Format& format);
    ~ColorEdit() override;

    // Edits another colour with the wheel and the fields; the strips keep the first one.
    void bindColor(Color& value);

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool newRender() override;

    // Written by the owner: the edited colour drives white, amber and UV LEDs.
    bool wauMode = false;
    bool lastWauMode = false;
    bool hovered = false;
    float width = 0.0f;
    float height = 0.0f;

    std::shared_ptr<ImgToggle> toggle;
    std::shared_ptr<ColorWheel> wheel;
    std::shared_ptr<TextArrayHue> hueField;
    std::shared_ptr<TextArrayColor> redField;
    std::shared_ptr<TextArrayColor> greenField;
    std::shared_ptr<TextArrayColor> blueField;
    std::shared_ptr<ColorHistoryComponent> history;
    std::shared_ptr<FavoriteColorsComponent> favorites;
    std::vector<std::shared_ptr<UiComponent>> children;
    // Tab ring of the four fields, which hold it only weakly.
    std::shared_ptr<FocusGroup> focusGroup;

private:
    void setup(Color& value, const Format& format);
    // The toggle's click: flips discreteColors and snaps the hue when it turned on.
    void toggleDiscrete();
};

} // namespace ks
