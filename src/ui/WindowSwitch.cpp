/*
 * Draws a button that looks pressed while its own index equals an int shared through a pointer.
 * The constructors choose what a press does, by action id or by callback, and draw() compares
 * afresh each time, so a change of the shared int shows at the next draw.
 */
#include "ui/WindowSwitch.h"

#include "draw/Draw.h"

namespace ks {

WindowSwitch::WindowSwitch(Rectf& parentRect_, Rectf& clipRect_, const int& value_, const int& index_,
                           int& activeIndex_, const vec2& offset_, const Button::Format& format)
    : Button(parentRect_, clipRect_, value_, offset_, format), index(index_), activeIndex(&activeIndex_)
{
}

WindowSwitch::WindowSwitch(Rectf& parentRect_, Rectf& clipRect_, std::function<void(int)> callback, const int& index_,
                           int& activeIndex_, const vec2& offset_, const Button::Format& format)
    : Button(parentRect_, clipRect_, std::move(callback), index_, offset_, format), index(index_),
      activeIndex(&activeIndex_)
{
}

WindowSwitch::~WindowSwitch() = default;

void WindowSwitch::draw()
{
    if (!isVisible())
        return;
    // Selection is tested first, so hover colours never cover it.
    if (drawBackground)
        Draw::rect(rect, (isSelected() ? colorPressed : currentColor).withAlpha(1.0f));
    if (!label.text.empty())
        Draw::label(label, vec2(0.0f));
}

} // namespace ks
