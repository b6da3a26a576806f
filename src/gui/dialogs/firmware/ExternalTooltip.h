#pragma once
// The description line of the firmware wizard: buttons write their description into `text` while
// the mouse is over them (Button::setStatusText) and empty it when it leaves; the tooltip shows
// the text below the tiles, fading the old one out before the new one fades in, 0.2 of opacity
// per frame. It covers the page from its top-left corner and takes no input. Main thread only.
#include "ui/UiComponent.h"

#include <string>

namespace ks {

class ExternalTooltip : public UiComponent {
public:
    ExternalTooltip(Rectf& contentRect, Rectf& windowRect);
    ~ExternalTooltip() override;

    void update() override;
    void draw() override;

    static constexpr float fadeStep = 0.2f;
    static constexpr float top = 390.0f;
    static constexpr float lineHeight = 20.0f;
    static constexpr float fontSize = 13.0f;

    // Written by the buttons.
    std::string text;
    std::string seenText;
    std::string nextText;
    std::string shownText;
    float alpha = 0.0f;
    bool fadingOut = false;
    bool fadingIn = false;
};

} // namespace ks
