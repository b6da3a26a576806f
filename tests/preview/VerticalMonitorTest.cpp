/*
 * Tests the monitor that shows each group of the list as a vertical column with its name below.
 * The layout tests call computeLayout directly with a count and an area and need no monitor. The
 * fixture tests fill the list, build a monitor with make and then read its bar rectangles, its
 * pixels or the selection it changes. The monitor lays itself out in update, so a change of mode
 * or group count has to be followed by that call before anything is checked.
 */
#include "MonitorFixture.h"

#include "core/ActionIds.h"
#include "core/CursorState.h"
#include "preview/VerticalMonitor.h"

namespace ks {
namespace {

using test::MonitorFixture;

// A column is 8.4 % of the area's height wide, so 25.2 at 300. Five fit in one row with gaps of
// (600 - 5 * 25.2) / 6 = 79. Twenty in one row would leave gaps of under 5, so they go into two
// rows of ten, each (300 - 20) / 2 - 20 = 120 high.
TEST(VerticalMonitorLayout, columnsTakeRowsWhenOneRowWouldCrowdThem)
{
    struct Case {
        const char* name;
        std::size_t n;
        Rectf area;
        int rows;
        int cols;
        float gap;
        float barH;
        float colGap;
        // The number of columns laid out, which can be less than n: 12 rows of 15 hold 180 of the
        // 1000 groups, and the rest get no rectangle.
        std::size_t bars;
    };
    const std::vector<Case> cases = {
        {"5 in 600 x 300", 5, Rectf(0, 0, 600, 300), 1, 5, 24.0f, 252.0f, 79.0f, 5},
        {"20 in 600 x 300", 20, Rectf(0, 0, 600, 300), 2, 10, 20.0f, 120.0f, 348.0f / 11.0f, 20},
        {"1000 in 600 x 300: 12 rows of 15", 1000, Rectf(0, 0, 600, 300), 12, 15, 20.0f, 280.0f / 12.0f - 20.0f,
         (600.0f - 15 * 25.2f) / 16.0f, 180},
        {"width between one and 1.5 columns", 3, Rectf(0, 0, 30, 300), 12, 1, 20.0f, 280.0f / 12.0f - 20.0f,
         (30.0f - 25.2f) / 2.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VerticalMonitor::Layout l = VerticalMonitor::computeLayout(c.n, c.area);
        EXPECT_NEAR(l.barW, 25.2f, 1e-4f);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.cols, c.cols);
        EXPECT_NEAR(l.gap, c.gap, 1e-4f);
        EXPECT_NEAR(l.barH, c.barH, 1e-3f);
        EXPECT_NEAR(l.colGap, c.colGap, 1e-3f);
        ASSERT_EQ(l.bars.size(), c.bars);
        EXPECT_NEAR(l.bars[0].x1, c.colGap, 1e-3f);
        EXPECT_NEAR(l.bars[0].y1, c.gap, 1e-3f);
        const Rectf& last = l.bars.back();
        // Rows fill from the left, so integer division gives the row of the last bar: for 20 bars
        // in 10 columns, 19 / 10 = 1, with its top at 20 + 1 * (20 + 120) = 160.
        const int lastRow = static_cast<int>((c.bars - 1) / static_cast<std::size_t>(c.cols));
        EXPECT_NEAR(last.y1, c.gap + static_cast<float>(lastRow) * (c.gap + c.barH), 1e-2f);
        EXPECT_NEAR(last.getHeight(), c.barH, 1e-3f);
    }
    const VerticalMonitor::Layout five = VerticalMonitor::computeLayout(5, Rectf(0, 0, 600, 300));
    // The fifth column has five gaps and four columns to its left, 395 + 100.8 = 495.8.
    EXPECT_NEAR(five.bars[4].x1, 5 * 79.0f + 4 * 25.2f, 1e-3f);
    EXPECT_NEAR(five.columnWidth, 120.0f, 1e-4f);
}

// An empty bar list is how the layout says that nothing fits. The rows and the negative height are
// still reported, so callers have to go by bars and not by rows or barH.
TEST(VerticalMonitorLayout, noColumnsWithoutRoomForOne)
{
    // H 200, W 20: one column in 12 rows of height -5.
    const VerticalMonitor::Layout low = VerticalMonitor::computeLayout(3, Rectf(0, 0, 20, 200));
    EXPECT_EQ(low.rows, 12);
    EXPECT_NEAR(low.barH, -5.0f, 1e-4f);
    EXPECT_TRUE(low.bars.empty());
    // Narrower than one column (8.4 % of the height).
    EXPECT_TRUE(VerticalMonitor::computeLayout(3, Rectf(0, 0, 16.7f, 200)).bars.empty());
    EXPECT_EQ(VerticalMonitor::computeLayout(3, Rectf(0, 0, 16.9f, 200)).cols, 1);
    // A single row under 40 high.
    EXPECT_TRUE(VerticalMonitor::computeLayout(1, Rectf(0, 0, 600, 39)).bars.empty());
    EXPECT_TRUE(VerticalMonitor::computeLayout(0, Rectf(0, 0, 600, 300)).bars.empty());
}

class VerticalMonitorTest : public MonitorFixture {
protected:
    // Mode 2 is the one in which this monitor shows. The tooltip request is cleared so that one
    // left from before cannot satisfy a check.
    void SetUp() override
    {
        MonitorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings->previewMode = 2;
        tooltipRequest = {};
    }

