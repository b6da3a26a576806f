/*
 * Drives one preview panel through settings, posted actions and simulated mouse input, and checks
 * the layout, the visible controls and the settings that result. A test prepares the show, the
 * window and the settings, then calls makePreview. Posted actions and changed settings take effect
 * at the panel's next update, while the warp methods change the settings at once. Tests and panel
 * share one settings object, which is how changes of mode, play and warp editing are seen.
 */
#include "PreviewPanelFixture.h"

#include "core/ActionIds.h"
#include "core/Callbacks.h"
#include "preview/AnimatedMonitor.h"
#include "preview/CustomMonitor.h"
#include "preview/VerticalMonitor.h"
#include "preview/VideoMonitor.h"
#include "ui/CheckBox.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::leftPressAt;
using test::mouseMoveAt;
using test::releaseAt;

class PreviewPanelTest : public test::PreviewPanelFixture {
protected:
    // Not the opposite of allShown: a group with mixed visibility fails both, and an empty group
    // passes both. A claim that controls are hidden therefore needs this check, not the other one
    // negated.
    static bool allHidden(const std::vector<UiComponentRef>& group)
    {
        return std::all_of(group.begin(), group.end(), [](const UiComponentRef& c) { return c->hidden; });
    }
    static bool allShown(const std::vector<UiComponentRef>& group)
    {
        return std::none_of(group.begin(), group.end(), [](const UiComponentRef& c) { return c->hidden; });
    }
};

// The split is an offset from the window's left edge at x 50. Ratio 0 gives 20 and 0.5 gives 160,
// so the travel is 280 px and ratio 1 would reach 300. It stops at 230, where the video area from
// 290 to 440 is still 150 px wide.
TEST_F(PreviewPanelTest, theSplitFollowsTheRatioWithinItsLimits)
{
    window = Rectf(50, 20, 450, 320);
    makePreview();
    const struct {
        float ratio;
        float split;
    } cases[] = {{0.5f, 160.0f}, {1.0f, 230.0f}, {0.0f, 20.0f}};
    for (const auto& c : cases) {
        preview->splitRatio = c.ratio;
        preview->update();
        EXPECT_EQ(preview->rightArea.x1, 50.0f + c.split) << c.ratio;
        // At ratio 0 the left area ends at 50 + 20 - 10 = 60, which is also its left edge, so the
        // smallest split leaves it with a width of zero and not a negative one.
        EXPECT_EQ(preview->leftArea, Rectf(60, 30, 50.0f + c.split - 10.0f, 310)) << c.ratio;
        EXPECT_EQ(preview->videoArea, Rectf(60.0f + c.split, 30, 440, 292)) << c.ratio;
    }
    EXPECT_EQ(preview->fullArea, Rectf(60, 30, 350, 310));
    EXPECT_EQ(preview->toolbarColumn, Rectf(355, 20, 450, 320));
}

TEST_F(PreviewPanelTest, aSmallWindowIsLaidOutAtTheMinimumAndOneWithoutAreaDrawsNothing)
{
    window = Rectf(0, 0, 300, 50);
    makePreview();
    EXPECT_EQ(preview->contentRect, Rectf(0, 0, 400, 100));
    EXPECT_EQ(preview->rightArea.x1, 160.0f);

    window = Rectf(0, 0, 0, 0);
    preview->resize();
    // Empties the queue first, so that vertices found afterwards could only come from this draw.
    Draw::flush();
    preview->draw();
    EXPECT_TRUE(Draw::getQueuedVertices().empty());
}

TEST_F(PreviewPanelTest, theSplitterShowsItsCursorAndSnapsToTheMiddle)
{
    window = Rectf(0, 0, 400, 300);
    makePreview();
    auto move = mouseMoveAt(160, 150);
    preview->mouseMove(move);
    EXPECT_EQ(cursorType, 0);
    auto down = leftPressAt(160, 150);
    preview->mouseDown(down);
    EXPECT_TRUE(down.isHandled());

    // 5 / 280 of the travel either side of the middle snaps.
    auto near = leftPressAt(20 + static_cast<int>(280 * 0.516f), 150);
    // 280 * 0.516 is cut to 144, a ratio of 0.514. That is 4 px from the middle and within the 5
    // px that snap, so the ratio becomes exactly 0.5 and can be compared without a tolerance.
    preview->mouseDrag(near);
    EXPECT_EQ(preview->splitRatio, 0.5f);
    auto far = leftPressAt(20 + 280 * 3 / 4, 150);
    // 210 / 280 = 0.75 is far outside the snap range and is kept. It puts the split at 230, the
    // largest offset this window width allows.
    preview->mouseDrag(far);
    EXPECT_FLOAT_EQ(preview->splitRatio, 0.75f);
    preview->update();
    EXPECT_EQ(preview->rightArea.x1, 230.0f);

    auto up = releaseAt(230, 150);
    preview->mouseUp(up);
    auto after = leftPressAt(60, 150);
    preview->mouseDrag(after);
    EXPECT_FLOAT_EQ(preview->splitRatio, 0.75f) << "no drag after the release";
    auto away = mouseMoveAt(60, 150);
    preview->mouseMove(away);
    EXPECT_EQ(cursorType, -1);
}

