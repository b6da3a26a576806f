#pragma once
// A tab-like text button of which one in a row shows selected: the row shares one int of its
// owner holding the active index, and a switch is selected while its index equals it. The switch
// never changes that int; the owner does, in the callback or on the posted action id.
// Main thread only; the int must outlive the switch.
#include "ui/Button.h"

#include <functional>

namespace ks {

class WindowSwitch : public Button {
public:
    // A press posts `value` as an action id.
    WindowSwitch(Rectf& parentRect, Rectf& clipRect, const int& value, const int& index, int& activeIndex,
                 const vec2& offset, const Button::Format& format);
    // A press runs the callback with `index`.
    WindowSwitch(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& index,
                 int& activeIndex, const vec2& offset, const Button::Format& format);
    ~WindowSwitch() override;

    // colorPressed while selected (also hovered), else the button's current colour; opaque.
    void draw() override;
    bool isSelected() const { return index == *activeIndex; }

    int index = 0;
    const int* activeIndex = nullptr;
};

} // namespace ks
