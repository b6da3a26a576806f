#pragma once
// The handles of the preview's editors: a corner-style square (PointUi) that sits on a corner of
// a turned rectangle or at a fixed position, and an edge band (EdgeUi) between two of them. Each
// turns mouse events into hover, press and drag; a dragged handle calls its callback. Main thread.
#include "draw/RectShape.h"

#include "fw/Events.h"
#include "fw/Geometry.h"

#include <functional>

namespace ks {

// What a handle resizes: both sides, the width (left or right edge) or the height (top, bottom).
enum class Transform { Corner = 0, Width = 1, Height = 2 };

class PointUi {
public:
    // The handle's point: the attached shape's corner, else its fixed position.
    vec2 getPoint() const;
    // The handle square, turned with the attached shape.
    RectShape getShape() const;
    void mouseMove(vec2 p);
    void mouseDown(fw::MouseEvent& e);
    void mouseDrag(fw::MouseEvent& e);
    void mouseUp() { pressed = false; }
    void draw() const;
    // Whether hover or press changed since the last call.
    bool takeChanged();
    float getAngle() const { return shape ? shape->getAngle() : 0.0f; }
    void setPosition(vec2 p) { position = p; }
    void attach(RectShape* s, unsigned cornerIndex)
    {
        shape = s;
        corner = cornerIndex;
    }

    std::function<void(fw::MouseEvent&)> callback;
    bool hovered = false;
    vec2 position{0.0f, 0.0f};
    RectShape* shape = nullptr;
    unsigned corner = 0;
    bool pressed = false;
    bool lastHovered = false;
    bool lastPressed = false;
    float hitMargin = 4.0f;
    float size = 6.0f;
};

class EdgeUi {
public:
    EdgeUi(PointUi* first, PointUi* second) : first(first), second(second) {}

    // The band along the edge, short of the corner handles' squares.
    RectShape getBand() const;
    // A disabled edge never hovers. Sets the resize cursor on entering, the arrow on leaving.
    void mouseMove(vec2 p, bool enabled);
    void mouseDown(fw::MouseEvent& e);
    void mouseDrag(fw::MouseEvent& e);
    void mouseUp() { pressed = false; }
    bool isHorizontal() const;

    std::function<void(fw::MouseEvent&)> callback;
    bool hovered = false;
    bool pressed = false;
    bool cursorShown = false;
    float width = 6.0f;
    PointUi* first;
    PointUi* second;
};

} // namespace ks
