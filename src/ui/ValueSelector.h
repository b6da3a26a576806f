#pragma once
// Base of the button-group selectors: a block of selector cells, optionally under a one-line
// title. A derived selector builds its cells in its constructor (first one at getTitleOffset,
// the last one bottom-right), then sets the local rectangle to the last cell's lower-right
// corner and calls resize. The base owns the cells, forwards update, draw and mouse events to
// them in building order and renders again when a cell's look changed. No handler marks an
// event handled: choices are reported only through the cells' callbacks. Main thread only.
#include "ui/SelectorRect.h"
#include "ui/UiComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class ValueSelector : public UiComponent {
public:
    struct Format {
        std::string title;
        vec2 buttonSize{40.0f, 40.0f};
        // Gap between neighbouring cells, in both directions.
        float spacing = 3.0f;
        int align = 0;
        int verticalAlign = 0;
        // Captions, read by SetIntSelector.
        std::vector<std::string> labels;
        // Grid of the favourite selectors.
        int rows = 2;
        int columns = 10;
    };

    ValueSelector(Rectf& parentRect, Rectf& clipRect, const vec2& offset, const Format& format);
    ~ValueSelector() override;

    // Top-left of the first cell: below the title line when there is one.
    vec2 getTitleOffset() const;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    bool newRender() override;
    // Also moves the cells' origin.
    void updatePosition() override;

    std::string title;
    vec2 buttonSize;
    float spacing;
    // A press that began inside the selector is held; only then do drags reach the cells.
    bool pressed = false;
    std::vector<std::shared_ptr<SelectorRect>> children;

protected:
    // Ends a derived constructor: the selector spans to the last cell's lower-right corner.
    void finishLayout();
    // Points every value button and step button at `value`; step buttons keep their source.
    void rebindValue(int& value);

    // The selector's top-left on screen; every cell is placed from it.
    vec2 origin{0.0f, 0.0f};

private:
    bool reacts(const fw::MouseEvent& event);
};

} // namespace ks
