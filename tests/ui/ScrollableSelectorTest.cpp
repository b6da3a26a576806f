/*
 * Exercises ScrollableSelector through a small in-memory list: layout, wheel and thumb scrolling,
 * selection, hover and lists that change size. Input handlers move topRow and scrollTarget at
 * once, while scrollOffset catches up over later update() calls, so tests that look at the offset
 * or the hovered row after scrolling call settle() first. The first update() of a non-empty list
 * selects row 0 when nothing is selected. The selection lives in the items themselves and is read
 * back with selectedRows().
 */
#include "UiFixture.h"

#include "ui/ScrollableSelector.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// A row whose selection is a plain flag, so tests can set or clear it behind the selector's back.
// The two texts match the two headers of the fixture's format.
struct Item : SelectorItem {
    explicit Item(std::string name_) : name(std::move(name_)) {}
    std::vector<std::string> getTexts() override { return {name, "7"}; }
    void select() override { selected = true; }
    void deselect() override { selected = false; }
    bool isSelected() override { return selected; }
    std::string name;
    bool selected = false;
};

// Hands out a fresh list on every call, as the device-backed selectors do.
class ListSelector : public ScrollableSelector {
public:
    using ScrollableSelector::ScrollableSelector;
    std::vector<SelectorItemRef> getItems() override
    {
        ++calls;
        // The list is new but refers to the same objects, so a selection made through it shows up
        // in items.
        return {items.begin(), items.end()};
    }
    unsigned getItemCount() override { return static_cast<unsigned>(items.size()); }

    void setCount(std::size_t n)
    {
        items.clear();
        for (std::size_t i = 0; i < n; ++i)
            items.push_back(std::make_shared<Item>("item " + std::to_string(i)));
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->selected)
                rows.push_back(static_cast<int>(i));
        return rows;
    }

    std::vector<std::shared_ptr<Item>> items;
    int calls = 0;
};

// 200 wide, rows of 20, 4 visible: header 0..20, list 20..100, footer 100..120; the scroll bar
// is x 188..200 of the list.
class ScrollableSelectorTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 400, 300};
    Rectf clip{0, 0, 400, 300};
    ScrollableSelector::Format format;

    ScrollableSelectorTest()
    {
        format.width = 200;
        format.rowHeight = 20;
        format.visibleRows = 4;
        format.headers = {"Name", "Bank"};
        // One width for two columns: the last width is repeated for the columns beyond it.
        format.columnWidths = {120};
        format.columnAlign = {0, 1};
    }

    std::unique_ptr<ListSelector> make(std::size_t count)
    {
        auto selector = std::make_unique<ListSelector>(parent, clip, vec2(0, 0), format);
        selector->setCount(count);
        return selector;
    }

    static void wheel(ScrollableSelector& s, float steps, int x = 50, int y = 50)
    {
        fw::MouseEvent event(ivec2(x, y), fw::MouseEvent::None, 0, steps);
        s.mouseWheel(event);
    }
    static void click(ScrollableSelector& s, int x, int y)
    {
        fw::MouseEvent event = test::leftPressAt(x, y);
        s.mouseDown(event);
        fw::MouseEvent release = test::releaseAt(x, y);
        s.mouseUp(release);
    }
    static void settle(ScrollableSelector& s)
    {
        // Twenty frames are ample: the longest scroll used, 120, halves to below 0.5 in eight
        // updates and lands in the ninth.
        for (int i = 0; i < 20; ++i)
            s.update();
    }
};

TEST_F(ScrollableSelectorTest, layoutOfHeaderListFooterAndBar)
{
    auto s = make(10);
    EXPECT_EQ(s->rect, Rectf(0, 0, 200, 120));
    EXPECT_EQ(s->headerRect, Rectf(0, 0, 200, 20));
    EXPECT_EQ(s->listRect, Rectf(0, 20, 200, 100));
    EXPECT_EQ(s->footerRect, Rectf(0, 100, 200, 120));
    EXPECT_EQ(s->scrollbarRect, Rectf(188, 20, 200, 100));
    // Ten rows less the four visible leave 6 as the last top row; three rows fit, so the result
    // stops at 0 instead of -1.
    EXPECT_EQ(s->maxTop(10), 6);
    EXPECT_EQ(s->maxTop(3), 0);
}

