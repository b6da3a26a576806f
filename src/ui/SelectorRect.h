#pragma once
// The cells a value selector is made of: small rectangles with a look per state that are not
// widgets of their own (no focus, no children). The owning selector drives them: it calls update
// every frame before draw, the hover test on mouse moves, mouseDown on every press, mouseDrag
// while a press that began inside the owner lasts, and needsRedraw to know when to render
// again. Cells read the integers they are bound to through plain pointers every frame; the
// owner keeps those integers, the callbacks and the origin alive for the cells' lifetime.
// Main thread only.
#include "fw/Color.h"
#include "fw/Events.h"
#include "fw/Geometry.h"

#include <functional>
#include <string>

namespace ks {

class SelectorRect {
public:
    enum State : int { Normal = 0, Hover = 1, Selected = 2, Marked = 3 };

    // `origin` is the owner's top-left corner; the cell sits at `pos` from it.
    SelectorRect(const vec2& size, const vec2& pos, vec2* origin);
    virtual ~SelectorRect();
    SelectorRect(const SelectorRect&) = delete;
    SelectorRect& operator=(const SelectorRect&) = delete;

    virtual void update();
    virtual void draw();
    virtual void mouseDrag(fw::MouseEvent& event);
    virtual void mouseDown(fw::MouseEvent& event);
    virtual void mouseDoubleClick(fw::MouseEvent& event);
    virtual void mouseUp(fw::MouseEvent& event);
    // color = the colour of the current state.
    virtual void updateColor();

    // The event's position inside the cell on screen, all four edges included.
    bool contains(const fw::MouseEvent& event) const;
    void updateHover(const fw::MouseEvent& event);
    // True once per change of state, or once after the cell was marked dirty.
    bool needsRedraw();
    // The cell's rectangle on screen.
    Rectf screenRect() const;

    int state = Normal;
    int lastState = Normal;
    // Relative to the owner.
    Rectf rect;
    vec2* origin;
    Color colorNormal;
    Color colorHover;
    Color colorSelected;
    Color colorMarked;
    Color color;
    bool dirty = true;

protected:
    // Top-left of `text` (measured at size 13) centred in the cell, moved to its baseline.
    vec2 centredTextPos(const std::string& text) const;
    void drawText(const std::string& text, vec2 pos) const;
};

// Stands for one value: a left press reports it through the callback, even when it is already
// the current value; dragging into it with the left button held reports it when it is not.
// It never writes the bound value itself; the owner's callback does.
class SelectorButton : public SelectorRect {
public:
    SelectorButton(const vec2& size, const vec2& pos, vec2* origin, const int& value, const std::string& label,
                   std::function<void(int)> callback, int* current);

    void update() override;
    void draw() override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    virtual void runCallback();

    std::function<void(int)> callback;
    int* current;
    int value;
    std::string label;
    // Baseline start of the label, relative to the owner.
    vec2 labelPos{0.0f, 0.0f};
};

// A dynamic mode button: choosing it also makes it its category's remembered mode, which it
// shows in the marked look while another mode is current.
class SelectorButtonMode : public SelectorButton {
public:
    SelectorButtonMode(const vec2& size, const vec2& pos, vec2* origin, const int& value, const std::string& label,
                       std::function<void(int)> callback, int* current, int* remembered);

    void update() override;
    void runCallback() override;

    int* remembered;
};

// Stands for a range of up to eight modes: selected while the current value lies in it, and
// reporting the mode last used inside it; its bar shows that mode's place in eighths.
class SelectorButtonCompactMode : public SelectorButton {
public:
    SelectorButtonCompactMode(const vec2& size, const vec2& pos, vec2* origin, const std::string& label,
                              const int& rangeMin, const int& rangeMax, std::function<void(int)> callback,
                              int* current, int* lastInRange);

    bool isInRange() const;
    void update() override;
    void draw() override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;

    int rangeMin;
    int rangeMax;
    int* lastInRange;
};

// A step button drawn as a triangle (pointing left, mirrored for a positive step): each left
// press adds `step` to the bound value, clamped to or wrapped within rangeMin..rangeMax, writes
// it and reports it, also when a bound left it unchanged. The second of two quick presses
// arrives as a double click and steps too.
class SelectorButtonAdd : public SelectorRect {
public:
    SelectorButtonAdd(const vec2& size, const vec2& pos, vec2* origin, const int& step, const int& rangeMin,
                      const int& rangeMax, std::function<void(int)> callback, int* target, const bool& wrap);

    void draw() override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void updateColor() override;

    // `from` moved by one step within the range.
    int stepped(int from) const;

    // Relative to the owner.
    Rectf iconRect;
    Color iconColorNormal{0.29f, 0.29f, 0.29f};
    Color iconColorHover{0.75f, 0.75f, 0.75f};
    Color iconColorPressed{1.0f, 1.0f, 1.0f};
    Color iconColor{0.29f, 0.29f, 0.29f};
    std::function<void(int)> callback;
    int* target;
    int step;
    int rangeMax;
    int rangeMin;
    bool wrap;

protected:
    // After a left press inside: the new value written and reported.
    virtual void applyStep();
};

// A step button that steps the category's remembered mode and makes the result current too.
class SelectorButtonModeAdd : public SelectorButtonAdd {
public:
    SelectorButtonModeAdd(const vec2& size, const vec2& pos, vec2* origin, const int& step, const int& rangeMin,
                          const int& rangeMax, std::function<void(int)> callback, int* target, const bool& wrap,
                          int* source);

    int* source;

protected:
    void applyStep() override;
};

// Shows the position of a mode within its category, counting `base` as 1; takes no input.
class SelectorModeIndicator : public SelectorRect {
public:
    SelectorModeIndicator(const vec2& size, const vec2& pos, vec2* origin, const int& base, int* value);

    void update() override;
    void draw() override;
    std::string text() const;

    int* value;
    int lastValue;
    int base;
};

} // namespace ks
