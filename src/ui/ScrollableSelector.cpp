/*
 * Draws and scrolls rows taken from getItems, and turns clicks into select and deselect calls on
 * the items. Scrolling has two stages: input changes topRow and scrollTarget through scrollTo,
 * then update moves scrollOffset towards that target, and rowRect, hover, clicks and the thumb all
 * follow scrollOffset. layout fixes the header, list, footer and bar rectangles that hit tests and
 * drawing share. update also reacts to a changed item count by limiting topRow and making sure
 * something is selected.
 */
#include "ui/ScrollableSelector.h"

#include "draw/Draw.h"
#include "draw/FitText.h"

#include <algorithm>
#include <cmath>

namespace ks {

SelectorItem::~SelectorItem() = default;

ScrollableSelector::ScrollableSelector(Rectf& parentRect_, Rectf& clipRect_, vec2 offset_, const Format& format_)
    : UiComponent(parentRect_, clipRect_, offset_, format_.alignment.x, format_.alignment.y), format(format_)
{
    layout();
}

ScrollableSelector::~ScrollableSelector() = default;

void ScrollableSelector::resize()
{
    layout();
}

void ScrollableSelector::layout()
{
    const float w = format.width, rh = format.rowHeight;
    const float rows = static_cast<float>(format.visibleRows);
    // The two extra rows are the header and the footer. With 5 rows of 20 the widget is 140 high:
    // header 0 to 20, list 20 to 120, footer 120 to 140. updatePosition has to run before rect is
    // read below, since the other rectangles are offset from its corner.
    localRect = Rectf(0.0f, 0.0f, w, (rows + 2.0f) * rh);
    updatePosition();
    const vec2 at = rect.getUpperLeft();
    headerRect = Rectf(0.0f, 0.0f, w, rh).getOffset(at);
    listRect = Rectf(0.0f, rh, w, (rows + 1.0f) * rh).getOffset(at);
    footerRect = Rectf(0.0f, (rows + 1.0f) * rh, w, localRect.y2).getOffset(at);
    scrollbarRect = listRect;
    // The bar lies over the right end of the rows instead of beside them, so hit tests must try it
    // before the rows.
    scrollbarRect.x1 = listRect.x2 - scrollbarWidth;
}

int ScrollableSelector::maxTop(std::size_t count) const
{
    // The count becomes an int before the subtraction, so a short list goes negative instead of
    // wrapping: 3 items in 5 rows give -2, raised to 0, while 8 items give 3.
    return std::max(0, static_cast<int>(count) - format.visibleRows);
}

bool ScrollableSelector::hasScrollbar(std::size_t count) const
{
    return static_cast<int>(count) > format.visibleRows;
}

Rectf ScrollableSelector::rowRect(int i) const
{
    // With rows of 20 and a scroll of 40, item 2 sits at the top of the list and item 0 is 40
    // above it. The result is not clipped to the list, so callers test visibility themselves.
    const float top = static_cast<float>(i) * format.rowHeight - scrollOffset;
    return Rectf(0.0f, top, format.width, top + format.rowHeight).getOffset(listRect.getUpperLeft());
}

float ScrollableSelector::columnLeft(std::size_t column) const
{
    const std::vector<float>& widths = format.columnWidths;
    float x = 0.0f;
    // Adds up the widths of the columns before this one. Widths {100, 50} put column 3 at 100 + 50
    // + 50 = 200; without widths every column starts at 0.
    for (std::size_t k = 0; k < column && !widths.empty(); ++k)
        x += k < widths.size() ? widths[k] : widths.back();
    return x;
}

vec2 ScrollableSelector::columnTextPos(vec2 rowTopLeft, std::size_t column, const std::string& text) const
{
    float x = columnLeft(column);
    // A right-aligned column ends where its own column starts.
    if (column < format.columnAlign.size() && format.columnAlign[column] == 1)
        x -= Draw::textWidth(text, fontSize).x;
    return rowTopLeft + vec2(5.0f + x, 13.0f);
}

void ScrollableSelector::scrollTo(int row, std::size_t count)
{
    // Callers may pass a row out of range, as the wheel and the thumb do; it is limited here. Only
    // the target moves, and update brings the rows there.
    const int next = std::min(std::max(0, row), maxTop(count));
    if (next == topRow)
        return;
    topRow = next;
    scrollTarget = static_cast<float>(topRow) * format.rowHeight;
    dirty = true;
}

void ScrollableSelector::showRow(int i)
{
    // With 5 visible rows from row 0, asking for row 7 makes row 3 the first, so 3 to 7 show. A
    // row already in view changes nothing.
    const std::size_t count = getItems().size();
    if (i < topRow)
        scrollTo(i, count);
    else if (i >= topRow + format.visibleRows)
        scrollTo(i - format.visibleRows + 1, count);
}

void ScrollableSelector::scrollToTrack(float y, std::size_t count)
{
    // The share may fall outside 0 to 1 when a drag leaves the bar; scrollTo limits the result.
    // With a highest first row of 10, a pointer 34% down the track gives 3.4, rounded to row 3.
    const float share = (y - scrollbarRect.y1) / scrollbarRect.getHeight();
    scrollTo(static_cast<int>(std::lround(static_cast<float>(maxTop(count)) * share)), count);
}

void ScrollableSelector::updateHoverRow(const std::vector<SelectorItemRef>& items)
{
    // Works from the stored pointer position, so update can find the new row under a resting mouse
    // while the list glides.
    const vec2 p(lastMouseEvent.getPos());
    int row = -1;
    if (contains(scrollbarRect, p) && hasScrollbar(items.size())) {
        row = -1;
    } else if (contains(listRect, p)) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (contains(rowRect(i), p)) {
                row = i;
                break;
            }
    }
    if (row != hoverRow) {
        hoverRow = row;
        dirty = true;
    }
}

