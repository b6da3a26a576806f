#pragma once
// One row of the upload dialog's track and device pages: a box with a short text or a state
// picture on the left, the name in a field that edits it in place, an optional label on the
// right, colours for the primary, selected and hovered looks, and a bar over the row while the
// row's data is generated or written. The subclasses say what the row stands for. Main thread.
#include "ui/Focusable.h"
#include "ui/UiComponent.h"

#include "fw/Color.h"
#include "fw/Geometry.h"

#include <array>
#include <memory>
#include <string>

namespace ks {

class SimpleText;
class TextArray;

// Bank 0 to 3, then the grey of a pixel prop's erase before it writes.
inline constexpr std::array<Color, 5> bankColors{
    Color(1.0f, 0.0f, 0.71f), Color(0.0f, 0.63f, 1.0f), Color(0.1f, 0.9f, 0.11f), Color(1.0f, 0.36f, 0.0f),
    Color(0.442f, 0.442f, 0.458f)};

// Any index outside 1..4 is bank 0's colour.
Color bankColorOf(int index);

class UploadSelectHandle : public UiComponent, public Focusable {
public:
    struct Texts {
        std::string boxText;
        std::string name;
        std::string hint;
        int maxLength = 32;
    };

    UploadSelectHandle(Rectf& parentRect, Rectf& clipRect, const vec2& offset);
    ~UploadSelectHandle() override;

    void update() override;
    void draw() override;
    void drawOverlay() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;
    bool newRender() override;

    // The name field's focus.
    void focus() override;
    void unfocus() override;
    virtual bool isPrimary() = 0;
    virtual bool isSelected() = 0;
    virtual int getUploadBank() = 0;
    virtual int getProgress() = 0;
    virtual void onClick();
    virtual void commitName() = 0;
    virtual std::string getName() = 0;
    virtual std::string getBoxText() = 0;
    virtual bool isInProgress();
    virtual void drawBox(const ColorA& textColor);
    virtual void getColors(Color& background, Color& box, Color& text);

    void setup(const Texts& texts);
    // The name, cut with dots to the room the field has.
    void refreshNameText();
    // The pages that share one Tab ring across their rows replace the row's own.
    void setFocusRing(const std::shared_ptr<FocusGroup>& ring);
    // Starts editing at the press: the whole name, selected.
    void startEditing(fw::MouseEvent& event);
    bool isEditing() const;
    // Where the progress bar is drawn, and the scissor band (window pixels, origin bottom-left
    // of the render target) it is clipped by.
    Rectf progressBarRect();
    std::array<int, 4> progressClip(float contentScale, float targetHeight);

    TextArray& getNameField() { return *nameField; }
    const std::string& getBoxLabelText() const { return boxText; }

    Color normalBackground{0.345f, 0.345f, 0.345f};
    Color normalBox{0.0f, 0.0f, 0.0f};
    Color hoverBackground{0.44f, 0.44f, 0.44f};
    Color selectedColor{0.75f, 0.75f, 0.75f};
    Color primaryColor{1.0f, 1.0f, 1.0f};
    Color normalText{1.0f, 1.0f, 1.0f};
    Color darkText{0.0f, 0.0f, 0.0f};

    Rectf boxRect;
    std::string boxText;
    Rectf rightRect;
    std::string rightText;
    bool hovered = false;
    int cachedProgress = -1;
    std::string cachedName;

protected:
    // Draws the bar and the row's texts over it in black, clipped to the bar.
    void drawProgress();
    void drawField(const ColorA& textColor);

    std::shared_ptr<SimpleText> boxLabel;
    std::shared_ptr<SimpleText> rightLabel;
    std::shared_ptr<TextArray> nameField;
    // The row's own Tab ring until a page hands it a shared one; `focusGroup` points at the one
    // in use, weakly, since a shared ring holds its rows.
    std::shared_ptr<FocusGroup> ownRing;
};

} // namespace ks
