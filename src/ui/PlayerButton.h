#pragma once
// A text button shown selected (colorPressed ground, white label) while the owner's int equals its
// value; a click runs the callback with the value. The button never writes the int: the owner
// does. Main thread only.
#include "ui/Button.h"

#include <functional>

namespace ks {

class PlayerButton : public Button {
public:
    PlayerButton(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
                 int& current, const vec2& offset, const Format& format);
    ~PlayerButton() override;

    void draw() override;

    const int* current = nullptr;
};

} // namespace ks