void ScrollableSelector::update()
{
    const std::vector<SelectorItemRef> items = getItems();
    const std::size_t count = items.size();
    // A hidden selector notices the change once shown: choosing an item may act on a device (a
    // pixel prop blinks), which belongs to the moment the list is on screen.
    if (count != lastItemCount && !hidden) {
        dirty = true;
        lastItemCount = static_cast<unsigned>(count);
        // When the list shrinks, the old first row may be past the new limit: at row 5 of 10 items
        // with 5 visible, dropping to 7 items moves it to row 2.
        if (topRow > maxTop(count)) {
            topRow = maxTop(count);
            scrollTarget = static_cast<float>(topRow) * format.rowHeight;
        }
        // Whenever the list changes size it ends up with a selection.
        if (count > 0 && std::none_of(items.begin(), items.end(), [](const SelectorItemRef& it) { return it->isSelected(); }))
            items.front()->select();
    }
    // Each update covers half the remaining distance: a move from 0 to 40 goes through 20, 30, 35
    // and so on. The jump at under half a unit makes the two values exactly equal, which ends the
    // animation and its redraws.
    if (scrollOffset != scrollTarget) {
        if (std::abs(scrollTarget - scrollOffset) < 0.5f)
            scrollOffset = scrollTarget;
        else
            scrollOffset += (scrollTarget - scrollOffset) * 0.5f;
        updateHoverRow(items);
        dirty = true;
    }
}

void ScrollableSelector::mouseMove(fw::MouseEvent& event)
{
    if (!reacts())
        return;
    lastMouseEvent = event;
    updateHoverRow(getItems());
}

void ScrollableSelector::mouseWheel(fw::MouseEvent& event)
{
    if (!reacts() || event.isHandled())
        return;
    // Stored before the list test, so a wheel event outside the list still clears the hover row.
    // Such an event is left unhandled for others.
    lastMouseEvent = event;
    const std::vector<SelectorItemRef> items = getItems();
    updateHoverRow(items);
    if (!contains(listRect, vec2(event.getPos())))
        return;
    // A positive increment scrolls towards the first item.
    scrollTo(topRow - static_cast<int>(event.getWheelIncrement()), items.size());
    event.setHandled();
}

void ScrollableSelector::mouseDown(fw::MouseEvent& event)
{
    if (!reacts() || event.isHandled() || event.getInitiator() != fw::MouseEvent::Left)
        return;
    const std::vector<SelectorItemRef> items = getItems();
    const vec2 p(event.getPos());
    // A press anywhere on the bar, not just on the thumb, jumps to that place and starts the drag.
    if (contains(scrollbarRect, p) && hasScrollbar(items.size())) {
        draggingThumb = true;
        scrollToTrack(p.y, items.size());
        event.setHandled();
        return;
    }
    if (!contains(listRect, p))
        return;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (!contains(rowRect(i), p))
            continue;
        // Every item is deselected first, the clicked one included, so an earlier selection cannot
        // remain beside the new one.
        for (const SelectorItemRef& item : items)
            item->deselect();
        items[static_cast<std::size_t>(i)]->select();
        dirty = true;
        event.setHandled();
        return;
    }
}

void ScrollableSelector::mouseDrag(fw::MouseEvent& event)
{
    if (!reacts() || !draggingThumb)
        return;
    // Only the height counts, so the drag goes on when the pointer slips sideways off the bar.
    scrollToTrack(static_cast<float>(event.getY()), getItems().size());
}

