/*
 * Checks that the flash and rainbow panels keep period, repeats and frequency in step with the
 * selected element. A test changes a panel's value or types into its repeats field, and the next
 * update() writes the change to the element and recalculates the other values. When the element
 * itself changes, the same update must only reread it and announce no edit. The elements are 2000
 * ms long, so a count of n repeats stands for a period of 2000 / n ms.
 */
#include "PanelFixture.h"

#include "core/ActionIds.h"
#include "panels/RepeatsControls.h"
#include "panels/RqFlashOptions.h"
#include "panels/RqRainbowOptions.h"

#include <string>

namespace ks {
namespace {

class RepeatsPanelsTest : public test::PanelFixture {
protected:
    // A 2000 ms flash of period 100, selected with a solid.
    std::shared_ptr<RqFlashOptions> flashPanel()
    {
        flash = std::make_shared<RqFlashElement>(test::red(), test::blue(), 50, 100);
        flash->setTimes(0, 2000);
        other = std::make_shared<RqSolidElement>(test::green());
        addGroup({{flash, other}});
        // The flash comes first and so becomes the main element; the solid is there to show what
        // reaches a selected element of another kind.
        select({flash, other});
        return makePanel<RqFlashOptions>();
    }

    std::shared_ptr<RqRainbowOptions> rainbowPanel()
    {
        rainbow = std::make_shared<RqRainbowElement>(test::red(), 1000);
        rainbow->setTimes(0, 2000);
        other = std::make_shared<RqSolidElement>(test::green());
        addGroup({{rainbow, other}});
        select({rainbow, other});
        return makePanel<RqRainbowOptions>();
    }

    // Commits the text to the field's value only. The element's period follows at the panel's next
    // update.
    void typeRepeats(TextArrayNumeric<double>& field, const std::string& text)
    {
        field.setText(text);
        field.commitText();
    }

