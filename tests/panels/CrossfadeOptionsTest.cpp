/*
 * Checks the crossfade options panel by changing its bound values or controls directly and then
 * calling update(), which carries edits to the selected element and refreshes the texts. With no
 * selection the panel works on the default element of the chosen type instead. The transition
 * preview is tested alone, through the vertex data it queues when drawn. The remaining cases cover
 * the displayed units and the callback list through which a library tile changes the type.
 */
#include "PanelFixture.h"

#include "draw/DrawRealtime.h"
#include "model/Track.h"
#include "panels/CrossfadeOptions.h"
#include "panels/TransitionPreview.h"

namespace ks {
namespace {

class CrossfadeOptionsTest : public test::PanelFixture {
protected:
    // Adds the element to a group before selecting it. Call it before makePanel when the panel
    // should start on this element, or later to move an open panel from the default to a selection
    // on its next update.
    std::shared_ptr<CrossfadeElement> selectedFade(int type, int shape, float amount)
    {
        auto e = std::make_shared<CrossfadeElement>(type, shape, amount, 0.0f, false, 5000.0f, 0.0f, 0.0f);
        addGroup({{e}});
        select({e});
        return e;
    }

    // Aims at the middle of the strip, so a value set from the click position would differ from
    // the reset value the tests expect.
    static void doubleClick(Fader<float>& fader)
    {
        const vec2 c = fader.stripRect.getCenter();
        fw::MouseEvent e(ivec2(static_cast<int>(c.x), static_cast<int>(c.y)), fw::MouseEvent::Left, fw::mods::LeftDown);
        fader.mouseDoubleClick(e);
    }
};

TEST_F(CrossfadeOptionsTest, theTransitionModePacksTypeShapeAndFlip)
{
    int type = 1, shape = 1;
    float amount = 0.3f, smooth = 0.6f;
    bool flip = true;
    Rectf r(0, 0, 250, 200);
    TransitionPreview p(r, r, vec2(25.0f, 10.0f), type, shape, amount, smooth, flip, TransitionPreview::Format());
    // Type, shape and flip share one negative number; with all three at zero it is still -1, as
    // checked below. Amount and smooth travel separately in fadeValues.
    EXPECT_EQ(p.mode(), -14.0f);
    p.draw();
    ASSERT_EQ(DrawRealtime::getQueuedQuads(), 1);
    const auto& v = DrawRealtime::getQueuedVertices().front();
    EXPECT_EQ(v.fadeOptions, -14.0f);
    EXPECT_FLOAT_EQ(v.fadeValues[0], 0.3f);
    EXPECT_FLOAT_EQ(v.fadeValues[1], 0.6f);
    EXPECT_FLOAT_EQ(v.alpha, 0.75f);

    type = 0;
    shape = 0;
    flip = false;
    EXPECT_EQ(p.mode(), -1.0f) << "the bound values are read on every draw";

    fw::MouseEvent hover(ivec2(100, 40), fw::MouseEvent::None, 0);
    p.mouseMove(hover);
    EXPECT_FALSE(hover.isHandled()) << "no tooltip, so the event goes on";
}

TEST_F(CrossfadeOptionsTest, underExpTheAmountIsShownAroundTheMiddle)
{
    auto e = selectedFade(1, 1, 0.25f);
    auto panel = makePanel<CrossfadeOptions>();
    auto& field = *panel->mAmountFader->textField;
    // Under Exp the stored range 0 to 1 is shown as -1 to 1: 0.25 * 2 - 1 = -0.5. Typing 0 goes
    // the other way and stores 0.5.
    EXPECT_EQ(field.getText(), "-0.5");

    field.setText("0");
    field.commitText();
    panel->update();
    EXPECT_FLOAT_EQ(e->fadeAmount, 0.5f);

    panel->mFadeAmount = 0.9f;
    doubleClick(*panel->mAmountFader);
    // The reset value depends on the shape: 0.5 under Exp, which is shown as 0, and plain 0 under
    // Sine.
    EXPECT_FLOAT_EQ(panel->mFadeAmount, 0.5f);

    panel->mShapeToggles[0] = true;
    // The toggle and the shape value are both set, as the test bypasses the click that would
    // change them; update() then switches the display and the reset value.
    panel->mFadeShape = 0;
    panel->update();
    doubleClick(*panel->mAmountFader);
    EXPECT_FLOAT_EQ(panel->mFadeAmount, 0.0f);
    panel->mFadeAmount = 0.5f;
    panel->update();
    EXPECT_EQ(field.getText(), "0.5") << "Sine shows the amount as stored";
}

TEST_F(CrossfadeOptionsTest, plainCrossfadeHidesFlipAndDisablesSmooth)
{
    selectedFade(0, 0, 0.0f);
    auto panel = makePanel<CrossfadeOptions>();
    EXPECT_TRUE(panel->mFlipToggle->hidden);
    EXPECT_FALSE(panel->mSmoothFader->enabled);
    panel->mFadeType = 1;
    panel->update();
    EXPECT_FALSE(panel->mFlipToggle->hidden);
    EXPECT_TRUE(panel->mSmoothFader->enabled);
}

TEST_F(CrossfadeOptionsTest, titleAndWidthNameTheDefaultOrTheSelectedTransition)
{
    auto panel = makePanel<CrossfadeOptions>();
    panel->mFadeType = 1;
    panel->update();
    EXPECT_EQ(panel->mTitle, "Set default Ramp");
    EXPECT_EQ(panel->mWidthText, "Width: ");
    EXPECT_EQ(panel->mDefaultElement, CrossfadeElement::getDefault(1));

    // The width is the crossfade's on the selected prop, whatever size its texture was last
    // given (by another prop, or before its neighbours were known).
    auto e = selectedFade(1, 0, 0.0f);
    const TrackRef track = list->getSelectedTrack();
    ASSERT_TRUE(track);
    double columnTime = 0.0;
    ivec2 size(0);
    // Works out the expected width from the segment of the selected track, independently of
    // fboSize.
    e->computeColumnLayout(track->getDeviceSegment(), columnTime, size);
    ASSERT_GT(size.x, 0);
    // One size too small, the right one and one too large: the shown width must stay the same for
    // all three.
    for (const int drawnWidth : {32, size.x, 1085}) {
        SCOPED_TRACE(drawnWidth);
        e->fboSize = ivec2(drawnWidth, 80);
        panel->update();
        EXPECT_EQ(panel->mTitle, "Ramp");
        EXPECT_EQ(panel->mWidthText, "Width: " + std::to_string(size.x) + " px");
    }
}

TEST_F(CrossfadeOptionsTest, aLibraryTileSwitchesTheDefaultType)
{
    auto panel = makePanel<CrossfadeOptions>();
    ASSERT_TRUE(panel->mIsDefault);
    onCrossfadeTypeChosen.call(2);
    // The choice reaches the panel through the callback list, and the title, toggles and default
    // element are checked after the next update.
    panel->update();
    EXPECT_EQ(panel->mDefaultElement, CrossfadeElement::getDefault(2));
    EXPECT_EQ(panel->mTitle, "Set default Arrow");
    EXPECT_TRUE(panel->mTypeToggles[2]);
    EXPECT_FALSE(panel->mTypeToggles[0]);
}

TEST_F(CrossfadeOptionsTest, spacingsAreShownAndWrittenInPercent)
{
    auto e = selectedFade(1, 0, 0.0f);
    e->spacingTop = 0.25f;
    auto panel = makePanel<CrossfadeOptions>();
    EXPECT_FLOAT_EQ(panel->mOffsetTop, 25.0f);
    // The panel holds percent and the element a fraction, so -50 is stored as -0.5; negative
    // spacing is kept as it is.
    panel->mOffsetTop = -50.0f;
    panel->update();
    EXPECT_FLOAT_EQ(e->spacingTop, -0.5f);
}

TEST_F(CrossfadeOptionsTest, aDroppedPanelIsNotReachedThroughTheTypeList)
{
    auto panel = makePanel<CrossfadeOptions>();
    std::weak_ptr<CrossfadeOptions> weak = panel;
    panel.reset();
    EXPECT_TRUE(weak.expired()) << "the list holds the panel weakly";
    // Calling the list after the panel is gone must skip the dead entry without touching it.
    onCrossfadeTypeChosen.call(1);
}

} // namespace
} // namespace ks