TEST_F(ScrollableSelectorTest, thumbAndWheelStayWithinTheList)
{
    auto s = make(10);
    s->update();
    click(*s, 194, 100);  // bottom of the track
    EXPECT_EQ(s->topRow, 6);
    EXPECT_EQ(s->scrollTarget, 120.0f);
    EXPECT_EQ(s->selectedRows(), std::vector<int>{0});  // the bar does not select

    wheel(*s, -1);
    EXPECT_EQ(s->topRow, 6);
    wheel(*s, 2.9f);  // whole steps only, toward zero
    EXPECT_EQ(s->topRow, 4);
    wheel(*s, 10);
    EXPECT_EQ(s->topRow, 0);
    wheel(*s, -100);
    EXPECT_EQ(s->topRow, 6);
    wheel(*s, 1, 50, 110);  // over the footer: no scrolling
    EXPECT_EQ(s->topRow, 6);

    // Dragging the thumb follows the pointer until release.
    fw::MouseEvent down = test::leftPressAt(194, 20);
    s->mouseDown(down);
    EXPECT_EQ(s->topRow, 0);
    fw::MouseEvent drag(ivec2(300, 60), fw::MouseEvent::None, fw::mods::LeftDown);
    s->mouseDrag(drag);
    // y 60 is half way down the track from 20 to 100, so the top row is half of 6. The pointer's x
    // no longer matters once the thumb is held.
    EXPECT_EQ(s->topRow, 3);
    fw::MouseEvent up = test::releaseAt(300, 60);
    s->mouseUp(up);
    fw::MouseEvent late(ivec2(300, 100), fw::MouseEvent::None, fw::mods::LeftDown);
    s->mouseDrag(late);
    EXPECT_EQ(s->topRow, 3);
}

TEST_F(ScrollableSelectorTest, shrinkingListScrollsBackAndAppearingItemsGetASelection)
{
    auto s = make(10);
    s->update();
    wheel(*s, -6);
    settle(*s);
    EXPECT_EQ(s->scrollOffset, 120.0f);
    // update() had selected row 0; the selection moves to row 7, which the shorter list will not
    // have.
    s->items[0]->selected = false;
    s->items[7]->selected = true;

    s->setCount(3);
    s->update();
    EXPECT_EQ(s->topRow, 0);
    EXPECT_EQ(s->scrollTarget, 0.0f);
    EXPECT_EQ(s->selectedRows(), std::vector<int>{0});  // fresh items, none was selected
    settle(*s);
    EXPECT_EQ(s->scrollOffset, 0.0f);

    // A list that keeps its size keeps an empty selection; one whose size changes gets one.
    s->items[0]->selected = false;
    s->update();
    EXPECT_TRUE(s->selectedRows().empty());
    s->items.push_back(std::make_shared<Item>("new"));
    // Already selected when update() sees the size go from 3 to 4, so this row is kept and row 0
    // is not chosen.
    s->items[2]->selected = true;
    s->update();
    EXPECT_EQ(s->selectedRows(), std::vector<int>{2});
}

TEST_F(ScrollableSelectorTest, emptyListHasNoSelectionNoBarAndIgnoresClicks)
{
    auto s = make(0);
    s->update();
    click(*s, 50, 30);
    click(*s, 194, 90);
    EXPECT_FALSE(s->draggingThumb);
    EXPECT_EQ(s->topRow, 0);
    fw::MouseEvent move = test::mouseMoveAt(50, 30);
    s->mouseMove(move);
    EXPECT_EQ(s->hoverRow, -1);
}

TEST_F(ScrollableSelectorTest, aClickSelectsExactlyOneRowAlsoOnTheBarAreaOfAShortList)
{
    auto s = make(4);
    s->update();
    click(*s, 50, 65);  // row 2
    EXPECT_EQ(s->selectedRows(), std::vector<int>{2});
    click(*s, 194, 45);  // the bar area of a list that needs no bar: row 1
    EXPECT_FALSE(s->draggingThumb);
    EXPECT_EQ(s->selectedRows(), std::vector<int>{1});
    click(*s, 50, 10);  // header
    click(*s, 50, 110);  // footer
    EXPECT_EQ(s->selectedRows(), std::vector<int>{1});
    fw::MouseEvent right = test::rightPressAt(50, 85);
    s->mouseDown(right);
    EXPECT_EQ(s->selectedRows(), std::vector<int>{1});

    s->hide();
    // y 85 would be row 3, but a hidden selector takes no clicks.
    click(*s, 50, 85);
    EXPECT_EQ(s->selectedRows(), std::vector<int>{1});
}

