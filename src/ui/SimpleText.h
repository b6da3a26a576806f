#pragma once
// A passive text that sizes itself to its content: either bound to a string of the owner
// (followed from frame to frame, laid out again only when it changed) or fixed. It can be given
// a fixed width, shorten itself with "..." to that width (the whole text then shows as its
// tooltip) or wrap into lines of a width, and show a faint outline; it has an optional tooltip
// and takes no clicks. Main thread only; the owner changes a bound string on
// the main thread too.
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <string>

namespace ks {

class SimpleText : public UiComponent {
public:
    struct Format {
        ColorA color{1.0f, 1.0f, 1.0f, 1.0f};
        int align = 0;
        int verticalAlign = 0;
        // Placement of the text in a rect wider than it: 0 left, 1 right, 2 centre.
        int textAlign = 0;
        // Above 0 the fixed width of the component; 0 or more the limit of the ellipsis; -1 none.
        int maxWidth = -1;
        bool outline = false;
        bool ellipsize = false;
        // Above 0: lines broken between words to fit this width (the text's own line ends kept).
        float wrapWidth = 0.0f;
        float fontSize = 13.0f;
        std::string tooltip;
    };

    // Bound form: `source` must outlive the component.
    SimpleText(Rectf& parentRect, Rectf& clipRect, vec2 offset, std::string& source, const Format& format);
    // Fixed form: the component keeps its own copy. (A non-const string of the owner binds.)
    SimpleText(Rectf& parentRect, Rectf& clipRect, vec2 offset, const std::string& text, const Format& format);
    ~SimpleText() override;

    // Lays out again, and marks itself dirty, when the source text changed.
    void update() override;
    void draw() override;
    void resize() override;
    // Hands the tooltip (or the whole text, when it is shortened) to the cursor while the mouse
    // is over the text.
    void mouseMove(fw::MouseEvent& event) override;

    int textAlign = 0;
    ColorA color{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 13.0f;
    std::string tooltip;
    const std::string* source = nullptr;
    std::string lastText;
    // What is drawn: the source text, perhaps shortened with "...".
    std::string displayText;
    // Measured width of displayText; its height (one line's, or all of its lines').
    vec2 textSize{0.0f, 0.0f};
    // Left end of the baseline.
    vec2 textPosition{0.0f, 0.0f};
    int maxWidth = -1;
    bool ellipsize = false;
    bool outline = false;
    float wrapWidth = 0.0f;

private:
    void applyFormat(const Format& format);
    void refresh();
    void layout();
    std::string shorten(const std::string& text) const;

    std::string ownText;
    float lineHeight = 0.0f;
    bool shortened = false;
};

} // namespace ks