TEST_F(PreviewPanelTest, withVideoTheMonitorsShareTheLeftAndTheToolsWaitForTheMouse)
{
    settings->displayVideo = true;
    settings->previewMode = 2;
    makePreview();
    frame();
    EXPECT_EQ(preview->fullArea, preview->leftArea);
    EXPECT_LE(preview->verticalMonitor->rect.x2, preview->leftArea.x2);
    settings->previewMode = 3;
    frame();
    EXPECT_FALSE(preview->customMonitor->hidden);
    EXPECT_LE(preview->customMonitor->rect.x2, preview->leftArea.x2);
    EXPECT_GE(preview->customMonitor->rect.x1, preview->leftArea.x1);
    EXPECT_EQ(preview->videoMonitor->rect, preview->videoArea);
    EXPECT_FALSE(preview->videoMonitor->hidden);
    EXPECT_FALSE(preview->loadVideoButton->hidden) << "no video is open";
    EXPECT_TRUE(allHidden(preview->modeTabs));

    // The toolbar column starts at 505; the mouse counts 10 px before it.
    const struct {
        int x;
        bool shown;
    } cases[] = {{497, true}, {490, false}, {560, true}};
    // The second case leaves the toolbar's range again, so the tabs have to hide as well as
    // appear. Visibility is checked after an update, not right after the move.
    for (const auto& c : cases) {
        auto move = mouseMoveAt(c.x, 60);
        preview->mouseMove(move);
        preview->update();
        EXPECT_EQ(allShown(preview->modeTabs), c.shown) << c.x;
    }

    settings->displayVideo = false;
    preview->update();
    EXPECT_TRUE(allShown(preview->modeTabs));
    EXPECT_EQ(preview->fullArea, Rectf(10, 10, 500, 390));
    EXPECT_TRUE(preview->loadVideoButton->hidden);
    EXPECT_TRUE(preview->videoMonitor->hidden) << "hidden at its next update";
}

// A row gives mode and play before one action and both values after it. NextPreviewMode wraps from
// 3 to 0. PreviewMode0 leaves play alone when it comes from another mode, but posted in mode 0 it
// turns a running play off. TogglePreviewAlternate flips play in modes 0 and 3 and does nothing in
// 1 and 2. PreviewMode3Action changes neither value.
TEST_F(PreviewPanelTest, actionsChangeModeAndPlayAsEachModeAllows)
{
    makePreview();
    const struct {
        int mode;
        bool play;
        int action;
        int modeAfter;
        bool playAfter;
    } cases[] = {
        {0, true, action::NextPreviewMode, 1, true},
        {1, true, action::NextPreviewMode, 2, true},
        {2, true, action::NextPreviewMode, 3, true},
        {3, true, action::NextPreviewMode, 0, true},
        {0, true, action::PreviewMode0, 0, false},
        {1, true, action::PreviewMode0, 0, true},
        {2, false, action::PreviewMode0, 0, false},
        {0, true, action::TogglePreviewAlternate, 0, false},
        {3, false, action::TogglePreviewAlternate, 3, true},
        {1, true, action::TogglePreviewAlternate, 1, true},
        {2, true, action::TogglePreviewAlternate, 2, true},
        {0, true, action::PreviewMode3Action, 0, true},
        {1, false, action::PreviewMode3Action, 1, false},
        {2, true, action::PreviewMode1, 1, true},
        {0, true, action::PreviewMode2, 2, true},
        {0, true, action::PreviewMode3, 3, true},
    };
    for (const auto& c : cases) {
        settings->previewMode = c.mode;
        settings->previewPlay = c.play;
        // Lets the panel apply the row's mode first, so that the action meets a settled panel and
        // not the mode change left from the previous row.
        preview->update();
        ASSERT_EQ(preview->appliedMode, c.mode);
        postAction(c.action);
        preview->update();
        EXPECT_EQ(settings->previewMode, c.modeAfter) << c.mode << " " << c.action;
        EXPECT_EQ(settings->previewPlay, c.playAfter) << c.mode << " " << c.action;
        // An action left in the list would act again during the next row's first update.
        EXPECT_TRUE(pendingActions().empty());
    }
}