TEST_F(ScrollableSelectorTest, hoverRowFollowsPointerAndScroll)
{
    auto s = make(10);
    s->update();
    fw::MouseEvent move = test::mouseMoveAt(50, 45);
    s->mouseMove(move);
    EXPECT_EQ(s->hoverRow, 1);
    wheel(*s, -2);
    settle(*s);
    // No mouse move came in between: update() works the row out again for the resting pointer, 1 +
    // 2 = 3.
    EXPECT_EQ(s->hoverRow, 3);
    fw::MouseEvent onBar = test::mouseMoveAt(194, 45);
    s->mouseMove(onBar);
    EXPECT_EQ(s->hoverRow, -1);
    fw::MouseEvent onHeader = test::mouseMoveAt(50, 10);
    s->mouseMove(onHeader);
    EXPECT_EQ(s->hoverRow, -1);
}

TEST_F(ScrollableSelectorTest, scrollingHalvesTheDistanceEachFrameThenLands)
{
    auto s = make(10);
    s->update();
    wheel(*s, -3);
    EXPECT_EQ(s->scrollTarget, 60.0f);
    // Halves are exact in binary, so these floats can be compared for equality. A remainder of
    // 0.9375 is still halved, while at 0.46875 the next update lands on the target.
    const float remaining[] = {30, 15, 7.5f, 3.75f, 1.875f, 0.9375f, 0.46875f, 0};
    for (float r : remaining) {
        s->update();
        EXPECT_EQ(s->scrollTarget - s->scrollOffset, r);
    }
    EXPECT_EQ(s->scrollOffset, 60.0f);
}

TEST_F(ScrollableSelectorTest, rightAlignedColumnEndsWhereItsColumnStarts)
{
    format.columnWidths = {60, 40, 20};
    format.columnAlign = {0, 0, 0, 1};
    auto s = make(1);
    const std::string text = "128";
    const vec2 at = s->columnTextPos(vec2(0, 20), 3, text);
    EXPECT_FLOAT_EQ(at.x + Draw::textWidth(text, 13).x, 125.0f);  // 60 + 40 + 20 (repeated) + 5
    EXPECT_EQ(at.y, 33.0f);
    // Left alignment starts the text at the column's base, 60 + 5; right alignment, as above,
    // subtracts the text width from that base.
    EXPECT_EQ(s->columnTextPos(vec2(0, 20), 1, text), vec2(65, 33));
}

// The device list changes between two calls: each handler counts the one list it took.
class ShrinkingSelector : public ListSelector {
public:
    using ListSelector::ListSelector;
    std::vector<SelectorItemRef> getItems() override
    {
        // The item is removed after the list is taken, so a second call would return one row fewer
        // than the caller already holds. The last item stays.
        auto list = ListSelector::getItems();
        if (items.size() > 1)
            items.pop_back();
        return list;
    }
    unsigned getItemCount() override { return 10; }  // stale
};

TEST_F(ScrollableSelectorTest, eachCallWorksOnOneSnapshotOfAChangingList)
{
    ShrinkingSelector s(parent, clip, vec2(0, 0), format);
    s.setCount(10);
    s.update();
    EXPECT_EQ(s.lastItemCount, 10u);
    // A second getItems() within one update() would have made this 2.
    EXPECT_EQ(s.calls, 1);
    wheel(s, -10);
    settle(s);
    s.draw();
    click(s, 50, 95);
    fw::MouseEvent move = test::mouseMoveAt(50, 95);
    s.mouseMove(move);
    s.draw();
    settle(s);
    // Two runs of twenty updates take far more than nine lists, so the list has shrunk to its last
    // item and the scroll position had to follow it back to 0.
    EXPECT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.topRow, 0);
    EXPECT_LE(s.hoverRow, 0);
}

} // namespace
} // namespace ks
