#include "CustomLayoutFixture.h"

#include "core/Callbacks.h"
#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "preview/CustomMonitor.h"
#include "props/PreviewSettings.h"

#include <cmath>

namespace ks::test {
namespace {

class CustomMonitorTest : public CustomLayoutFixture {
protected:
    void SetUp() override
    {
        CustomLayoutFixture::SetUp();
        settings = PreviewSettings::get();
        settings->previewMode = 3;
        isPlaying = false;
    }

    // The clip starts equal to the parent. The monitor keeps following the fixture's rectangle, so
    // a test can narrow monitorClip after this call. Calling it again replaces the previous
    // monitor.
    std::shared_ptr<CustomMonitor> makeMonitor(float w, float h)
    {
        parent = Rectf(0, 0, w, h);
        monitorClip = parent;
        monitor = CustomMonitor::create(parent, monitorClip, vec2(0.0f), list, settings);
        monitor->update();
        return monitor;
    }

    RectShape screenShape(size_t i) { return monitor->ui->getItemShape(item(i)); }

    static bool finite(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

    std::shared_ptr<PreviewSettings> settings;
    // Both rectangles are declared before the monitor, so they are destroyed after it and outlive
    // its use of them.
    Rectf parent;
    Rectf monitorClip;
    std::shared_ptr<CustomMonitor> monitor;
};

TEST_F(CustomMonitorTest, modeThreeTakesTheKeyPriorityAndLeavingGivesItBack)
{
    addPlainGroups("A");
    // Starts from 0, so that the 1 below can only come from the monitor's update.
    KeyPriority::get() = 0;
    makeMonitor(600, 400);
    EXPECT_EQ(KeyPriority::get(), 1);
    EXPECT_FALSE(monitor->hidden);
    settings->previewMode = 1;
    monitor->update();
    EXPECT_EQ(KeyPriority::get(), 0);
    EXPECT_TRUE(monitor->hidden);
}

TEST_F(CustomMonitorTest, pressesOutsideTheClipAreIgnoredReleasesAlwaysPass)
{
    addPlainGroups("A");
    makeMonitor(600, 400);
    // The item spans x from 100 to 500. With the clip ending at 300, the presses at 310 and 290
    // both hit it, but only the second lies inside the clip.
    monitorClip = Rectf(0, 0, 300, 400);
    // Building the monitor has already taken the priority. Clearing it, and the pending redraw
    // after it, lets the presses show their own effect.
    KeyPriority::get() = 0;
    monitor->newRender();

    // The item fills the middle of the monitor; the press lands on it but outside the clip.
    auto outside = mouseAt(vec2(310, 200));
    monitor->mouseDown(outside);
    EXPECT_EQ(KeyPriority::get(), 0);
    EXPECT_FALSE(named["A"]->isActive());
    EXPECT_FALSE(monitor->newRender());

    auto inside = mouseAt(vec2(290, 200));
    monitor->mouseDown(inside);
    EXPECT_EQ(KeyPriority::get(), 1);
    EXPECT_TRUE(named["A"]->isSelected());
    EXPECT_TRUE(monitor->newRender());

    // A move drag ends on a release far outside the monitor.
    auto drag = mouseAt(vec2(250, 200));
    monitor->mouseDrag(drag);
    EXPECT_TRUE(monitor->ui->moving);
    // If the clip also held back releases, the item would stay in its moving state after the
    // button is up.
    auto up = mouseAt(vec2(900, 900));
    monitor->mouseUp(up);
    EXPECT_FALSE(monitor->ui->moving);
}

TEST_F(CustomMonitorTest, theGridFollowsNewGroupsUntilAnItemIsPlacedByHand)
{
    addPlainGroups("AB");
    makeMonitor(600, 400);
    const vec2 firstPlace = item(0).params.position;
    addPlainGroups("C");
    monitor->update();
    // A third group changes the grid, so the first item has to move while the layout is still
    // automatic.
    EXPECT_NE(item(0).params.position, firstPlace);
    EXPECT_TRUE(options().isAutosetup());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(monitor->ui->viewRect.contains(screenShape(i).getCenter())) << i;

    // One item dragged by hand: a new group leaves the others where they are.
    named["A"]->select();
    // The selection was changed directly on the group, so the editor's active rectangle is brought
    // up to date before the pointer reaches the item.
    monitor->ui->updateActiveRect();
    const vec2 a = screenShape(0).getCenter();
    auto move = mouseAt(a, fw::MouseEvent::None);
    monitor->mouseMove(move);
    auto down = mouseAt(a);
    monitor->mouseDown(down);
    auto drag = mouseAt(a + vec2(10, 0));
    monitor->mouseDrag(drag);
    auto up = mouseAt(a + vec2(10, 0));
    monitor->mouseUp(up);
    EXPECT_FALSE(options().isAutosetup());
    // Taken after the drag has ended the automatic layout. Only the first three items are compared
    // with it, since the new fourth one has no earlier place.
    const auto before = options().getUiParams();
    addPlainGroups("D");
    monitor->update();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(item(i).params, before[i]) << i;
}

TEST_F(CustomMonitorTest, gridShapesForOneOrTwoGroups)
{
    // Up to about 2.6 times as wide as high one group gets a square as high as the area.
    addPlainGroups("A");
    // 600 / 400 = 1.5 is below the limit, so the side is the full height of 400 and the centre
    // lies at 300.
    makeMonitor(600, 400);
    RectShape s = screenShape(0);
    EXPECT_NEAR(s.getSize().x, 400.0f, 0.01f);
    EXPECT_NEAR(s.getSize().y, 400.0f, 0.01f);
    EXPECT_NEAR(s.getCenter().x, 300.0f, 0.01f);

    // Wider still there is less than one row of cells: one row, the square within the area.
    makeMonitor(900, 300);
    s = screenShape(0);
    ASSERT_TRUE(finite(s.getSize()) && finite(s.getCenter()));
    EXPECT_NEAR(s.getSize().y, 300.0f, 0.01f);
    EXPECT_NEAR(s.getSize().x, 300.0f, 0.01f);
    EXPECT_TRUE(Rectf(-0.01f, -0.01f, 900.01f, 300.01f).contains(s.getBounds().getUpperLeft()));
    EXPECT_TRUE(Rectf(-0.01f, -0.01f, 900.01f, 300.01f).contains(s.getBounds().getLowerRight()));

    // Two groups in a very tall, narrow monitor make no column: the items keep their placement
    // and only the final fit runs.
    addPlainGroups("B");
    for (size_t i = 0; i < 2; ++i) {
        item(i).setPosition(vec2(0.0f, i == 0 ? -0.25f : 0.25f), true);
        item(i).setSize(vec2(0.1f), true);
    }
    makeMonitor(100, 2000);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(finite(item(i).params.size) && finite(item(i).params.position)) << i;
        // The final fit may scale the items, but it must keep them on the centre line, in their
        // order and equal in size.
        EXPECT_EQ(item(i).params.position.x, 0.0f);
    }
    EXPECT_LT(item(0).params.position.y, item(1).params.position.y);
    EXPECT_EQ(item(0).params.size, item(1).params.size);
}

TEST_F(CustomMonitorTest, gridOfSeveralGroupsFillsTheMonitor)
{
    addPlainGroups("ABCDEF");
    makeMonitor(600, 400);
    // 3 × 2 cells a third of the area (626 px with the margins) wide; the block fills the width.
    const vec2 centres[6] = {{91.33f, 93.5f}, {300, 93.5f}, {508.67f, 93.5f},
                             {91.33f, 306.5f}, {300, 306.5f}, {508.67f, 306.5f}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const RectShape s = screenShape(i);
        EXPECT_NEAR(s.getCenter().x, centres[i].x, 0.5f);
        EXPECT_NEAR(s.getCenter().y, centres[i].y, 0.5f);
        EXPECT_NEAR(s.getSize().x, s.getSize().y, 0.01f);
    }
}

TEST_F(CustomMonitorTest, redrawsOnlyForAChange)
{
    addPlainGroups("AB");
    makeMonitor(600, 400);
    monitor->newRender();
    EXPECT_FALSE(monitor->newRender());

    isPlaying = true;
    // The start of playing asks for one redraw. The next call returns false although playing goes
    // on, because only the change counts.
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());

