#pragma once
// A labelled on/off box bound to a bool of the owner: a 16 x 16 box (an ImgToggle showing
// "bCheckedOn.png" or "bCheckedOff.png") and a text beside it. A left press on the box or any
// press on the text flips the bool; every press on the check box then calls the callbacks with
// the event (its modifier keys) and the bool's value. Presses already handled above (a dialog)
// are ignored. Main thread only; the bool must outlive the check box.
#include "core/CbQueue.h"
#include "ui/ImgButton.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <functional>
#include <string>

namespace ks {

class CheckBox : public UiComponent {
public:
    // Plain record the caller fills.
    struct Format {
        std::string text;
        std::string tooltip;
        // Extra width between box and label.
        int spacing = 8;
        int align = 0;
        int verticalAlign = 0;
        // Where the box stands inside the check box: 0 left, 1 right, 2 centre.
        int boxAlign = 1;
        ColorA color{0.159f, 0.159f, 0.159f, 1.0f};
        ColorA colorPressed{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorHover{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorText{1.0f, 1.0f, 1.0f, 1.0f};
    };

    CheckBox(Rectf& parentRect, Rectf& clipRect, vec2 offset, bool& value, const Format& format);
    ~CheckBox() override;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;
    bool newRender() override;

    // Called for every press on the check box, in the order added; empty callbacks are ignored.
    void addCallback(std::function<void(fw::MouseEvent, bool)> callback);
    // Left end of the label's baseline.
    vec2 labelPosition() const;

    Format format;
    vec2 size{0.0f, 16.0f};
    ImgToggle box;
    bool* value = nullptr;
    bool lastValue = false;
    CbQueue<void(fw::MouseEvent, bool)> callbacks;
    // Measured width of the label at 13.
    float labelWidth = 0.0f;
};

} // namespace ks