void ScrollableSelector::mouseUp(fw::MouseEvent&)
{
    // Cleared without any test, so a release outside the widget, or after it was hidden, still
    // ends the drag.
    draggingThumb = false;
}

std::vector<std::string> ScrollableSelector::fittedTexts(const std::vector<std::string>& texts) const
{
    // Room between a left-aligned text and whatever follows it in the row.
    constexpr float gap = 8.0f;
    std::vector<std::string> out = texts;
    for (std::size_t j = 0; j < texts.size(); ++j) {
        if (j < format.columnAlign.size() && format.columnAlign[j] == 1)
            continue;
        // Measured from a row at x 0, which is enough because only the distance matters. With two
        // left-aligned columns of widths {100, 200} in a 300 wide list, the texts start at 5 and
        // 105: the first gets 105 - 8 - 5 = 92, the second 288 - 8 - 105 = 175. A right-aligned
        // neighbour's start depends on its own text width.
        const float start = columnTextPos(vec2(0.0f), j, texts[j]).x;
        const float end = j + 1 < texts.size() ? columnTextPos(vec2(0.0f), j + 1, texts[j + 1]).x
                                               : format.width - scrollbarWidth;
        // Columns without widths of their own share one place: nothing to cut to.
        if (end > start)
            out[j] = utils::fitText(texts[j], true, std::max(0.0f, end - gap - start), fontSize);
    }
    return out;
}

void ScrollableSelector::drawTexts(const std::vector<std::string>& texts, vec2 rowTopLeft, const ColorA& color) const
{
    const std::vector<std::string> shown = fittedTexts(texts);
    for (std::size_t j = 0; j < shown.size(); ++j)
        Draw::text(shown[j], columnTextPos(rowTopLeft, j, shown[j]), color, 0, fontSize);
}

void ScrollableSelector::draw()
{
    if (!isVisible())
        return;
    const std::vector<SelectorItemRef> items = getItems();
    const std::size_t count = items.size();
    Draw::rect(listRect, ColorA(format.listColor, 1.0f));
    // Rows partly under the header or footer are drawn, then covered by them.
    for (int i = 0; i < static_cast<int>(count); ++i) {
        const Rectf row = rowRect(i);
        // Tested against the whole widget, so a row partly behind the header or footer still
        // passes, while one wholly behind them is skipped.
        if (row.y1 <= rect.y1 || row.y2 >= rect.y2)
            continue;
        SelectorItem& item = *items[static_cast<std::size_t>(i)];
        if (i == hoverRow)
            Draw::rect(row, format.hoverColor);
        // Painted after the hover colour, so an opaque selection colour wins on a row that has
        // both.
        if (item.isSelected())
            Draw::rect(row, format.selectedColor);
        drawTexts(item.getTexts(), row.getUpperLeft(), ColorA(format.textColor, 1.0f));
    }
    Draw::rect(headerRect, ColorA(format.frameColor, 1.0f));
    drawTexts(format.headers, headerRect.getUpperLeft(), ColorA(format.headerTextColor, 1.0f));
    Draw::rect(footerRect, ColorA(format.frameColor, 1.0f));
    if (!hasScrollbar(count))
        return;
    Draw::rect(scrollbarRect, ColorA(format.listColor, 1.0f));
    const float track = scrollbarRect.getHeight();
    const float n = static_cast<float>(count);
    // A long list keeps a thumb that can be seen and taken: it then moves over the rest of the track.
    constexpr float leastThumb = 16.0f;
    // With a track of 100 and 5 of 50 items visible the share is 10, raised to 16. The inner
    // minimum keeps the thumb from outgrowing a track shorter than that.
    const float thumbHeight = std::max(static_cast<float>(format.visibleRows) * track / n, std::min(leastThumb, track));
    const float scrollRoom = static_cast<float>(maxTop(count)) * format.rowHeight;
    // Follows the gliding scrollOffset, not topRow, so the thumb moves along with the rows. A
    // thumb of 16 on a track of 100 has 84 to travel, and stands 42 down at half scroll.
    const float thumbTop = scrollbarRect.y1 + (scrollRoom > 0.0f ? scrollOffset / scrollRoom : 0.0f) * (track - thumbHeight);
    Rectf thumb(scrollbarRect.x1, thumbTop, scrollbarRect.x2, thumbTop + thumbHeight);
    // Shrinks only what is painted: a 12 by 16 thumb shows as 4 by 8.
    thumb.inflate(vec2(-4.0f, -4.0f));
    Draw::rect(thumb, ColorA(format.thumbColor, 1.0f));
}

} // namespace ks
