#pragma once
// The colour editor's strip of favourite colours: the 20 slots of FavoriteColors as two rows of
// ten swatches, the main list or, in WAU mode, the WAU list. A left click on a filled slot makes
// its colour the edited one, on an empty slot stores the edited colour there; a right click
// opens the favourites menu for the slot. The slot colours live in the store, so every strip
// sees a change at once. Main thread only.
#include "ui/FavoriteColors.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <vector>

namespace ks {

class FavoriteColorsComponent : public UiComponent {
public:
    struct Format {
        // Side of a swatch, gap between swatches.
        vec2 swatch{15.0f, 2.0f};
        int hAlign = 0;
        int vAlign = 0;
    };

    struct Slot {
        // In the strip's own coordinates.
        Rectf rect;
        FavoriteColor* favorite = nullptr;
        bool hovered = false;
    };

    FavoriteColorsComponent(Rectf& parentRect, Rectf& clipRect, vec2 offset, Color& value, const Format& format);
    ~FavoriteColorsComponent() override;

    void update() override;
    void draw() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;

    void showRightClickMenu(fw::MouseEvent& event);
    // Shows the WAU list when true, the main list when false.
    void setWauMode(bool wau);
    // The first hovered slot of the shown list, or null.
    Slot* hoveredSlot();

    std::shared_ptr<FavoriteColors> store;
    std::vector<Slot> mainSlots;
    std::vector<Slot> wauSlots;
    std::vector<Slot>* slots = &mainSlots;
    vec2 swatch{15.0f, 2.0f};
    // Where the "+" of an empty slot stands, from the slot's bottom-left corner.
    vec2 plusOffset{0.0f, 0.0f};
    int rows = 2;
    int columns = 10;
    Color* value = nullptr;
    bool wauMode = false;
    bool lastWauMode = false;

private:
    // True when a hover flag changed.
    bool updateHover(vec2 p);
};

} // namespace ks
