// The pane layout of the main window: the regions at both content scales and for a small
// window, and the three dividers (snapping, easing, grip tabs, double clicks, cursors).
#include "GuiFixture.h"

#include "draw/ViewStack.h"
#include "ui/Content.h"

namespace ks {
namespace {

using test::GuiFixture;

void expectRect(const Rectf& r, float x1, float y1, float x2, float y2, const char* what)
{
    EXPECT_EQ(r, Rectf(x1, y1, x2, y2)) << what;
}

class GuiLayoutTest : public GuiFixture, public ::testing::WithParamInterface<float> {};

TEST_P(GuiLayoutTest, RegionsOfTheDefaultSizesTileTheWindow)
{
    ViewStack::setContentScale(GetParam());
    build();
    expectRect(gui->menuRect, 0, 0, 1280, 28, "menu");
    expectRect(gui->libraryRect, 0, 29, 400, 403, "library");
    expectRect(gui->previewRect, 400, 29, 1280, 403, "preview");
    expectRect(gui->libraryToolsRect, 0, 404, 244, 431, "library tools");
    expectRect(gui->timelineToolsRect, 244, 404, 1280, 431, "timeline tools");
    expectRect(gui->optionsRect, 0, 431, 250, 776, "options");
    expectRect(gui->timelineRect, 250, 431, 1280, 776, "timeline");
    expectRect(gui->statusRect, 0, 776, 1280, 800, "status");
    // The panes took their regions.
    ASSERT_EQ(gui->windows.size(), 8u);
    EXPECT_EQ(gui->windows[6]->parentRect, gui->timelineRect);
    EXPECT_EQ(gui->windows[7]->viewRect, gui->statusRect);
    frame();

    app->setWindowSize({640, 480});
    gui->resize();
    expectRect(gui->windowRect, 0, 0, 800, 600, "small window");
    expectRect(gui->statusRect, 0, 576, 800, 600, "small status");
    expectRect(gui->previewRect, 400, 29, 800, 203, "small preview");
}

TEST_P(GuiLayoutTest, LibraryDividerFoldsToTheLeftAndItsGripOpensIt)
{
    ViewStack::setContentScale(GetParam());
    build();
    move(400, 200);
    EXPECT_EQ(cursorType, 0);
    press(400, 200);
    EXPECT_TRUE(gui->windows[1]->liveResize);
    drag(25, 200);
    EXPECT_EQ(gui->libraryWidth, 25.0f);
    release(25, 200);
    EXPECT_FALSE(gui->windows[1]->liveResize);
    settle();
    EXPECT_EQ(gui->libraryWidth, 0.0f);
    EXPECT_EQ(gui->libraryGripRect(), Rectf(0, 186, 10, 246));
    // The tab lights up under the mouse; a click eases the library back.
    move(5, 200);
    EXPECT_EQ(gui->libraryGripColor, Color(0.2421f, 0.2421f, 0.2578f));
    press(5, 200);
    release(5, 200);
    settle();
    EXPECT_EQ(gui->libraryWidth, 400.0f);
    EXPECT_EQ(gui->libraryRect.x2, 400.0f);
}

INSTANTIATE_TEST_SUITE_P(ContentScale, GuiLayoutTest, ::testing::Values(1.0f, 2.0f));

TEST_F(GuiFixture, OptionsDividerStaysWithinItsBandAndSettlesFoldedOrOpen)
{
    struct Case {
        int dragTo;
        float whileDragged;
        float settled;
    };
    // Pressed at 250 each time.
    const Case cases[] = {
        {300, 250.0f, 250.0f}, // beyond the default: stays
        {5, 10.0f, 10.0f},     // never under 10
        {220, 220.0f, 10.0f},  // released 30 left of the press: folds
        {240, 240.0f, 250.0f}, // 10 left: springs back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragTo);
        ActionCbRegistry::clearAll();
        build();
        move(250, 600);
        EXPECT_EQ(cursorType, 0);
        press(250, 600);
        drag(c.dragTo, 600);
        EXPECT_EQ(gui->optionsWidth, c.whileDragged);
        release(c.dragTo, 600);
        settle();
        EXPECT_EQ(gui->optionsWidth, c.settled);
    }
}

TEST_F(GuiFixture, DoubleClickOnTheOptionsDividerFoldsAndRestoresIt)
{
    build();
    move(250, 600);
    press(250, 600);
    release(250, 600);
    // The second press's release comes before the next frame; it leaves the fold alone.
    doubleClick(250, 600);
    release(250, 600);
    settle();
    EXPECT_EQ(gui->optionsWidth, 0.0f);
    EXPECT_EQ(gui->optionsGripRect(), Rectf(0, 573.5f, 10, 633.5f));
    // Folded: the tab shows at the left edge, and the divider sits at x 0.
    move(0, 500);
    doubleClick(0, 500);
    release(0, 500);
    settle();
    EXPECT_EQ(gui->optionsWidth, 250.0f);
}

TEST_F(GuiFixture, CornerOfTwoDividersMovesBoth)
{
    build();
    move(400, 403);
    EXPECT_EQ(cursorType, 2);
    press(400, 403);
    drag(500, 300);
    release(500, 300);
    EXPECT_EQ(gui->libraryWidth, 500.0f);
    EXPECT_EQ(gui->timelineHeight, 500.0f);
    EXPECT_EQ(gui->previewRect, Rectf(500, 29, 1280, 300));
}

TEST_F(GuiFixture, HorizontalDividerSnapsUnderTheMenuAndLeavesTheSnapWhereTheMouseIs)
{
    build();
    move(600, 403);
    EXPECT_EQ(cursorType, 1);
    press(600, 403);
    drag(600, 10);
    EXPECT_TRUE(gui->timelineSnapped);
    frame();
    // Back in the middle while the snap still eases: the lower part stays with the mouse.
    drag(600, 400);
    EXPECT_FALSE(gui->timelineSnapped);
    for (int i = 0; i < 30; ++i) {
        frame();
        ASSERT_EQ(gui->timelineHeight, 400.0f) << "frame " << i;
    }
    release(600, 400);

    // Held above the menu, the snap settles at H - 28.
    move(600, 400);
    press(600, 400);
    drag(600, 10);
    release(600, 10);
    settle();
    EXPECT_EQ(gui->timelineHeight, 772.0f);
    EXPECT_EQ(gui->libraryRect.y2, 28.0f);
}

TEST_F(GuiFixture, LeavingADividerGivesTheArrowBackOnce)
{
    build();
    move(400, 200);
    EXPECT_EQ(cursorType, 0);
    move(700, 200);
    EXPECT_EQ(cursorType, -1);
    // A pane's own cursor is left alone by later moves.
    cursorType = 3;
    move(710, 200);
    EXPECT_EQ(cursorType, 3);
}

// Records what reaches a pane.
class ProbeContent : public Content {
public:
    using Content::Content;
    void mouseDown(fw::MouseEvent&) override { ++presses; }
    void mouseDoubleClick(fw::MouseEvent&) override { ++doubleClicks; }
    int presses = 0;
    int doubleClicks = 0;
};

TEST_F(GuiFixture, DoubleClickOnADividerResetsItAndReachesNoPane)
{
    build();
    auto& timeline = *gui->windows[6];
    auto probe = std::make_shared<ProbeContent>(timeline.contentRect, timeline.viewRect);
    timeline.addContent(probe);
    dragDivider({600, 403}, {600, 300});
    EXPECT_EQ(gui->timelineHeight, 500.0f);
    probe->presses = 0;
    move(600, 300);
    doubleClick(600, 300);
    EXPECT_EQ(probe->doubleClicks, 0);
    EXPECT_EQ(probe->presses, 0);
    settle();
    EXPECT_EQ(gui->timelineHeight, 397.0f);
    // Away from the dividers the pane gets it.
    move(700, 600);
    doubleClick(700, 600);
    EXPECT_EQ(probe->doubleClicks, 1);
}

} // namespace
} // namespace ks
