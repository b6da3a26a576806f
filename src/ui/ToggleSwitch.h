#pragma once
// An on/off slider bound to a bool of the owner, drawn from three pictures shared by every toggle
// switch ("toggleSwitchBckg.png", "toggleSwitchOn.png", "toggleSwitchOff.png", loaded on the
// first draw); no label. A click flips the bool, then runs the optional callback, which sees the
// new value. A missing picture is left out of the drawing. Main thread only.
#include "ui/Button.h"

#include <functional>

namespace ks {

class ToggleSwitch : public Button {
public:
    ToggleSwitch(Rectf& parentRect, Rectf& clipRect, bool& value, const vec2& offset, const Format& format);
    ToggleSwitch(Rectf& parentRect, Rectf& clipRect, bool& value, std::function<void()> callback, const vec2& offset,
                 const Format& format);
    ~ToggleSwitch() override;

    // The ground tinted colorPressed when on, else colorHover while hovered, else the current
    // colour; over it the on picture, or the off picture at half opacity.
    void draw() override;
};

} // namespace ks
