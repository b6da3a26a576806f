#pragma once
// The single-line text field: a box with the text inside, an optional caption on its left, a
// unit text on its right and an icon at its right end that turns into a clear button while the
// field holds text. The field grows to fit its text and never scrolls it. It is edited with the
// keyboard while it holds the focus (`focusedId`); Tab hands the focus on through its
// FocusGroup. Enter commits, Escape restores the text of the moment of focus.
// Subclasses (numeric, time and colour fields) bind a value through the operations after
// updatePosition: setDefaultText, focus, unfocus, updateTextPosition, increment, decrement,
// commitText and syncFromValue. Main thread only.
#include "draw/TextLabel.h"
#include "ui/Focusable.h"
#include "ui/UiComponent.h"

#include "fw/Assets.h"
#include "fw/Color.h"
#include "fw/Texture.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class TextArray : public UiComponent, public Focusable {
public:
    using UniqueValues = std::vector<std::pair<std::string, std::string>>;

    // Builder record; every setter returns the format so that setters chain. Copies of one
    // format share its focus group.
    struct Format {
        Format();

        // Caption left of the box ("Hue:"), not the content.
        std::string text;
        std::string placeholder;
        size_t maxLength = 12;
        ColorA colorBackground{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorBorder{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorText{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorBackgroundFocused{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorBorderFocused{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorTextFocused{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorBackgroundDisabled{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorBorderDisabled{0.159f, 0.159f, 0.159f, 1.0f};
        ColorA colorTextDisabled{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorLabelDisabled{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorPlaceholder{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorLabel{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorSelection{0.0f, 0.4765f, 0.7968f, 1.0f};
        // Its presence turns the clear button on.
        gl::TextureRef icon;
        float iconInset = 5.0f;
        float textPadding = 3.0f;
        // Between caption and box; only with a caption.
        float labelGap = 10.0f;
        std::string unitLabel;
        std::string tooltip;
        // The box grows beyond this when the text needs more.
        vec2 size{200.0f, 30.0f};
        int align = 0;
        int verticalAlign = 0;
        // Text inside the box: 0 left, 1 right, 2 centre.
        int textAlign = 0;
        // Put back when Enter is pressed on an empty field.
        std::string defaultText;
        std::string disabledText;
        bool showDisabledText = false;
        // 10^n; read by the numeric fields only.
        int roundingFactor = 0;
        int quasiRoundingFactor = 0;
        // Read by the time-entry field only.
        bool allowNegative = false;
        std::shared_ptr<FocusGroup> focusGroup;
        // Shown as one "*" per character and never copied to the clipboard (passwords).
        bool masked = false;
        // Texts shown in place of certain contents while the field is not focused.
        UniqueValues uniqueValues;

        Format& setText(const std::string& v) { text = v; return *this; }
        Format& setPlaceholder(const std::string& v) { placeholder = v; return *this; }
        Format& setMaxLength(int v) { maxLength = v < 0 ? 0 : static_cast<size_t>(v); return *this; }
        Format& setColor(const ColorA& v) { colorBackground = v; return *this; }
        Format& setColorBorder(const ColorA& v) { colorBorder = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = v; return *this; }
        Format& setColorFocused(const ColorA& v) { colorBackgroundFocused = v; return *this; }
        Format& setColorBorderFocused(const ColorA& v) { colorBorderFocused = v; return *this; }
        Format& setColorTextFocused(const ColorA& v) { colorTextFocused = v; return *this; }
        Format& setColorDisabled(const ColorA& v) { colorBackgroundDisabled = v; return *this; }
        Format& setColorBorderDisabled(const ColorA& v) { colorBorderDisabled = v; return *this; }
        Format& setColorTextDisabled(const ColorA& v) { colorTextDisabled = v; return *this; }
        Format& setColorLabelDisabled(const ColorA& v) { colorLabelDisabled = v; return *this; }
        Format& setColorLabel(const ColorA& v) { colorLabel = v; return *this; }
        Format& setColorSelection(const ColorA& v) { colorSelection = v; return *this; }
        // A picture that cannot be decoded leaves the field without icon (logged).
        Format& setIcon(const fw::DataSourceRef& image);
        Format& setTextPadding(float v) { textPadding = v; return *this; }
        Format& setLabelGap(float v) { labelGap = v; return *this; }
        Format& setUnitLabel(const std::string& v) { unitLabel = v; return *this; }
        Format& setTooltip(const std::string& v) { tooltip = v; return *this; }
        Format& setSize(const vec2& v) { size = v; return *this; }
        Format& setAlign(int v) { align = v; return *this; }
        Format& setVerticalAlign(int v) { verticalAlign = v; return *this; }
        Format& setTextAlign(int v) { textAlign = v; return *this; }
        Format& setDefaultText(const std::string& v) { defaultText = v; return *this; }
        Format& setDisabledText(const std::string& v) { disabledText = v; showDisabledText = true; return *this; }
        Format& clearDisabledText() { disabledText.clear(); showDisabledText = false; return *this; }
        Format& setRoundingPrecision(int n);
        Format& setQuasiRoundingPrecision(int n);
        Format& setAllowNegative(bool v) { allowNegative = v; return *this; }
        Format& setFocusGroup(const std::shared_ptr<FocusGroup>& v) { focusGroup = v; return *this; }
        Format& setMasked(bool v) { masked = v; return *this; }
        Format& addUniqueValue(const std::string& key, const std::string& display)
        {
            uniqueValues.emplace_back(key, display);
            return *this;
        }
        Format& setUniqueValues(const UniqueValues& v) { uniqueValues = v; return *this; }
    };

    TextArray(Rectf& parentRect, Rectf& clipRect, const vec2& offset, const Format& format);
    ~TextArray() override;

    void update() override;
    void draw() override;
    // The same as layoutText().
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseDoubleClick(fw::MouseEvent& event) override;
    void keyDown(fw::KeyEvent& event) override;

    // The extension operations.
    virtual void setDefaultText(const std::string& text);
    // Takes the focus, selects the whole text and puts the cursor at its end.
    void focus() override;
    // Leaves the focus; commits a changed text, then callbackFinished.
    void unfocus() override;
    virtual void updateTextPosition();
    // Up and Down arrows.
    virtual void increment(bool shift);
    virtual void decrement(bool shift);
    // Called by unfocus when the text differs from the text of the moment of focus.
    virtual void commitText();
    // Called every frame while visible.
    virtual void syncFromValue();

    // Only enabled, shown fields are in the Tab ring.
    bool canTakeFocus() const override;

    // The content; runs callbackTextChanged. Cursor and selection stay.
    void setText(const std::string& text);
    const std::string& getText() const { return label.text; }
    void selectAll();
    // The focus without touching cursor and selection (a dialog opening with the field ready).
    void takeFocus();
    // Leaves the focus and restores the text of the moment of focus.
    void revertText();
    void setCursor(int position);
    // Box width, component rectangle, position and text position.
    void layoutText();
    // The masked text, else the unique value's display text while not focused, else the content.
    const TextLabel& getDisplayLabel();
    // Size at 13 with spaces measured as "!" (a space's advance alone is too narrow to hit).
    static vec2 measureText(std::string text);
    // Ctrl+V.
    void pasteText();
    // x of the caret before character i.
    float charX(int index) const;
    // The character boundary nearest to a mouse x; ties keep the lower index.
    int indexAt(float x) const;
    // The clear button's square (only meaningful while an icon is set).
    Rectf clearButtonRect() const;
    bool hasClearButton() const;
    // The box in window coordinates.
    Rectf boxRect() const { return fieldRect.getOffset(fieldOrigin); }
    bool hasSelection() const { return selectionStart != selectionEnd; }

    Format format;
    std::function<void()> callbackEnter;
    std::function<void()> callbackFinished;
    std::function<void()> callbackRevert;
    std::function<void(const std::string&)> callbackTextChanged;
    TextLabel label;
    std::string savedText;
    float captionWidth = 0.0f;
    vec2 size{200.0f, 30.0f};
    vec2 fieldOrigin{0.0f, 0.0f};
    vec2 textPosition{0.0f, 0.0f};
    Rectf fieldRect;
    int textAlign = 0;
    int cursor = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool hover = false;
    bool focused = false;
    std::string defaultText;
    bool blinkState = false;
    bool wasChanged = false;
    UniqueValues uniqueValues;

protected:
    void textChanged();
    void deleteSelection();
    void insertChar(int ch);
    void deleteBackward();
    void deleteForward();
    void copySelection();
    void submit();
    // Whether the field is a member of its focus group, which then moves its focus itself.
    bool inFocusGroup(const std::shared_ptr<FocusGroup>& group) const;

private:
    // The keys the field acts on while Cmd or Ctrl is held; every other such key is left to the
    // application's shortcuts.
    static bool isFieldShortcut(int code);
    void takeFocusSteps();
    int length() const { return static_cast<int>(label.text.size()); }
    // The first n characters as drawn.
    std::string shownPrefix(int n) const;
    // What getDisplayLabel shows for a unique value.
    TextLabel displayLabel;
};

} // namespace ks
