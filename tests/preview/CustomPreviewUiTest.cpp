#include "CustomLayoutFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "media/MediaPlayback.h"
#include "timeline/history/History.h"

#include "support/LogCapture.h"

#include <glm/gtc/constants.hpp>

namespace ks::test {
namespace {

class CustomPreviewUiTest : public CustomLayoutFixture {
protected:
    void SetUp() override
    {
        CustomLayoutFixture::SetUp();
        onStoreHistoryStep.add([this] { ++stored; });
    }

    int stored = 0;
};

TEST_F(CustomPreviewUiTest, clicksCycleThroughOverlappingItems)
{
    addPlainGroups("AB");
    place(0, vec2(0.0f), vec2(0.25f));
    place(1, vec2(0.0625f, 0.0f), vec2(0.25f));
    const vec2 spot(215, 200);

    // Neither is active: the first in list order is chosen on the press.
    auto down = mouseAt(spot);
    ui->mouseDown(down);
    EXPECT_EQ(activeNames(), "A");
    EXPECT_TRUE(named["A"]->isSelected());
    EXPECT_EQ(countAction(action::ScrollToSelectedGroup), 1u);
    auto up = mouseAt(spot);
    ui->mouseUp(up);

    // One of the hit items is active now: the choice waits for the release.
    click(spot);
    EXPECT_EQ(activeNames(), "B");
    EXPECT_EQ(countAction(action::ScrollToSelectedGroup), 2u);
    auto again = mouseAt(spot);
    ui->mouseDown(again);
    EXPECT_EQ(activeNames(), "B");
    auto release = mouseAt(spot);
    ui->mouseUp(release);
    EXPECT_EQ(activeNames(), "A");
    EXPECT_EQ(stored, 0);
}

TEST_F(CustomPreviewUiTest, modifierClickOnTheOnlySelectedGroupDropsIt)
{
    for (unsigned mods : {fw::mods::Shift, fw::mods::Cmd}) {
        SCOPED_TRACE(mods);
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
        ui = std::make_shared<CustomPreviewUi>(&content, &content, list);
        addPlainGroups("ABC");
        place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
        place(1, vec2(0.0f, 0.25f), vec2(0.125f));
        place(2, vec2(0.25f, 0.0f), vec2(0.125f));
        named["A"]->select();
        named["C"]->setActive(true);

        click(vec2(100, 200), mods);
        EXPECT_EQ(activeNames(), "C");
        EXPECT_TRUE(named["C"]->isSelected());
        click(vec2(300, 200), mods);
        EXPECT_EQ(activeNames(), "");
        EXPECT_FALSE(list->hasSelectedGroup());
        // With the modifier, a click on an inactive group adds it as the primary one.
        click(vec2(200, 300), mods);
        click(vec2(100, 200), mods);
        EXPECT_EQ(activeNames(), "AB");
        EXPECT_TRUE(named["A"]->isSelected());
        EXPECT_FALSE(named["B"]->isSelected());
    }
}

TEST_F(CustomPreviewUiTest, droppingTheGrabbedItemMovesNothing)
{
    addPlainGroups("AB");
    place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
    place(1, vec2(0.25f, 0.0f), vec2(0.125f));
    named["A"]->select();
    named["B"]->setActive(true);
    ui->update();
    const auto before = options().getUiParams();
    drag({vec2(100, 200), vec2(120, 200), vec2(140, 200)}, fw::mods::Shift);
    EXPECT_EQ(activeNames(), "B");
    EXPECT_EQ(options().getUiParams(), before);
    EXPECT_EQ(stored, 0);
}

TEST_F(CustomPreviewUiTest, emptySpaceInsideTheBlockClearsTheBandDecidesOutside)
{
    addPlainGroups("AB");
    place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
    place(1, vec2(0.25f, 0.0f), vec2(0.125f));
    auto selectBoth = [&] {
        named["A"]->select();
        named["B"]->setActive(true);
    };

    selectBoth();
    click(vec2(200, 200));
    EXPECT_EQ(activeNames(), "");

    // A band with a modifier keeps what is selected; a plain one replaces it.
    selectBoth();
    drag({vec2(20, 380), vec2(30, 390)}, fw::mods::Shift);
    EXPECT_EQ(activeNames(), "AB");
    drag({vec2(20, 380), vec2(30, 390)});
    EXPECT_EQ(activeNames(), "");
}

TEST_F(CustomPreviewUiTest, bandSelectsOnlyItemsWhollyInside)
{
    addPlainGroups("ABCD");
    place(0, vec2(-0.25f), vec2(0.125f));                                    // 75..125, on the edges
    place(1, vec2(0.1f), vec2(0.25f), glm::quarter_pi<float>());             // turned out of the band
    place(2, vec2(0.375f, -0.25f), vec2(0.125f));                            // right of the band
    place(3, vec2(-0.375f, 0.375f), vec2(0.0625f));                          // elsewhere, selected
    named["D"]->select();

    // From the empty corner, so that the press hits no item; the band is normalised.
    drag({vec2(300, 300), vec2(75, 75)}, fw::mods::Cmd);
    EXPECT_EQ(activeNames(), "AD");
    EXPECT_TRUE(named["D"]->isSelected());

    drag({vec2(300, 300), vec2(75, 75)});
    EXPECT_EQ(activeNames(), "A");
    EXPECT_TRUE(named["A"]->isSelected());

    // Unturned, the second item fits.
    item(1).params.rotation = 0.0f;
    drag({vec2(300, 300), vec2(75, 75)});
    EXPECT_EQ(activeNames(), "AB");
}

TEST_F(CustomPreviewUiTest, resizeKeepsTheAspectAndRefusesTinyOrEndlessSizes)
{
    addPlainGroups("AB");
    place(0, vec2(0.0f), vec2(0.25f, 0.125f));
    place(1, vec2(0.375f), vec2(0.0625f));
    named["A"]->select();
    ui->updateActiveRect();

    struct Case {
        Transform kind;
        vec2 pointer;
    };
    for (const Case& c : {Case{Transform::Width, vec2(300, 210)}, Case{Transform::Height, vec2(205, 250)},
                          Case{Transform::Corner, vec2(300, 300)}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        item(0).params.size = vec2(0.25f, 0.125f);
        ui->updateActiveRect();
        auto e = mouseAt(c.pointer);
        ui->transformation(c.kind, e);
        EXPECT_EQ(item(0).params.size, vec2(0.5f, 0.25f));
        EXPECT_EQ(item(0).params.position, vec2(0.0f));
    }

    // A turned item keeps its own aspect too.
    item(0).params.size = vec2(0.25f, 0.125f);
    item(0).params.rotation = glm::half_pi<float>();
    ui->updateActiveRect();
    auto turned = mouseAt(vec2(210, 300));
    ui->transformation(Transform::Width, turned);
    EXPECT_NEAR(item(0).params.size.x, 0.5f, 1e-4f);
    EXPECT_NEAR(item(0).params.size.y, 0.25f, 1e-4f);

    // Under 3 px on screen: ignored.
    const vec2 before = item(0).params.size;
    auto tiny = mouseAt(vec2(200, 200));
    ui->transformation(Transform::Corner, tiny);
    EXPECT_EQ(item(0).params.size, before);

    // A zero scale makes the size endless: logged and not applied.
    content = Rectf(0, 0, 0, 400);
    ui->setZoom(1.0f);
    LogCapture log;
    auto endless = mouseAt(vec2(300, 300));
    ui->transformation(Transform::Corner, endless);
    EXPECT_TRUE(log.contains("INVALID SIZE: "));
    EXPECT_EQ(item(0).params.size, before);
    EXPECT_EQ(item(1).params.size, vec2(0.0625f));
}

TEST_F(CustomPreviewUiTest, aBlockResizesAsOne)
{
    addPlainGroups("AB");
    place(0, vec2(-0.125f, 0.0f), vec2(0.125f));
    place(1, vec2(0.125f, 0.0f), vec2(0.125f));
    item(0).params.autosetup = true;
    named["A"]->select();
    named["B"]->setActive(true);
    ui->updateActiveRect();
    // The block is 150 × 50 px; its right edge dragged out to 350 doubles it.
    auto e = mouseAt(vec2(350, 200));
    ui->transformation(Transform::Width, e);
    EXPECT_EQ(item(0).params.size, vec2(0.25f));
    EXPECT_EQ(item(0).params.position, vec2(-0.25f, 0.0f));
    EXPECT_EQ(item(1).params.position, vec2(0.25f, 0.0f));
    // A resize leaves the automatic flags as they were.
    EXPECT_TRUE(item(0).params.autosetup);
}

TEST_F(CustomPreviewUiTest, theActiveBlockMovesTogether)
{
    addPlainGroups("ABC");
    place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
    place(1, vec2(0.25f, 0.0f), vec2(0.125f));
    place(2, vec2(0.0f, 0.375f), vec2(0.125f));
    named["A"]->select();
    named["B"]->setActive(true);
    ui->updateActiveRect();

    drag({vec2(100, 200), vec2(120, 210), vec2(140, 220)});
    EXPECT_EQ(item(0).params.position, vec2(-0.15f, 0.05f));
    EXPECT_EQ(item(1).params.position, vec2(0.35f, 0.05f));
    EXPECT_EQ(item(2).params.position, vec2(0.0f, 0.375f));
    // The drag kept the selection.
    EXPECT_EQ(activeNames(), "AB");
    EXPECT_EQ(stored, 1);
}

TEST_F(CustomPreviewUiTest, eachCompletedEditStoresOneUndoStep)
{
    addPlainGroups("AB");
    place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
    place(1, vec2(0.25f, 0.0f), vec2(0.125f));
    named["A"]->select();
    ui->updateActiveRect();
    History history;
    history.setup(list, std::make_shared<MediaPlayback>());

    // A press and release that change nothing store nothing.
    click(vec2(100, 200));
    EXPECT_EQ(stored, 0);

    // The corner handle at (125, 225) drags out to (150, 250).
    drag({vec2(125, 225), vec2(140, 240), vec2(150, 250)});
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(item(0).params.size, vec2(0.25f));

    // Rotation: the ring just outside the lower right corner.
    ui->updateActiveRect();
    drag({vec2(160, 260), vec2(40, 260)});
    EXPECT_EQ(stored, 2);
    EXPECT_NE(item(0).params.rotation, 0.0f);

    // The undo history takes the step and an undo gives the layout back.
    history.update();
    const TrackViewItem::UiParams rotated = item(0).params;
    drag({vec2(100, 200), vec2(100, 180)});
    EXPECT_EQ(stored, 3);
    EXPECT_NE(item(0).params, rotated);
    history.update();
    history.undoRequested = true;
    history.update();
    EXPECT_EQ(item(0).params, rotated);
}

TEST_F(CustomPreviewUiTest, fitFillsTheViewAndResetReturnsToAutomatic)
{
    addPlainGroups("AB");
    place(0, vec2(1.0f, 1.0f), vec2(0.5f, 0.25f));
    place(1, vec2(2.0f, 1.0f), vec2(0.5f, 0.25f));
    content = Rectf(0, 0, 400, 200);
    ui->panOffset = vec2(30, 0);
    ui->fitToView();
    EXPECT_EQ(ui->panOffset, vec2(0.0f));
    EXPECT_FLOAT_EQ(ui->fitBounds.getWidth(), 1.0f);
    EXPECT_NEAR(ui->fitBounds.getCenter().x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ui->getScale(), 400.0f);

    ui->resetLayout();
    EXPECT_TRUE(options().isAutosetup());
    EXPECT_EQ(ui->fitBounds.getWidth(), 0.0f);
}

} // namespace
} // namespace ks::test
