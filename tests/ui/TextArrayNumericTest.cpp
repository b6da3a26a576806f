/*
 * Tests number fields bound to a variable of the caller. A commit reads the typed text, converts
 * it through the adapter if there is one, limits it to the range, stores it and writes the
 * resulting value back as text; a value that had to be limited also leaves a status message. The
 * arrow keys change the variable directly, and update() then brings the text into line. The
 * messages are taken from a shared queue, so tests empty it before a commit whose messages they
 * check.
 */
#include "UiFixture.h"

#include "core/StatusMessages.h"
#include "ui/TextArrayNumeric.h"

#include <memory>
#include <string>

namespace ks {
namespace {

class TextArrayNumericTest : public test::UiFixture {
protected:
    // Types the text over the field's content and presses Enter, as the user commits.
    template <typename T>
    void commit(TextArrayNumeric<T>& field, const std::string& text)
    {
        // The field must have focus before the Enter key arrives; a successful commit then gives
        // it up, which the last line checks.
        field.focus();
        field.setText(text);
        fw::KeyEvent enter(fw::key::Return, 0, 0, 0);
        field.keyDown(enter);
        ASSERT_FALSE(field.focused);
    }

    Rectf parent{0, 0, 400, 100};
    Rectf clip{0, 0, 400, 100};
};

TEST_F(TextArrayNumericTest, committedTextsAreReadRoundedAdaptedAndClamped)
{
    struct Case {
        const char* text;
        int roundingPrecision; // -1: none
        double stored;
        const char* shown;
        // What the status line says: a clamped value names the range.
        const char* said;
    };
    const Case cases[] = {
        {"12,5", -1, 12.5, "12.5", ""},
        {"1.2.3", -1, 1.23, "1.23", ""},
        {"abc", -1, 0.0, "0", ""},
        {"250", -1, 100.0, "100", "The value must be between 0 and 100"},
        {"-3", -1, 0.0, "0", "The value must be between 0 and 100"},
        // Every "-" flips the sign: -5, below the range.
        {"5-", -1, 0.0, "0", "The value must be between 0 and 100"},
        {"3.14159", 1, 3.1, "3.1", ""},
        // The exact default text is kept even outside the range.
        {"150", -1, 150.0, "150", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 50, a value no case expects, so a commit that stored nothing cannot pass.
        double value = 50.0;
        TextArray::Format format = TextArray::Format().setDefaultText("150");
        // With precision 1 the stored number itself is rounded, 3.14159 to 3.1, not just the text
        // shown.
        if (c.roundingPrecision >= 0)
            format.setRoundingPrecision(c.roundingPrecision);
        TextArrayNumeric<double> field(parent, clip, vec2(0.0f), value, 0.0, 100.0, format);
        EXPECT_EQ(field.getText(), "50");
        takeStatusMessages();
        commit(field, c.text);
        EXPECT_NEAR(value, c.stored, 1e-6);
        EXPECT_EQ(field.getText(), c.shown);
        const auto said = takeStatusMessages();
        // Text without digits counts as 0, which is inside the range, so "abc" leaves no message;
        // the empty string stands for that here.
        EXPECT_EQ(said.empty() ? std::string() : said.back().text, c.said);
    }
}

// The range is said in the field's own words and in the values it shows: 30 typed in the
// preview's RPM field shows 40, and the status line says why.
TEST_F(TextArrayNumericTest, aClampedValueIsExplainedWithTheLabelAndTheShownRange)
{
    float rpm = 60.0f;
    TextArrayNumeric<float> speed(parent, clip, vec2(0.0f), rpm, 40.0f, 300.0f, TextArray::Format().setText("RPM:"));
    takeStatusMessages();
    commit(speed, "30");
    EXPECT_EQ(speed.getText(), "40");
    auto said = takeStatusMessages();
    ASSERT_EQ(said.size(), 1u);
    // The label's closing colon is dropped so that it reads as part of the sentence.
    EXPECT_EQ(said[0].text, "RPM must be between 40 and 300");

    int led = 0;
    TextArrayNumeric<int> first(parent, clip, vec2(0.0f), led, 0, 143, TextArray::Format().setText("First LED:"),
                                NumericAdapter<int>::createOffsetAdapter(1));
    // The adapter shows the stored value plus 1. The 500 becomes 499, is limited to 143 and shows
    // as 144, and the message gives the range as the user sees it, 1 to 144.
    commit(first, "500");
    EXPECT_EQ(first.getText(), "144");
    said = takeStatusMessages();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text, "First LED must be between 1 and 144");
}

TEST_F(TextArrayNumericTest, anIntFieldTruncatesTowardZero)
{
    // Cutting off the fraction makes -2.7 into -2, where rounding down would give -3. The last
    // number is too large for a 32-bit int and must still end at the upper bound of 100, not at
    // some wrapped value.
    for (const auto& [text, stored] : {std::pair{"2.7", 2}, std::pair{"-2.7", -2}, std::pair{"99999999999", 100}}) {
        SCOPED_TRACE(text);
        int value = 7;
        TextArrayNumeric<int> field(parent, clip, vec2(0.0f), value, -100, 100, TextArray::Format());
        commit(field, text);
        EXPECT_EQ(value, stored);
    }
}

TEST_F(TextArrayNumericTest, anOffsetAdapterShowsAndStoresShifted)
{
    int led = 0;
    TextArrayNumeric<int> field(parent, clip, vec2(0.0f), led, 0, 100, TextArray::Format(),
                                NumericAdapter<int>::createOffsetAdapter(1));
    EXPECT_EQ(field.getText(), "1");
    commit(field, "5");
    EXPECT_EQ(led, 4);
    EXPECT_EQ(field.getText(), "5");
    // The default text is given as a stored value and passes through the adapter too, so 0 becomes
    // "1".
    field.setDefaultText("0");
    EXPECT_EQ(field.defaultText, "1");
}

TEST_F(TextArrayNumericTest, displayRoundingLeavesTheStoredValueAlone)
{
    double value = 0.12345;
    TextArrayNumeric<double> field(parent, clip, vec2(0.0f), value, 0.0, 1.0,
                                   TextArray::Format().setQuasiRoundingPrecision(2));
    EXPECT_EQ(field.getText(), "0.12");
    field.focus();
    fw::KeyEvent enter(fw::key::Return, 0, 0, 0);
    // Enter without typing must not read the shortened "0.12" back, or merely visiting the field
    // would lose digits.
    field.keyDown(enter);
    EXPECT_DOUBLE_EQ(value, 0.12345);
}

TEST_F(TextArrayNumericTest, arrowStepsStopAtTheEndsAndTheTextFollows)
{
    float value = 8.0f;
    TextArrayNumeric<float> field(parent, clip, vec2(0.0f), value, 0.0f, 10.0f, TextArray::Format());
    field.focus();
    fw::KeyEvent up(fw::key::Up, 0, 0, 0);
    field.keyDown(up);
    EXPECT_FLOAT_EQ(value, 8.0f) << "steps of 0 until the owner sets them";
    // The first increment is for a plain arrow key, the second for one with Shift: 8 + 5 = 13
    // stops at 10, and 10 - 1.5 gives 8.5.
    field.increments = {1.5f, 5.0f};
    fw::KeyEvent shiftUp(fw::key::Up, 0, fw::mods::Shift, 0);
    field.keyDown(shiftUp);
    EXPECT_FLOAT_EQ(value, 10.0f);
    fw::KeyEvent down(fw::key::Down, 0, 0, 0);
    field.keyDown(down);
    EXPECT_FLOAT_EQ(value, 8.5f);
    field.update();
    EXPECT_EQ(field.getText(), "8.5");
    EXPECT_TRUE(field.focused);
}

} // namespace
} // namespace ks
