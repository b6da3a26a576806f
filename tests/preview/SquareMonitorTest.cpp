/*
 * Checks how the monitor lays out one square per track group and how it reacts to clicks, mouse
 * moves, settings and time. The layout test calls static functions with plain numbers; the others
 * build a monitor on the fixture's track list and settings, then read results from its rectangles,
 * the list's selection, the pending actions, the tooltip request or rendered pixels. The parent
 * rectangle and the list have to be ready before make(), which builds the monitor from them and
 * runs its first update().
 */
#include "MonitorFixture.h"

#include "core/ActionIds.h"
#include "core/CursorState.h"
#include "preview/SquareMonitor.h"

namespace ks {
namespace {

using test::MonitorFixture;

TEST(SquareMonitorLayout, squaresFillTheAreaRowByRowWithinTheirCells)
{
    struct Case {
        const char* name;
        std::size_t n;
        vec2 size;
        std::vector<Rectf> squares;
    };
    const float third = 400.0f / 3.0f;
    // Three squares of 133.33 in a height of 200 leave 66.67 free, half of it above, so the row
    // starts at y = 33.33.
    const float top = (200.0f - third) * 0.5f;
    const std::vector<Case> cases = {
        {"3 in 400 x 200: one row", 3, {400, 200},
         {Rectf(0, top, third, top + third), Rectf(third, top, 2 * third, top + third),
          Rectf(2 * third, top, 3 * third, top + third)}},
        {"1 in 1000 x 1000: at most 170, centred", 1, {1000, 1000}, {Rectf(415, 415, 585, 585)}},
        {"1 in 300 x 100: floors to no row, takes one", 1, {300, 100}, {Rectf(100, 0, 200, 100)}},
        {"2 in 10 x 1000: floors to no column", 2, {10, 1000}, {}},
        {"none", 0, {400, 200}, {}},
        {"no area", 3, {0, 200}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The origin (10, 20) may only shift the result: the expected squares are written for an
        // origin of 0 and moved by the same offset below.
        const std::vector<Rectf> squares = SquareMonitor::layoutSquares(c.n, c.size, vec2(10, 20));
        // Fatal on purpose: the loop indexes both lists with the same i.
        ASSERT_EQ(squares.size(), c.squares.size());
        for (std::size_t i = 0; i < squares.size(); ++i) {
            const Rectf want = c.squares[i].getOffset(vec2(10, 20));
            EXPECT_NEAR(squares[i].x1, want.x1, 1e-3f) << i;
            EXPECT_NEAR(squares[i].y1, want.y1, 1e-3f) << i;
            EXPECT_NEAR(squares[i].x2, want.x2, 1e-3f) << i;
            EXPECT_NEAR(squares[i].y2, want.y2, 1e-3f) << i;
        }
    }
    // The drawing area gives up 13 at the left and right and 26 at the bottom, so a square of 100
    // keeps 74 x 74 and its top edge.
    EXPECT_EQ(SquareMonitor::drawingArea(Rectf(0, 0, 100, 100)), Rectf(13, 0, 87, 74));
}

class SquareMonitorTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so this one has to
        // stop itself.
        if (HasFatalFailure())
            return;
        tooltipRequest = {};
    }

    SquareMonitor& make()
    {
        // Replaces an earlier monitor, so a test may call this again after changing parent or
        // list. The update() fills the rectangles the tests read next.
        monitor = std::make_unique<SquareMonitor>(parent, parent, vec2(0.0f), list, settings);
        monitor->update();
        return *monitor;
    }

    // The conversion to ivec2 drops fractions: 252.67 arrives as 252.
    static fw::MouseEvent at(vec2 p) { return fw::MouseEvent(ivec2(p), fw::MouseEvent::Left, fw::mods::LeftDown); }

    void click(vec2 p)
    {
        fw::MouseEvent event = at(p);
        monitor->mouseDown(event);
    }

    std::string tooltipAt(vec2 p)
    {
        // Cleared first, so the answer belongs to this move and not to an earlier one. "(none)"
        // keeps a missing request apart from an empty text.
        tooltipRequest = {};
        fw::MouseEvent event = at(p);
        monitor->mouseMove(event);
        return tooltipRequest.pending ? tooltipRequest.text : std::string("(none)");
    }

    // Lit pixels of the monitor drawn into a black target of the parent's size.
    std::vector<vec4> drawn()
    {
        // The far corner serves as the size, which holds while parent starts at 0, 0.
        return render(ivec2(static_cast<int>(parent.x2), static_cast<int>(parent.y2)), [&] { monitor->draw(); });
    }

    Rectf parent{0, 0, 400, 200};
    std::unique_ptr<SquareMonitor> monitor;
};

TEST_F(SquareMonitorTest, clickOnADrawingAreaSelectsItsGroupAndTheNameStripNothing)
{
    addGroups(3);
    make();
    ASSERT_EQ(monitor->getItemRects().size(), 3u);
    const Rectf item = monitor->getItemRects()[1];
    // The middle square of three starts at 133.33, 33.33, so its drawing area ends at 253.67,
    // 140.67. The click lands just inside that corner, at 252, 139.
    click(vec2(item.x2 - 1, item.y2 - 1));
    EXPECT_EQ(list->getSelectedGroupIndex(), 1);
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ScrollToSelectedGroup});

    // Both results of the first click have to go, or the checks below would see them again.
    pendingActions().clear();
    list->deselectAll();
    // Five below the drawing area is still within the square's bottom strip of 26.
    click(vec2(item.getCenter().x, item.y2 + 5));
    EXPECT_EQ(list->getSelectedGroupIndex(), -1);
    EXPECT_TRUE(pendingActions().empty());

    EXPECT_EQ(tooltipAt(vec2(item.getCenter().x, item.y2 + 5)), "G1") << "the name strip shows the name";
    EXPECT_EQ(tooltipAt(vec2(item.x1 - 5, item.getCenter().y)), "(none)") << "between the squares";

    // The centre would select the group if the event were fresh, so an index of -1 shows that the
    // handled mark is respected.
    fw::MouseEvent handled = at(item.getCenter());
    handled.setHandled();
    monitor->mouseDown(handled);
    EXPECT_EQ(list->getSelectedGroupIndex(), -1) << "an event already handled";
}

