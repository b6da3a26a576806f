#pragma once
// One scroll axis of a scrollable window: the track, a square step button at each end and a
// handle. It reacts to hover, press, drag and the wheel, scrolls smoothly towards a target (40 %
// of the remaining distance per frame) and writes the scroll position straight into its owner's
// offsets; the owner notices the change in its next update. It never marks an event handled.
// Main thread only.
#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <cstdint>

namespace ks {

class Scrollbar {
public:
    struct Format {
        Color normalColor{0.159f, 0.159f, 0.159f};
        Color trackColor{0.08f, 0.08f, 0.08f};
        Color hoverColor{0.2421f, 0.2421f, 0.2578f};
        Color pressedColor{0.442f, 0.442f, 0.442f};
        float thickness = 16.0f;
    };

    Scrollbar() = default;

    void setFormat(const Format& format);
    // The page rectangle, the visible rectangle and the owner's (x, y) scroll position.
    void attach(const Rectf* content, const Rectf* view, float* offsets);
    void updateRects();
    // One step of the smooth scroll.
    void update();
    void draw();
    void mouseMove(fw::MouseEvent& event);
    void mouseDrag(fw::MouseEvent& event);
    void mouseDown(fw::MouseEvent& event);
    void mouseUp(fw::MouseEvent& event);
    void mouseWheel(fw::MouseEvent& event);

    // Clamped to [0, max]; stops a smooth scroll.
    void setOffset(float value);
    void scrollTo(float value);
    void scrollBackward(float distance);
    void scrollForward(float distance);
    float getViewLength() const;
    float getContentLength() const;
    // Content length minus view length.
    float getMaxOffset() const;
    float getOffset() const;
    // Whether a wheel event with these modifiers over the view belongs to this bar.
    bool takesWheel(bool shift, bool alt, bool cmd) const;

    const Rectf* contentRect = nullptr;
    const Rectf* viewRect = nullptr;
    float* offsets = nullptr;
    Rectf trackRect;
    Rectf startButtonRect;
    Rectf endButtonRect;
    bool startPressed = false;
    bool endPressed = false;
    Rectf handleRect;
    float trackLength = 0.0f;
    float handleLength = 0.0f;
    float handleRange = 0.0f;
    float handlePos = 0.0f;
    float thickness = 16.0f;
    bool needed = false;
    bool alwaysShown = false;
    bool disabled = false;
    // 0 horizontal, 1 vertical.
    uint8_t axis = 1;
    bool dragging = false;
    ivec2 lastMouse{0, 0};
    Color startButtonColor{0.159f, 0.159f, 0.159f};
    Color endButtonColor{0.159f, 0.159f, 0.159f};
    Color handleColor{0.159f, 0.159f, 0.159f};
    Color normalColor{0.159f, 0.159f, 0.159f};
    Color trackColor{0.08f, 0.08f, 0.08f};
    Color hoverColor{0.2421f, 0.2421f, 0.2578f};
    Color pressedColor{0.442f, 0.442f, 0.458f};
    float step = 100.0f;
    float wheelFactor = 100.0f;
    bool scrolling = false;
    float target = 0.0f;
    bool wheelPlain = false;
    bool wheelShift = false;

private:
    void setAxisOffset(float value);
    float clampOffset(float value) const;
    // handlePos from the offset, then the handle placed.
    void syncHandle();
    void placeHandle();
    void hoverColors(vec2 p);
    float along(vec2 p) const { return axis == 1 ? p.y : p.x; }
};

} // namespace ks
