/*
 * Draws a button that compares its value with the owner's int at each draw, so a changed selection
 * shows without notifying the button.
 */
#include "ui/PlayerButton.h"

#include "draw/Draw.h"

namespace ks {

// Keeps the address of current_, so that int must outlive the button.
PlayerButton::PlayerButton(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback,
                           const int& value_, int& current_, const vec2& offset_, const Format& format)
    : Button(parentRect_, clipRect_, std::move(callback), value_, offset_, format), current(&current_)
{
}

PlayerButton::~PlayerButton() = default;

void PlayerButton::draw()
{
    if (!isVisible())
        return;
    const bool selected = value == *current;
    ColorA ground = selected ? colorPressed : currentColor;
    // Keeps the ground opaque whatever alpha the chosen colour carries.
    ground.a = 1.0f;
    label.setColor(selected ? ColorA(1.0f, 1.0f, 1.0f, 1.0f) : inactiveTextColor);
    if (drawBackground)
        Draw::rect(rect, ground);
    if (!label.text.empty())
        Draw::label(label, vec2(0.0f));
}

} // namespace ks