    // Set parent and the groups before calling this if the first layout should have them. The
    // update is what fills the bar rectangles and decides whether the monitor is hidden.
    VerticalMonitor& make()
    {
        monitor = std::make_unique<VerticalMonitor>(parent, parent, vec2(0.0f), list, settings);
        monitor->update();
        return *monitor;
    }

    // The position is cut to whole pixels, so a distance under one pixel cannot be tested through
    // it.
    void click(vec2 p)
    {
        fw::MouseEvent event(ivec2(p), fw::MouseEvent::Left, fw::mods::LeftDown);
        monitor->mouseDown(event);
    }

    // The far corner of parent serves as the image size, which holds only while parent starts at
    // the origin.
    std::vector<vec4> drawn()
    {
        return render(ivec2(static_cast<int>(parent.x2), static_cast<int>(parent.y2)), [&] { monitor->draw(); });
    }

    Rectf parent{0, 0, 600, 300};
    std::unique_ptr<VerticalMonitor> monitor;
};

// The area that takes clicks reaches 16 pixels below the column to include the name. The miss
// comes first, while nothing is selected, and a hit both selects the group and queues the scroll
// to it.
TEST_F(VerticalMonitorTest, clickOnAColumnOrItsNameSelectsItsGroup)
{
    addGroups(5);
    make();
    ASSERT_EQ(monitor->getBarRects().size(), 5u);
    const Rectf bar = monitor->getBarRects()[2];
    click(vec2(bar.getCenter().x, bar.y2 + 17));
    EXPECT_EQ(list->getSelectedGroupIndex(), -1) << "17 pixels below";
    EXPECT_TRUE(pendingActions().empty());
    click(vec2(bar.getCenter().x, bar.y2 + 16));
    EXPECT_EQ(list->getSelectedGroupIndex(), 2);
    EXPECT_EQ(pendingActions(), std::vector<int>{action::ScrollToSelectedGroup});

    fw::MouseEvent move(ivec2(bar.getCenter()), fw::MouseEvent::None, 0);
    monitor->mouseMove(move);
    EXPECT_TRUE(tooltipRequest.pending);
    EXPECT_EQ(tooltipRequest.text, "G2");
}

TEST_F(VerticalMonitorTest, shownInModeTwoFollowingTheSizeAndTheGroupCount)
{
    addGroups(5);
    settings->previewMode = 0;
    make();
    EXPECT_TRUE(monitor->hidden);
    parent = Rectf(0, 0, 600, 300);
    settings->previewMode = 2;
    monitor->update();
    EXPECT_FALSE(monitor->hidden);
    EXPECT_EQ(monitor->getBarRects().size(), 5u) << "laid out as it shows";
    // Twenty groups no longer fit in one row, so the same monitor must change to two rows of 120
    // on its next update.
    addGroups(15);
    monitor->update();
    EXPECT_EQ(monitor->getBarRects().size(), 20u);
    EXPECT_NEAR(monitor->getBarRects()[0].getHeight(), 120.0f, 1e-3f);
    settings->previewMode = 3;
    monitor->update();
    EXPECT_TRUE(monitor->hidden);
}

TEST_F(VerticalMonitorTest, columnsPlayTheirElementsAndRedrawWithTheTime)
{
    addGroup("A", 136, {picture(0, 1000, test::plainTexture({255, 0, 0, 255}))});
    addGroup("B", 136);
    make();
    // newRender reports a needed redraw once and then clears it, so the second call is false until
    // the time moves.
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());
    currentTime = 20;
    EXPECT_TRUE(monitor->newRender()) << "the columns animate";
    const std::vector<vec4> pixels = drawn();
    const Rectf a = monitor->getBarRects()[0];
    const Rectf b = monitor->getBarRects()[1];
    // The pixels are stored row by row, and 600 has to match the width of parent.
    auto at = [&](vec2 p) { return pixels[static_cast<std::size_t>(static_cast<int>(p.y) * 600 + static_cast<int>(p.x))]; };
    EXPECT_GT(at(a.getCenter()).r, 0.9f);
    EXPECT_EQ(vec3(at(b.getCenter())), vec3(0.0f)) << "a group without an element keeps only its name";
}

// Uses the 20 x 200 area, where the rows come out at a height of -5. The pictures are red so that
// a column drawn by mistake would light pixels, and the clicks run down the middle, through where
// the single column would stand.
TEST_F(VerticalMonitorTest, invertedColumnsAreNeitherDrawnNorHit)
{
    parent = Rectf(0, 0, 20, 200);
    for (int i = 0; i < 3; ++i)
        addGroup("G" + std::to_string(i), 136, {picture(0, 1000, test::plainTexture({255, 0, 0, 255}))});
    make();
    EXPECT_TRUE(monitor->getBarRects().empty());
    EXPECT_EQ(litPixels(drawn()), 0);
    for (float y = 0; y < 200; y += 5)
        click(vec2(10, y));
    EXPECT_EQ(list->getSelectedGroupIndex(), -1);
}

} // namespace
} // namespace ks
