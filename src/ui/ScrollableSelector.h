#pragma once
// A list widget: a header row of column titles, a fixed number of item rows that scroll
// smoothly, a footer row and a thin scroll bar with a draggable thumb; a click selects exactly
// one item. It owns no items: a subclass hands out a fresh list on every getItems call (live
// data such as the connected devices), and the items keep their selected state in their owners'
// data. Because that list may change between two calls (a device thread adding or removing
// entries), every update, event and draw takes one getItems snapshot and counts that snapshot
// only, so it never indexes past the list it holds. Main thread only.
#include "ui/UiComponent.h"

#include "fw/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace ks {

class SelectorItem {
public:
    virtual ~SelectorItem();
    // Column texts, first column first.
    virtual std::vector<std::string> getTexts() = 0;
    virtual void select() = 0;
    virtual void deselect() = 0;
    virtual bool isSelected() = 0;
};

using SelectorItemRef = std::shared_ptr<SelectorItem>;

class ScrollableSelector : public UiComponent {
public:
    struct Format {
        Color textColor{1.0f, 1.0f, 1.0f};
        Color headerTextColor{0.442f, 0.442f, 0.458f};
        Color listColor{0.12f, 0.12f, 0.12f};
        Color frameColor{0.2f, 0.2f, 0.2f};
        Color thumbColor{0.44f, 0.44f, 0.44f};
        ColorA selectedColor{0.0f, 0.4765f, 0.7968f, 1.0f};
        ColorA hoverColor{0.3f, 0.3f, 0.3f, 1.0f};
        // Horizontal and vertical alignment in the parent.
        ivec2 alignment{0, 0};
        float width = 300.0f;
        int visibleRows = 5;
        std::vector<std::string> headers;
        // Of every row, header and footer included.
        float rowHeight = 20.0f;
        // Past the end of the list, the last width repeats.
        std::vector<float> columnWidths;
        // 1 right-aligned, anything else (or missing) left-aligned.
        std::vector<int> columnAlign;
    };

    static constexpr float scrollbarWidth = 12.0f;
    static constexpr float fontSize = 13.0f;

    ScrollableSelector(Rectf& parentRect, Rectf& clipRect, vec2 offset, const Format& format);
    ~ScrollableSelector() override;

    // A fresh list on every call.
    virtual std::vector<SelectorItemRef> getItems() = 0;
    // The size getItems would have; the selector itself counts its snapshots instead.
    virtual unsigned getItemCount() = 0;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(fw::MouseEvent& event) override;
    void mouseDrag(fw::MouseEvent& event) override;
    void mouseDown(fw::MouseEvent& event) override;
    void mouseUp(fw::MouseEvent& event) override;
    void mouseWheel(fw::MouseEvent& event) override;

    // Scrolls as little as makes row i visible.
    void showRow(int i);
    // Highest first row for `count` items.
    int maxTop(std::size_t count) const;
    // Row of item i on screen at the current scroll.
    Rectf rowRect(int i) const;
    // Baseline start of column j's text in a row whose top-left is `rowTopLeft`.
    vec2 columnTextPos(vec2 rowTopLeft, std::size_t column, const std::string& text) const;
    // A row's texts as drawn: each left-aligned one cut with "..." so that it ends before the
    // next column's text, the last one before the scroll bar. Main thread (measures the font).
    std::vector<std::string> fittedTexts(const std::vector<std::string>& texts) const;

    int topRow = 0;
    float scrollOffset = 0.0f;
    float scrollTarget = 0.0f;
    unsigned lastItemCount = 0;
    int hoverRow = -1;
    fw::MouseEvent lastMouseEvent;
    bool draggingThumb = false;
    Format format;
    Rectf headerRect;
    Rectf listRect;
    Rectf footerRect;
    Rectf scrollbarRect;

private:
    bool reacts() { return enabled && isVisible(); }
    void layout();
    bool hasScrollbar(std::size_t count) const;
    void scrollTo(int row, std::size_t count);
    // The row the thumb track maps pointer height y to.
    void scrollToTrack(float y, std::size_t count);
    void updateHoverRow(const std::vector<SelectorItemRef>& items);
    float columnLeft(std::size_t column) const;
    void drawTexts(const std::vector<std::string>& texts, vec2 rowTopLeft, const ColorA& color) const;
};

} // namespace ks
