#pragma once
// The clickable widget of the toolkit and base of every button kind: a box of fixed size with an
// optional background, a one-line label, a tooltip, a colour for each look (normal, hovered,
// pressed, inactive) and one click action chosen by the constructor: a void() callback, a
// void(int) callback with the button's value, or else the value posted as an action id. The
// button acts when the left button goes down on it, not on release. Main thread only.
#include "draw/TextLabel.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <functional>
#include <string>

namespace ks {

class Button : public UiComponent {
public:
    // Builder record; every setter returns the format so that setters chain.
    struct Format {
        std::string text;
        std::string tooltip;
        int align = 0;
        int verticalAlign = 0;
        // Label placement: 0 left, 1 right, 2 centre.
        int textAlign = 2;
        // The size the label is measured at for its placement.
        float fontSize = 13.0f;
        ColorA color{0.159f, 0.159f, 0.159f, 1.0f};
        ColorA colorPressed{0.0f, 0.4765f, 0.7968f, 1.0f};
        ColorA colorHover{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorText{1.0f, 1.0f, 1.0f, 1.0f};
        vec2 size{60.0f, 20.0f};
        // Inset of the picture of the image kinds.
        vec2 imagePadding{0.0f, 0.0f};
        bool drawBackground = true;

        Format& setText(const std::string& v) { text = v; return *this; }
        Format& setTooltip(const std::string& v) { tooltip = v; return *this; }
        Format& setAlign(int v) { align = v; return *this; }
        Format& setVerticalAlign(int v) { verticalAlign = v; return *this; }
        Format& setTextAlign(int v) { textAlign = v; return *this; }
        Format& setFontSize(float v) { fontSize = v; return *this; }
        Format& setColor(const ColorA& v) { color = v; return *this; }
        Format& setColorPressed(const ColorA& v) { colorPressed = v; return *this; }
        Format& setColorHover(const ColorA& v) { colorHover = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = v; return *this; }
        Format& setSize(const vec2& v) { size = v; return *this; }
        Format& setImagePadding(const vec2& v) { imagePadding = v; return *this; }
        Format& setDrawBackground(bool v) { drawBackground = v; return *this; }
    };

    // Label colour of an inactive button.
    static constexpr ColorA inactiveTextColor{0.442f, 0.442f, 0.458f, 1.0f};

    // A press posts `value` as an action id.
    Button(Rectf& parentRect, Rectf& clipRect, const int& value, const vec2& offset, const Format& format);
    // A press runs the callback; value is -1.
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const vec2& offset,
           const Format& format);
    // As above, and the button is inactive while the owner's flag is true.
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const vec2& offset,
           const bool& disableFlag, const Format& format);
    // A press runs the callback with `value`.
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
           const vec2& offset, const Format& format);
    ~Button() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    // Also empties the owner's status string, so a hidden button leaves no stale text.
    void hide() override;

    // While hovered, the cursor gets the new text at once.
    void setTooltip(const std::string& text);
    void setTextColor(const ColorA& colour);
    // While the mouse is over the button, *target holds `text`.
    void setStatusText(std::string* target, const std::string& text);
    // Not enabled, or the disable flag is true.
    bool isInactive() const;

    ColorA currentColor;
    ColorA currentTextColor;
    int value = -1;
    bool hovered = false;
    bool pressed = false;
    ColorA lastColor;
    ColorA lastTextColor;
    ColorA color;
    ColorA colorPressed;
    ColorA colorHover;
    ColorA colorText;
    bool drawBackground = true;
    TextLabel label;
    std::string tooltip;
    // Left end of the label's baseline.
    vec2 labelPosition{0.0f, 0.0f};
    vec2 size{60.0f, 20.0f};
    int textAlign = 2;
    std::function<void()> callbackClick;
    bool hasCallbackClick = false;
    std::function<void(int)> callbackClickInt;
    bool hasCallbackClickInt = false;
    // The bool the toggle kinds show and flip; the owner's.
    bool* boundValue = nullptr;
    bool hasDisableFlag = false;
    const bool* disableFlag = nullptr;
    std::string* statusTarget = nullptr;
    std::string statusText;

private:
    // Everything but the click action: label, tooltip, size, alignment and colours.
    void applyFormat(const Format& format);
};

} // namespace ks
