/*
 * Checks how Fader turns a position on its strip into a value and back, and which changes reach
 * the callback. A press writes the bound variable and reports it; a change by the owner moves the
 * handle only after update() or setHandlePosByValue(). Unless a test sets other breakpoints, the
 * scale runs from 0 to 100 over a strip of 200 points, so one point is half a unit.
 */
#include "UiFixture.h"

#include "ui/Fader.h"

#include <memory>
#include <vector>

namespace ks {
namespace {

class FaderTest : public test::UiFixture {
protected:
    template <typename T>
    std::unique_ptr<Fader<T>> make(T& value, const typename Fader<T>::Format& format)
    {
        // The fader works on the caller's variable, so value has to outlive it; the tests declare
        // the variable first.
        auto fader = std::make_unique<Fader<T>>(parent, clip, vec2(20, 10), value, format);
        fader->onValueChanged([this] { ++changes; });
        return fader;
    }

    // A press `at` points from the strip's left end, on the strip's line.
    template <typename T>
    void pressAt(Fader<T>& fader, float at)
    {
        // Mouse positions are whole points, so fractions of the sum are cut off.
        fw::MouseEvent press = test::leftPressAt(static_cast<int>(fader.stripRect.x1 + at),
                                                 static_cast<int>(fader.stripRect.getCenter().y));
        fader.mouseDown(press);
        // Released far from the strip on purpose: the value written by the press has to stay.
        fw::MouseEvent release = test::releaseAt(0, 0);
        fader.mouseUp(release);
    }