    std::shared_ptr<RqFlashElement> flash;
    std::shared_ptr<RqRainbowElement> rainbow;
    std::shared_ptr<RqSolidElement> other;
};

// The frequency is 1000 / period with at most one decimal: 300 ms gives 3.33, shown as "3.3 Hz",
// while 500 ms gives "2 Hz" without a trailing zero.
TEST_F(RepeatsPanelsTest, theFrequencyHasOneDecimalAtMost)
{
    for (const auto& [period, text] : std::vector<std::pair<double, std::string>>{
             {50.0, "20 Hz"}, {300.0, "3.3 Hz"}, {5000.0, "0.2 Hz"}, {500.0, "2 Hz"}, {250.0, "4 Hz"}})
        EXPECT_EQ(repeats::frequencyText(period), text) << period;
}

TEST_F(RepeatsPanelsTest, repeatsSetTheFlashPeriodAndZeroRepeatsTheLongest)
{
    auto panel = flashPanel();
    EXPECT_EQ(panel->mFrequency, "10 Hz");
    EXPECT_DOUBLE_EQ(panel->mRepeats, flash->calcScaleForLength(list->getSelectedTrack()->getDeviceSegment()));

    // Four repeats in 2000 ms make a period of 500 ms, which is 2 Hz.
    typeRepeats(*panel->mRepeatsField, "4");
    panel->update();
    EXPECT_EQ(flash->period, 500);
    EXPECT_EQ(panel->mPeriod, 500.0);
    EXPECT_EQ(panel->mFrequency, "2 Hz");
    // makePanel emptied the list, so the single entry shows that one edit is announced once.
    EXPECT_EQ(editingCalls, std::vector<bool>{true});

    // No period follows from dividing by zero, so a count of 0 gives the longest one, 60000 ms.
    typeRepeats(*panel->mRepeatsField, "0");
    panel->update();
    EXPECT_EQ(flash->period, 60000);
}

TEST_F(RepeatsPanelsTest, aNewFlashPeriodChangesTheRepeatsShown)
{
    auto panel = flashPanel();
    panel->mPeriod = 250.0;
    panel->update();
    EXPECT_EQ(flash->period, 250);
    EXPECT_EQ(panel->mFrequency, "4 Hz");
    EXPECT_DOUBLE_EQ(panel->mRepeats, flash->calcScaleForLength(list->getSelectedTrack()->getDeviceSegment()));
    // Both counts must agree after the recalculation, leaving no difference for the next update to
    // pick up.
    EXPECT_EQ(panel->mRepeatsPrevious, panel->mRepeats);
}

TEST_F(RepeatsPanelsTest, resizingTheElementRereadsWithoutWriting)
{
    auto fp = flashPanel();
    flash->setTimes(0, 4000);
    // Clears the marks left by the resize, so that whatever is found below comes from the panel's
    // update alone.
    settle();
    fp->update();
    EXPECT_DOUBLE_EQ(fp->mRepeats, flash->calcScaleForLength(list->getSelectedTrack()->getDeviceSegment()));
    EXPECT_EQ(flash->period, 100);
    EXPECT_TRUE(editingCalls.empty());
    EXPECT_FALSE(preview->dirty);
    // The first panel is switched off before the selection passes to the rainbow.
    fp->deactivate();

    auto rp = rainbowPanel();
    const double before = rp->mRepeats;
    rainbow->setTimes(0, 4000);
    settle();
    rp->update();
    // Twice the length at an unchanged period holds twice as many repeats.
    EXPECT_DOUBLE_EQ(rp->mRepeats, 2.0 * before);
    EXPECT_EQ(rainbow->period, 1000);
    EXPECT_TRUE(editingCalls.empty());
    EXPECT_FALSE(preview->dirty);
}

TEST_F(RepeatsPanelsTest, rainbowRepeatsAndPeriodEditEachOther)
{
    auto panel = rainbowPanel();
    typeRepeats(*panel->mRepeatsField, "4");
    panel->update();
    EXPECT_EQ(rainbow->period, 500);
    EXPECT_EQ(panel->mPeriod, 500);

    panel->mPeriod = 250;
    panel->update();
    EXPECT_EQ(rainbow->period, 250);
    EXPECT_DOUBLE_EQ(panel->mRepeats, rainbow->calcScaleForLength(list->getSelectedTrack()->getDeviceSegment()));
}

TEST_F(RepeatsPanelsTest, theLockReachesSelectedElementsOfEveryKind)
{
    auto fp = flashPanel();
    fp->mLockSizing = true;
    fp->update();
    EXPECT_TRUE(flash->keepOrigSize);
    // The solid is not of the panel's kind, yet the lock applies to it as well.
    EXPECT_TRUE(other->keepOrigSize);
    EXPECT_TRUE(preview->dirty);
    fp->deactivate();

    auto rp = rainbowPanel();
    rp->mLockSizing = true;
    rp->update();
    EXPECT_TRUE(rainbow->keepOrigSize);
    EXPECT_TRUE(other->keepOrigSize);
}

TEST_F(RepeatsPanelsTest, defaultModeDisablesTheRepeatsButEditsTheDefault)
{
    // Nothing is selected yet, so the panel works on the default element. Without a length there
    // is no count to edit, while period and lock still apply. The fixture puts the default's
    // values back afterwards.
    auto fp = makePanel<RqFlashOptions>();
    EXPECT_FALSE(fp->mRepeatsField->enabled);
    fp->mLockSizing = true;
    fp->mPeriod = 300.0;
    fp->update();
    EXPECT_TRUE(RqFlashElement::getDefault()->keepOrigSize);
    EXPECT_EQ(RqFlashElement::getDefault()->period, 300);
    EXPECT_EQ(fp->mFrequency, "3.3 Hz");
    // Only the default changed and no element in the list, so the preview has nothing to redraw.
    EXPECT_FALSE(preview->dirty);

    auto rp = makePanel<RqRainbowOptions>();
    EXPECT_FALSE(rp->mRepeatsField->enabled);
    auto e = std::make_shared<RqRainbowElement>(test::red(), 1000);
    addGroup({{e}});
    select({e});
    // The panel made in default mode takes up the new selection at its next update, without being
    // activated again.
    rp->update();
    EXPECT_TRUE(rp->mRepeatsField->enabled);
}

TEST_F(RepeatsPanelsTest, theFlashSwapExchangesTheColoursAndTellsTheTrackListListeners)
{
    auto panel = flashPanel();
    int told = 0;
    onTrackListChanged.add([&told] { ++told; });
    list->selectGroupAt(0);
    // Selected again after the group, so that the flash is the main element when the swap runs.
    select({flash, other});
    int refreshed = 0;
    list->getSelectedGroup()->refreshCallback = [&refreshed] { ++refreshed; };
    // The selection calls above may have marked the preview, so it is cleared for the check at the
    // end.
    preview->dirty = false;
    // The action is only posted here; the panel's update carries it out.
    postAction(action::SwapColors);
    panel->update();
    EXPECT_EQ(flash->colorStart, test::blue());
    EXPECT_EQ(flash->colorEnd, test::red());
    EXPECT_EQ(flash->period, 100);
    EXPECT_EQ(panel->mColorFirst, test::blue());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(editingCalls.empty());
    EXPECT_EQ(refreshed, 0) << "nothing is refreshed here";
    EXPECT_TRUE(preview->dirty) << "the preview is one of the listeners and redraws";
}

TEST_F(RepeatsPanelsTest, theRepeatsWordsFitBesideTheLock)
{
    // These locals hold the panels and hide the fixture's element members of the same names.
    auto flash = flashPanel();
    auto rainbow = rainbowPanel();
    expectUnitTextFits(*flash->mRepeatsField, *flash->mLockToggle, 250.0f, "Number of repeats");
    expectUnitTextFits(*rainbow->mRepeatsField, *rainbow->mLockToggle, 250.0f, "Number of repeats");
}

TEST_F(RepeatsPanelsTest, theRainbowPanelDrawsItsHueStrip)
{
    auto panel = rainbowPanel();
    panel->draw();
    const Surface s = render();
    // Somewhere along the strip (x 55 to 225 at y 62) the hues are not black.
    int lit = 0;
    // Samples 17 points, x from 60 to 220, of which at least 11 must be lit; a few dark ones are
    // allowed.
    for (int x = 60; x < 225; x += 10) {
        const auto p = s.getPixel(ivec2(x, 62));
        lit += p.r + p.g + p.b > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 10);
}

} // namespace
} // namespace ks