TEST_F(PreviewPanelTest, aModeShowsItsOwnControlGroup)
{
    makePreview();
    for (int mode = 0; mode < 4; ++mode) {
        settings->previewMode = mode;
        preview->update();
        EXPECT_EQ(preview->playToggle->hidden, mode != 0) << mode;
        EXPECT_EQ(allShown(preview->customGroup), mode == 3) << mode;
        EXPECT_EQ(preview->flipClubBox->hidden, true) << "a poi has no flip";
    }
}

// The autosetup flag of the first view options item decides between "Auto" and "User". Only "User"
// enables the reset button, and its click leads back to "Auto".
TEST_F(PreviewPanelTest, theCustomGroupShowsTheLayoutStateAndFitsOnTheFilterAction)
{
    addGroups(3);
    list->selectGroupAt(0);
    settings->previewMode = 3;
    makePreview();
    frame();
    EXPECT_FALSE(preview->customMonitor->hidden);
    EXPECT_TRUE(allShown(preview->customGroup));
    EXPECT_EQ(preview->layoutState, "Auto");
    EXPECT_EQ(preview->layoutStateText->color, ColorA(0.442f, 0.442f, 0.458f, 1.0f));
    EXPECT_FALSE(preview->resetButton->enabled);

    list->getTrackViewOptions().getItems().front().params.autosetup = false;
    preview->update();
    EXPECT_EQ(preview->layoutState, "User");
    EXPECT_EQ(preview->layoutStateText->color, ColorA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(preview->resetButton->enabled);
    preview->resetButton->callbackClick();
    preview->update();
    EXPECT_EQ(preview->layoutState, "Auto");

    // The view's filter changed: the layout is fitted, zoom and pan back to the start.
    auto& ui = *preview->customMonitor->ui;
    ui.zoomOut();
    ASSERT_NE(ui.zoomLabel, "100%");
    postAction(action::PreviewMode3Action);
    preview->update();
    EXPECT_EQ(ui.zoomLabel, "100%");

    ui.zoomOut();
    settings->previewMode = 0;
    preview->update();
    postAction(action::PreviewMode3Action);
    preview->update();
    EXPECT_NE(ui.zoomLabel, "100%") << "only the custom view fits";
}

TEST_F(PreviewPanelTest, theSelectionTimerRunsOutsideVerticalWhilePlayingOrStatic)
{
    makePreview();
    for (int mode = 0; mode < 4; ++mode)
        for (bool play : {false, true}) {
            settings->previewMode = mode;
            settings->previewPlay = play;
            preview->update();
            EXPECT_EQ(SelectionTimer::get()->active, mode != 2 && (play || mode == 1)) << mode << " " << play;
        }
}

// Outside the custom mode the loop spans the selected group alone, 2000 to 3000, although both
// elements are selected and both groups active. In mode 3 it runs from the earliest start to the
// latest end, 0 to 3000.
TEST_F(PreviewPanelTest, aClickLoopsTheSelectedGroupOrInCustomEveryGroupOfTheView)
{
    auto first = picture(0, 1000);
    auto second = picture(2000, 3000);
    auto a = addGroup("A", 136, {first});
    auto b = addGroup("B", 136, {second});
    list->selectGroupAt(1);
    first->selected = second->selected = true;
    a->setActive(true);
    b->setActive(true);
    makePreview();
    auto timer = SelectionTimer::get();

    postAction(action::SelectionChanged);
    preview->update();
    EXPECT_TRUE(timer->running);
    EXPECT_EQ(timer->start, 2000);
    EXPECT_EQ(timer->end, 3000);

    settings->previewMode = 3;
    postAction(action::SelectionChanged);
    preview->update();
    EXPECT_EQ(timer->start, 0);
    EXPECT_EQ(timer->end, 3000);

    postAction(action::RestartPreviewTimer);
    preview->update();
    EXPECT_FALSE(timer->running);
}

// Entering saves mode and play, then forces mode 0 with play off. The two ways out differ:
// endWarpEdit restores both saved values, while setMode restores play but keeps the mode just
// asked for.
TEST_F(PreviewPanelTest, warpEditingSavesAndRestoresModeAndPlay)
{
    auto warped = warpedPicture(0, 1000, 120.0f);
    showOnly(136, warped);
    currentTime = 500;
    settings->previewMode = 1;
    settings->previewPlay = true;
    makePreview();
    preview->update();
    ASSERT_TRUE(allHidden(preview->warpTools));

    preview->onImageWarpChanged();
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(settings->previewPlay);
    EXPECT_TRUE(settings->warpEditing);
    EXPECT_TRUE(allShown(preview->warpTools));
    EXPECT_TRUE(allShown(preview->warpBackdrops));
    // The settings now hold mode 0 and play off. Saving again would overwrite the stored 1 and
    // true, and endWarpEdit could no longer bring the earlier state back.
    preview->onImageWarpChanged();
    EXPECT_EQ(preview->savedMode, 1) << "the first call's values stay";
    EXPECT_TRUE(preview->savedPlay);
    frame();
    EXPECT_TRUE(settings->warpEditing) << "the warped picture is on show";

    preview->animatedMonitor->warpUi->zoomOut();
    ASSERT_NE(preview->animatedMonitor->warpUi->zoomLabel, "100%");
    preview->endWarpEdit();
    EXPECT_FALSE(settings->warpEditing);
    EXPECT_EQ(settings->previewMode, 1);
    EXPECT_TRUE(settings->previewPlay);
    EXPECT_EQ(preview->animatedMonitor->warpUi->zoomLabel, "100%");
    EXPECT_TRUE(allHidden(preview->warpTools));

    // Another mode ends the editing, gives play back and stays.
    settings->previewMode = 0;
    preview->update();
    preview->onImageWarpChanged();
    // The saved mode is 0 here, so ending at 1 shows that the requested mode wins over the saved
    // one.
    preview->setMode(1);
    EXPECT_FALSE(settings->warpEditing);
    EXPECT_TRUE(settings->previewPlay);
    EXPECT_EQ(settings->previewMode, 1);
    EXPECT_TRUE(allHidden(preview->warpBackdrops));
}

// The two conditions are tried apart: first a main picture without a warp, then a warp on an
// element that is selected but no longer main. The refusal has to come before mode or play is
// touched.
TEST_F(PreviewPanelTest, onlyAWarpedMainPictureStartsWarpEditing)
{
    auto plain = std::make_shared<ImgElement>();
    plain->setTimes(0, 1000);
    showOnly(136, plain);
    settings->previewMode = 2;
    makePreview();
    preview->onImageWarpChanged();
    EXPECT_EQ(settings->previewMode, 2);
    EXPECT_TRUE(settings->previewPlay);
    EXPECT_FALSE(settings->warpEditing);

    plain->mainSelected = false;
    plain->curvature.warp = true;
    preview->onImageWarpChanged();
    EXPECT_FALSE(settings->warpEditing) << "no main element";
}

// On its own, beginWarpEdit moves to mode 0 without turning warpEditing on, and applyMode goes
// back to the saved mode 2. During warp editing the same pair of calls stays in mode 0.
TEST_F(PreviewPanelTest, theStabilizeSwitchSavesTheModeOnlyOutsideWarpEditing)
{
    showOnly(136, warpedPicture(0, 1000, 120.0f));
    settings->previewMode = 2;
    makePreview();
    preview->beginWarpEdit();
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(settings->warpEditing);
    preview->applyMode();
    EXPECT_EQ(settings->previewMode, 2);

    settings->previewMode = 0;
    preview->update();
    preview->onImageWarpChanged();
    settings->previewMode = 0;
    preview->beginWarpEdit();
    preview->applyMode();
    EXPECT_EQ(settings->previewMode, 0) << "warp editing keeps the animated prop";
    EXPECT_EQ(preview->savedMode, 0);
}

// The group's callback and the track list listener are held outside the panel, so both can still
// be called once it is gone and must not touch it. Nothing is expected after the reset: getting to
// the end is the result.
TEST_F(PreviewPanelTest, theRefreshCallbackAndTheListenerOutliveADroppedPanel)
{
    auto group = showOnly(136, picture(0, 1000));
    makePreview();
    preview->update();
    ASSERT_TRUE(group->refreshCallback);
    preview->dirty = false;
    onTrackListChanged.call();
    EXPECT_TRUE(preview->newRender());
    preview.reset();
    group->refreshCallback();
    onTrackListChanged.call();
}

// Three frames let the work that follows a mode change settle, and the newRender calls take the
// redraw requests it leaves. An update with nothing changed must then raise no new request, or a
// stopped show would be redrawn without end.
TEST_F(PreviewPanelTest, anUnchangedStoppedFrameAsksForNoRedrawInAnyMode)
{
    showOnly(4, picture(0, 1000));
    addGroup("H", 136, {picture(0, 2000)});
    list->selectGroupAt(0);
    makePreview();
    for (int mode = 0; mode < 4; ++mode) {
        settings->previewMode = mode;
        for (int i = 0; i < 3; ++i) {
            frame();
            preview->newRender();
        }
        preview->update();
        EXPECT_FALSE(preview->newRender()) << mode;
    }
}

} // namespace
} // namespace ks