    list->selectGroupAt(1);
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());

    made.back()->redraw = true;
    EXPECT_TRUE(monitor->newRender());
    EXPECT_FALSE(monitor->newRender());

    monitor->ui->zoomIn();
    EXPECT_TRUE(monitor->newRender());

    // Hidden, only the dirty flag counts.
    settings->previewMode = 0;
    monitor->update();
    // Uses up the request left by zooming and hiding. The change of isPlaying that follows would
    // count if the monitor were visible.
    monitor->newRender();
    isPlaying = false;
    EXPECT_FALSE(monitor->newRender());
}

TEST_F(CustomMonitorTest, commandsReachEveryItemAndEditsTheFirstWithAnElement)
{
    addPlainGroups("AB");
    auto withElement = makeGroup("C", {{{0, 1000}}});
    // Only this group has an element, so the editing flag must pass over the first item and reach
    // the third.
    withElement->getTracks()[0]->elements[0]->mainSelected = true;
    addGroups({withElement});
    makeMonitor(600, 400);
    ASSERT_EQ(made.size(), 3u);
    for (const auto& v : made)
        EXPECT_GE(v->groupCalls, 1);
    EXPECT_EQ(made[2]->group, withElement);

    monitor->onSelectionLoopStop();
    monitor->onSelectionLoopStart();
    monitor->refreshFboVisualization();
    for (const auto& v : made) {
        EXPECT_EQ(v->loopStops, 1);
        EXPECT_EQ(v->loopStarts, 1);
        EXPECT_EQ(v->fboRefreshes, 1);
    }

    onOptionsEditing.call(true);
    EXPECT_FALSE(made[0]->editing);
    EXPECT_TRUE(made[2]->editing);

    // A monitor destroyed early leaves a listener that does nothing.
    monitor.reset();
    onOptionsEditing.call(false);
    EXPECT_TRUE(made[2]->editing);
}

TEST_F(CustomMonitorTest, resetLayoutReturnsToTheGrid)
{
    addPlainGroups("AB");
    makeMonitor(600, 400);
    const auto grid = options().getUiParams();
    item(0).setPosition(vec2(0.3f, 0.3f), false);
    monitor->resetLayout();
    EXPECT_TRUE(options().isAutosetup());
    // Compares every item's parameters with those of the first layout, right after the reset and
    // without another update.
    EXPECT_EQ(options().getUiParams(), grid);
}

} // namespace
} // namespace ks::test