TEST_F(SquareMonitorTest, noGroupsDrawNothingAndShowNoTooltip)
{
    make();
    EXPECT_TRUE(monitor->getItemRects().empty());
    EXPECT_EQ(litPixels(drawn()), 0);
    EXPECT_EQ(tooltipAt(vec2(200, 100)), "(none)");
    click(vec2(200, 100));
    EXPECT_TRUE(pendingActions().empty());

    // The monitor already exists here, so the new groups can reach it only through update().
    addGroups(2);
    monitor->update();
    EXPECT_EQ(monitor->getItemRects().size(), 2u) << "the group count is watched";
}

TEST_F(SquareMonitorTest, shownInTheFirstTwoModesWithoutTheVideo)
{
    make();
    struct Case {
        int mode;
        bool video;
        bool hidden;
    };
    // Mode -1 guards the lower end: a plain "mode < 2" test would show the monitor there.
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{0, true, true}, Case{1, true, true},
                         Case{2, false, true}, Case{3, false, true}, Case{-1, false, true}}) {
        settings->previewMode = c.mode;
        settings->displayVideo = c.video;
        monitor->update();
        EXPECT_EQ(monitor->hidden, c.hidden) << c.mode << " " << c.video;
    }
}

TEST_F(SquareMonitorTest, tooSmallDrawingAreasAreNeitherDrawnNorHit)
{
    // 4 squares of 20: drawing areas of -6 pixels.
    parent = Rectf(0, 0, 40, 40);
    addGroups(4);
    make();
    // The cells exist although nothing in them can be used: a cell from 0 to 20 has a drawing area
    // from x = 13 to 7, which holds no point, not even the cell's centre.
    ASSERT_EQ(monitor->getCellRects().size(), 4u);
    for (const Rectf& square : monitor->getCellRects()) {
        click(square.getCenter());
        EXPECT_EQ(tooltipAt(square.getCenter()), "(none)");
    }
    EXPECT_EQ(list->getSelectedGroupIndex(), -1);
    EXPECT_EQ(litPixels(drawn()), 0);
}

TEST_F(SquareMonitorTest, namesNeedADrawingAreaWiderThan20)
{
    // The 26 taken off leaves drawing areas of 20 and 21, one on each side of the limit.
    for (float side : {46.0f, 47.0f}) {
        SCOPED_TRACE(side);
        parent = Rectf(0, 0, side, side);
        // A fresh list per round; otherwise the second round would lay out two groups.
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
        addGroup("ii", 136);
        list->selectGroupAt(0);
        make();
        const Rectf item = monitor->getItemRects()[0];
        ASSERT_NEAR(item.getWidth(), side - 26.0f, 1e-4f);
        const std::vector<vec4> pixels = drawn();
        int belowOutline = 0;
        // Starts two rows below the drawing area to skip its outline, so what counts is the name:
        // rows 22 to 45 for a side of 46.
        for (int y = static_cast<int>(item.y2) + 2; y < static_cast<int>(side); ++y)
            for (int x = 0; x < static_cast<int>(side); ++x)
                belowOutline += pixels[static_cast<std::size_t>(y * static_cast<int>(side) + x)].r > 0.3f;
        if (side > 46.0f)
            EXPECT_GT(belowOutline, 5);
        else
            EXPECT_EQ(belowOutline, 0);
    }
}

TEST_F(SquareMonitorTest, squaresShowTheCurrentElementsAndRedrawOnTheirChange)
{
    addGroup("A", 4, {picture(0, 1000, test::plainTexture({255, 0, 0, 255})), picture(1000, 2000)});
    make();
    // newRender() uses up the change it reports, so the second call is false. No update() runs
    // between the checks below: the call itself compares the current state with the last one seen.
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());
    // Still inside the first element, 0 to 1000, so the picture stays the same.
    currentTime = 500;
    EXPECT_FALSE(monitor->newRender()) << "the time alone is not watched";
    const Rectf item = monitor->getItemRects()[0];
    std::vector<vec4> pixels = drawn();
    // Pixels are stored row by row, and 400 is the width of the target.
    const vec4 middle = pixels[static_cast<std::size_t>(static_cast<int>(item.getCenter().y) * 400 + static_cast<int>(item.getCenter().x))];
    EXPECT_GT(middle.r, 0.9f);
    // Past 1000 the second element is current, which is a change even though it was given no
    // texture.
    currentTime = 1500;
    EXPECT_TRUE(monitor->newRender()) << "another element";
    list->selectGroupAt(0);
    EXPECT_TRUE(monitor->newRender()) << "the selection";
    isPlaying = true;
    EXPECT_TRUE(monitor->newRender()) << "playing";
}

} // namespace
} // namespace ks
