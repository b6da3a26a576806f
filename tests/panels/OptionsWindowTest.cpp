/*
 * Checks how the options window switches between its panels and keeps a scroll position for each.
 * The tests ask for a kind through getOptions, directly or by way of the onShowOptions callback,
 * and then look at which page is active and where its content lies. A pane only 120 high makes the
 * panels overflow, and a moved scroll bar takes effect at the window's next update. The window is
 * built here without a media hub.
 */
#include "PanelFixture.h"

#include "panels/ImgOptions.h"
#include "panels/OptionsWindow.h"
#include "ui/SimpleText.h"

namespace ks {
namespace {

class OptionsWindowTest : public test::PanelFixture {
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        window = std::make_unique<OptionsWindow>(pane, list, preview, nullptr);
    }

    void TearDown() override
    {
        window.reset();
        PanelFixture::TearDown();
    }

    std::shared_ptr<Content> shown() const { return window->activeContent; }
    std::shared_ptr<Content> panel(int kind) const { return window->mOptions.at(kind); }

    // Goes through all pages of the window and not just the shown one, so a panel left active
    // after a switch gives a count above 1.
    int activeCount() const
    {
        int n = 0;
        for (const auto& p : window->contents.pages)
            n += p->active ? 1 : 0;
        return n;
    }

    // Scrolls the shown panel by the bar, as a drag of the handle does.
    void scrollTo(float y)
    {
        window->verticalBar.setOffset(y);
        // The bar holds only the new offset; the update carries it over to the content and to the
        // shown panel's own scroll.
        window->update();
    }

    // A short pane, so that the panels need scrolling.
    Rectf pane{0, 0, 250, 120};
    std::unique_ptr<OptionsWindow> window;
};

TEST_F(OptionsWindowTest, everyKindHasItsPanelAndTheImagePanelShowsFirst)
{
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_TRUE(window->mOptions.count(kind)) << kind;
    EXPECT_TRUE(std::dynamic_pointer_cast<ImgOptions>(shown()));
    EXPECT_EQ(activeCount(), 1);

    window->getOptions(2000);
    EXPECT_TRUE(std::dynamic_pointer_cast<ImgOptions>(shown())) << "an unknown kind changes nothing";
    EXPECT_EQ(activeCount(), 1);

    auto before = panel(3);
    // Kind 3 is already taken, so this second panel must be dropped and the lookup below still
    // give the old pointer.
    window->addOptions(3, std::make_shared<EmptyOptions>(window->contentRect, window->viewRect));
    EXPECT_EQ(panel(3), before) << "the first panel registered for a kind keeps it";
}

TEST_F(OptionsWindowTest, thePlaceholderAsksForASelectionInTheMiddle)
{
    // The test connects the callback to the window itself, turning the element type into the
    // number that the panels are registered under.
    onShowOptions.add([this](ElementType kind) { window->getOptions(static_cast<int>(kind)); });
    onShowOptions.call(ElementType::Grouped);
    auto empty = std::dynamic_pointer_cast<EmptyOptions>(shown());
    ASSERT_TRUE(empty);
    EXPECT_EQ(activeCount(), 1);
    ASSERT_EQ(empty->components.size(), 1u);
    auto text = std::dynamic_pointer_cast<SimpleText>(empty->components.front());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->displayText, "Select element or track.");
    const vec2 centre = text->rect.getCenter();
    EXPECT_NEAR(centre.x, window->contentRect.getCenter().x, 1.0f);
    EXPECT_NEAR(centre.y, window->contentRect.getCenter().y, 1.0f);
}

TEST_F(OptionsWindowTest, eachPanelComesBackAtItsOwnScroll)
{
    // Preconditions for the offsets used below: with a pane of 120, panel 1 must be higher than
    // 180 and panel 3 higher than 140, or the bar could not reach 60 and 20.
    ASSERT_GT(panel(1)->size.y, pane.getHeight() + 60.0f);
    ASSERT_GT(panel(3)->size.y, pane.getHeight() + 20.0f);
    scrollTo(60.0f);
    EXPECT_EQ(panel(1)->scroll.y, 60.0f);

    window->getOptions(3);
    EXPECT_EQ(window->scroll[1], 0.0f) << "a panel never scrolled opens at its top";
    scrollTo(20.0f);

    window->getOptions(1);
    EXPECT_EQ(window->scroll[1], 60.0f);
    // Scrolling down moves the content up, here from 0 to -60.
    EXPECT_FLOAT_EQ(window->contentRect.y1, pane.y1 - 60.0f);
    window->getOptions(3);
    EXPECT_EQ(window->scroll[1], 20.0f);

    // Cleared by hand, so that the mark found below can only come from the repeated getOptions
    // call.
    panel(3)->dirty = false;
    window->getOptions(3);
    EXPECT_TRUE(panel(3)->active);
    EXPECT_TRUE(panel(3)->dirty) << "showing the shown kind again activates it afresh";
    EXPECT_EQ(window->scroll[1], 20.0f);
    EXPECT_EQ(activeCount(), 1);
}

TEST_F(OptionsWindowTest, aWidePanelIsNeverScrolledSideways)
{
    // The panel is far wider than the pane of 250 but lower than its 120, so width is the only
    // direction in which it overflows.
    panel(2)->size = vec2(900.0f, 100.0f);
    window->getOptions(2);
    window->update();
    EXPECT_FALSE(window->horizontalBar.needed);
    // The wheel is tried plain and with Shift, the usual key for scrolling sideways; neither may
    // move the content.
    for (unsigned mods : {0u, unsigned(fw::mods::Shift)}) {
        fw::MouseEvent wheel(ivec2(100, 60), fw::MouseEvent::None, mods, -1.0f);
        window->mouseWheel(wheel);
        window->update();
        EXPECT_EQ(window->scroll[0], 0.0f) << mods;
        EXPECT_FALSE(window->horizontalBar.scrolling);
    }
    EXPECT_FLOAT_EQ(window->contentRect.x1, pane.x1);
}

} // namespace
} // namespace ks
