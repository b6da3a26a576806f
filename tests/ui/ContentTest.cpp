/*
 * Tests a scrollable page of stacked components and the list that switches between pages. Adding a
 * component places it below the earlier ones, layout() repeats the stacking after a change, and
 * resize() turns size and scroll into rectangles. A page answers newRender() from its own redraw
 * flag and those of its components, and clears them as it does so, but only while active. The page
 * writes its content rectangle through a reference, so the fixture's member follows it.
 */
#include "ui/Content.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

// A plain component of a fixed height.
std::shared_ptr<UiComponent> box(Content& page, float height)
{
    auto c = std::make_shared<UiComponent>(page.contentRect, page.viewRect);
    c->localRect = Rectf(0, 0, 50, height);
    return c;
}

class ContentTest : public ::testing::Test {
protected:
    Rectf contentRect{10, 20, 310, 220};
    Rectf viewRect{10, 20, 310, 220};
};

TEST_F(ContentTest, pageRectangleFollowsSizeAndScroll)
{
    Content page(contentRect, viewRect);
    page.activate();
    EXPECT_EQ(contentRect, viewRect);
    page.size = vec2(300, 0);
    page.scroll = vec2(0, 5);
    page.resize();
    // Scrolling down by 5 moves the top from 20 to 15. The page's height is 0, so the bottom is at
    // 15 as well.
    EXPECT_EQ(contentRect, Rectf(10, 15, 310, 15));
}

TEST_F(ContentTest, componentsAreStackedFromTopToBottom)
{
    Content page(contentRect, viewRect);
    auto first = box(page, 30);
    auto second = box(page, 30);
    page.addComponent(first, 10);
    page.addComponent(second, 10);
    EXPECT_EQ(first->offset.y, 0.0f);
    // The second starts after the first one's height and gap, 30 + 10 = 40. The gap after the last
    // component counts too, giving a page height of 80.
    EXPECT_EQ(second->offset.y, 40.0f);
    EXPECT_EQ(page.size.y, 80.0f);
    page.activate();
    EXPECT_EQ(second->rect.y1, viewRect.y1 + 40.0f);

    first->hide();
    // Hiding does not move anything by itself. The new layout skips the hidden component together
    // with its gap.
    page.layout();
    EXPECT_EQ(second->offset.y, 0.0f);
    EXPECT_EQ(page.size.y, 40.0f);
    EXPECT_EQ(second->rect.y1, viewRect.y1) << "layout resizes the components";

    // A bottom-aligned component is placed from the top once it joins the layout.
    Content spaced(contentRect, viewRect);
    auto third = box(spaced, 20);
    third->verticalAlign = 1;
    spaced.addSpace(15);
    spaced.addComponent(third, 5);
    EXPECT_EQ(third->offset.y, 15.0f);
    EXPECT_EQ(third->verticalAlign, 0);
    // The space, the component and its gap add up: 15 + 20 + 5 = 40.
    EXPECT_EQ(spaced.size.y, 40.0f);
}

TEST_F(ContentTest, laterLayoutsCountGapsAsWholeNumbers)
{
    Content page(contentRect, viewRect);
    auto a = box(page, 10);
    auto b = box(page, 10);
    page.addComponent(a, 2.5f);
    page.addComponent(b, 2.5f);
    EXPECT_EQ(b->offset.y, 12.5f);
    // Adding used the full gap, 10 + 2.5 = 12.5. The repeated layout cuts it to 2, which gives an
    // offset of 12 and a height of 2 * (10 + 2) = 24.
    page.layout();
    EXPECT_EQ(b->offset.y, 12.0f);
    EXPECT_EQ(page.size.y, 24.0f);
}

TEST_F(ContentTest, anInactivePageReportsNoChangeAndKeepsItsComponentsFlags)
{
    Content page(contentRect, viewRect);
    auto c = box(page, 10);
    page.addComponent(c, 0);
    EXPECT_FALSE(page.newRender());
    // The flag has to survive the unanswered question, or the component's change would be lost by
    // the time the page becomes active.
    EXPECT_TRUE(c->dirty);

    page.activate();
    EXPECT_TRUE(page.newRender());
    EXPECT_FALSE(c->dirty);
    EXPECT_FALSE(page.newRender());
    c->dirty = true;
    EXPECT_TRUE(page.newRender());

    // Deactivation drops a pending redraw; activation asks for one again.
    page.dirty = true;
    page.deactivate();
    EXPECT_FALSE(page.dirty);
}

TEST_F(ContentTest, aListAsksEveryPageAndSwitchesOnlyToAnotherPage)
{
    ContentList list;
    std::shared_ptr<UiComponent> parts[3];
    for (auto& part : parts) {
        auto page = std::make_shared<Content>(contentRect, viewRect);
        part = box(*page, 10);
        page->addComponent(part, 0);
        list.push(page);
    }
    EXPECT_FALSE(list.get(0)->active);
    EXPECT_TRUE(list.back()->active);
    EXPECT_EQ(list.get(3), nullptr);

    list.activateAll();
    // Uses up the redraws that activation asked for, so the next answer depends on the two flags
    // set below.
    list.newRender();
    parts[1]->dirty = true;
    parts[2]->dirty = true;
    EXPECT_TRUE(list.newRender());
    EXPECT_FALSE(parts[2]->dirty) << "the third page is asked after the second answered";
    EXPECT_FALSE(list.newRender());

    // Every page is active at this point, and switching to an active page does nothing. Page 1 is
    // turned off first so that the call is a real switch.
    list.get(1)->deactivate();
    list.setActive(1);
    EXPECT_TRUE(list.get(1)->active);
    EXPECT_FALSE(list.get(0)->active);
    EXPECT_FALSE(list.get(2)->active);
    // The active page again, or an index past the end: nothing happens.
    list.get(1)->dirty = false;
    list.setActive(1);
    list.setActive(7);
    EXPECT_FALSE(list.get(1)->dirty);
    EXPECT_TRUE(list.get(1)->active);
    EXPECT_FALSE(list.newRenderAt(9));
}

} // namespace
} // namespace ks
