#pragma once
// Menu tests: a 400 x 300 target stands for the application window, and key events are made
// the way the framework makes them.
#include "UiFixture.h"

#include "draw/Draw.h"
#include "ui/Menu.h"

#include "fw/Events.h"

namespace ks::test {

class MenuFixture : public UiFixture {
protected:
    static constexpr float W = 400.0f;
    static constexpr float H = 300.0f;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(static_cast<int>(W), static_cast<int>(H)));
    }

    static float textWidth(const std::string& text) { return Draw::textWidth(text, 13.0f).x; }

    static ivec2 centreOf(const Rectf& r)
    {
        return ivec2(static_cast<int>(r.getCenter().x), static_cast<int>(r.getCenter().y));
    }

    // Press and release at the point; returns the release, whose handled flag tells whether it
    // reached what lies below.
    static fw::MouseEvent click(UiComponent& target, ivec2 at)
    {
        fw::MouseEvent press = leftPressAt(at.x, at.y);
        target.mouseDown(press);
        fw::MouseEvent release = releaseAt(at.x, at.y);
        target.mouseUp(release);
        return release;
    }

    static fw::MouseEvent hover(UiComponent& target, ivec2 at)
    {
        fw::MouseEvent move = mouseMoveAt(at.x, at.y);
        target.mouseMove(move);
        return move;
    }

    static fw::KeyEvent press(UiComponent& target, int code, char32_t character = 0, unsigned modifiers = 0)
    {
        fw::KeyEvent event(code, character, modifiers, 0);
        target.keyDown(event);
        return event;
    }
};

} // namespace ks::test