    Rectf parent{0, 0, 400, 100};
    Rectf clip{0, 0, 400, 100};
    // Counts callback runs, which tells reported changes from silent ones.
    int changes = 0;
};

TEST_F(FaderTest, theStripFollowsTheBreakpointScale)
{
    double value = 0;
    auto fader = make(value, Fader<double>::Format().setScaleBreakpoints({0, 10, 100}).setBreakpointSpaceRatio({1, 1}));
    ASSERT_FLOAT_EQ(fader->stripRect.getWidth(), 200.0f);
    pressAt(*fader, 150);
    // Equal ratios give each segment 100 points. 150 is halfway through the second, so the value
    // is 10 + 0.5 * 90 = 55.
    EXPECT_DOUBLE_EQ(value, 55.0);
    EXPECT_EQ(changes, 1);
    value = 5;
    fader->setHandlePosByValue();
    // 5 is half of the first segment, 0 to 10, and so half of its 100 points.
    EXPECT_FLOAT_EQ(fader->handlePos, 50.0f);

    // Past either end: the end values.
    pressAt(*fader, -3);
    EXPECT_DOUBLE_EQ(value, 0.0);
    pressAt(*fader, 202);
    EXPECT_DOUBLE_EQ(value, 100.0);

    float share = 0;
    auto uneven = make(share, Fader<float>::Format().setScaleBreakpoints({0, 10, 100}).setBreakpointSpaceRatio({1, 3}));
    pressAt(*uneven, 50);
    // With 1 to 3 the first segment gets 50 of the 200 points, so its end value 10 is reached at
    // 50 and half of it at 25.
    EXPECT_FLOAT_EQ(share, 10.0f);
    pressAt(*uneven, 25);
    EXPECT_FLOAT_EQ(share, 5.0f);
}

TEST_F(FaderTest, writtenValuesAreRoundedOrTruncated)
{
    struct Case {
        float at;
        double expected;
    };
    double value = 0;
    auto rounded = make(value, Fader<double>::Format().setScaleBreakpoints({-2.5f, 2.5f}).setRoundingPrecision(1));
    // Both positions land on a half: 150 gives 1.25 and 50 gives -1.25. The expected 1.3 and -1.2
    // show that halves go up, not away from zero.
    for (const Case& c : {Case{150, 1.3}, Case{50, -1.2}}) {
        pressAt(*rounded, c.at);
        EXPECT_NEAR(value, c.expected, 1e-6) << c.at;
    }

    int whole = 0;
    auto truncated = make(whole, Fader<int>::Format().setScaleBreakpoints({0, 10}));
    pressAt(*truncated, 58);
    // 58 of 200 points on a scale to 10 is 2.9, which an int fader cuts to 2 by default.
    EXPECT_EQ(whole, 2);
    // With a precision of 0 set, the same 2.9 is rounded to 3.
    truncated->setRoudingPrecision(0, false);
    pressAt(*truncated, 58);
    EXPECT_EQ(whole, 3);
}

TEST_F(FaderTest, theFormatsDefaultIsClampedButALaterOneIsNot)
{
    double value = 40;
    auto fader = make(value, Fader<double>::Format().setDefaultValue(150));
    // The scale ends at 100, so the 150 from the format is cut to that.
    EXPECT_DOUBLE_EQ(fader->defaultValue, 100.0);
    fw::MouseEvent twice = test::leftPressAt(static_cast<int>(fader->stripRect.x1 + 20),
                                             static_cast<int>(fader->stripRect.y1));
    fader->mouseDoubleClick(twice);
    // The point pressed stands for 10, so 100 can only come from the default.
    EXPECT_DOUBLE_EQ(value, 100.0);
    EXPECT_FLOAT_EQ(fader->handlePos, 200.0f);
    // The reset writes the variable without running the callback.
    EXPECT_EQ(changes, 0);

    fader->setDefaultValue(150);
    EXPECT_DOUBLE_EQ(fader->defaultValue, 150.0);
    value = 40;
    // The same event object works a second time because the fader leaves it unhandled; a handled
    // one would be ignored.
    fader->mouseDoubleClick(twice);
    EXPECT_DOUBLE_EQ(value, 150.0);
}

TEST_F(FaderTest, aDoubleClickHandledAboveOrOnADisabledFaderResetsNothing)
{
    double value = 40;
    auto fader = make(value, Fader<double>::Format().setDefaultValue(10));
    fw::MouseEvent handled = test::leftPressAt(static_cast<int>(fader->stripRect.x1 + 20),
                                               static_cast<int>(fader->stripRect.y1));
    handled.setHandled();
    fader->mouseDoubleClick(handled);
    EXPECT_DOUBLE_EQ(value, 40.0);

    fader->setEnabled(false);
    fw::MouseEvent twice = test::leftPressAt(static_cast<int>(fader->stripRect.x1 + 20),
                                             static_cast<int>(fader->stripRect.y1));
    fader->mouseDoubleClick(twice);
    EXPECT_DOUBLE_EQ(value, 40.0);
    // A plain press here would give 50 if the fader were enabled.
    pressAt(*fader, 100);
    EXPECT_DOUBLE_EQ(value, 40.0);
}

TEST_F(FaderTest, theOwnersValueMovesTheHandleWithoutTheCallback)
{
    float value = 0;
    auto fader = make(value, Fader<float>::Format());
    // Asked once before the change, so that the redraw expected below is due to update() and not
    // to the construction.
    fader->newRender();
    value = 25;
    fader->update();
    EXPECT_FLOAT_EQ(fader->handlePos, 50.0f);
    EXPECT_TRUE(fader->newRender());
    EXPECT_EQ(fader->textField->getText(), "25");
    EXPECT_EQ(changes, 0);
    // Outside the scale: the handle stays at the end, the value as it is.
    value = 130;
    fader->update();
    EXPECT_FLOAT_EQ(fader->handlePos, 200.0f);
    // Only the handle is limited; update() must not write the limited value back to the owner.
    EXPECT_FLOAT_EQ(value, 130.0f);
}

TEST_F(FaderTest, aTypedValueIsClampedToTheTextRangeAndReported)
{
    int value = 0;
    // The text range is narrower than the scale, so typed 80 ends at 50 although the strip itself
    // goes to 100.
    auto fader = make(value, Fader<int>::Format().setTextMinMax(0, 50));
    TextArrayNumeric<int>& field = *fader->textField;
    EXPECT_EQ(field.rect.y2, fader->rect.y2) << "the field sits at the fader's bottom";
    field.focus();
    field.setText("80");
    fw::KeyEvent enter(fw::key::Return, 0, 0, 0);
    // The key goes to the fader, which has to hand it to its focused field; Return then commits
    // the text.
    fader->keyDown(enter);
    EXPECT_EQ(value, 50);
    EXPECT_EQ(changes, 1);
    fader->update();
    EXPECT_FLOAT_EQ(fader->handlePos, 100.0f);
}

TEST_F(FaderTest, theWarningRecoloursTheFieldOnlyWhileVisible)
{
    double value = 0;
    auto fader = make(value, Fader<double>::Format());
    const ColorA warning(1.0f, 0.752f, 0.0f, 1.0f);
    fader->hide();
    fader->updateWarning(true);
    // The call made while hidden is dropped, not kept for later, which is why it is repeated after
    // show().
    EXPECT_FALSE(fader->warning);
    fader->show();
    fader->updateWarning(true);
    EXPECT_TRUE(fader->warning);
    EXPECT_EQ(fader->textField->format.colorText, warning);
    EXPECT_EQ(fader->textField->format.colorLabel, warning);
    fader->updateWarning(false);
    EXPECT_EQ(fader->textField->format.colorText, ColorA(1, 1, 1, 1));
}

TEST_F(FaderTest, theHandleIsDrawnWhereTheValueIs)
{
    setTarget(ivec2(260, 50));
    double value = 50;
    auto fader = make(value, Fader<double>::Format());
    fader->draw();
    const Surface px = render();
    // The handle's centre (handle colour) halfway along the strip, and bare strip away from it.
    const ColorA8u centre = px.getPixel({120, 14});
    EXPECT_EQ(centre.r, 0);
    EXPECT_GT(centre.b, 150);
    // x = 40 is 20 points into the strip, well away from the handle.
    EXPECT_LT(px.getPixel({40, 14}).b, 100);
}

} // namespace
} // namespace ks
