/*
 * Checks a text field that edits an int of milliseconds as minutes, seconds and milliseconds. The
 * field works on the caller's variable: Return parses the text and writes the result there, the
 * arrow keys write to it at once, and update() brings outside changes back into the text unless
 * the user is typing. Results are clamped to 999:59.999, and to zero below unless negatives are
 * allowed. The tests therefore compare the variable and the shown text together.
 */
#include "UiFixture.h"

#include "ui/TextArrayTime.h"

#include <cmath>
#include <memory>
#include <string>

namespace ks {
namespace {

class TextArrayTimeTest : public test::UiFixture {
protected:
    static void key(TextArray& field, int code, unsigned mods = 0, char32_t ch = 0)
    {
        fw::KeyEvent event(code, ch, mods, 0);
        field.keyDown(event);
    }

    // Focuses the field (its text selected), types over it and presses Return.
    static void type(TextArray& field, const std::string& text)
    {
        field.focus();
        // With no characters to type over the selection, Backspace has to remove it; otherwise
        // Return would commit the old text.
        if (text.empty())
            key(field, fw::key::Backspace);
        for (char c : text)
            key(field, c, 0, static_cast<char32_t>(c));
        key(field, fw::key::Return);
        ASSERT_FALSE(field.focused);
    }

    // The field keeps working on value after this returns, so the caller's variable has to outlive
    // it.
    std::unique_ptr<TextArrayTime> field(int& value, bool negatives = false, int textAlign = 0)
    {
        TextArray::Format f;
        f.setSize(vec2(80.0f, 16.0f)).setTextAlign(textAlign).setAllowNegative(negatives);
        return std::make_unique<TextArrayTime>(parent, clip, vec2(10.0f, 10.0f), value, f);
    }

    Rectf parent{0, 0, 400, 100};
    Rectf clip{0, 0, 400, 100};
};

TEST_F(TextArrayTimeTest, typedTextsAreReadAsMinutesSecondsAndMilliseconds)
{
    struct Case {
        const char* typed;
        bool negatives;
        int stored;
        const char* shown;
    };
    // A lone number means minutes: 5 gives 5 * 60000 = 300000. "1:2:3" is 60000 + 2000 + 3 =
    // 62003, and a fourth part is ignored. Seconds may exceed 59: "1:75" is 60000 + 75000 =
    // 135000, shown as 02:15.000. Minutes stop at 999, the total at 59999999, and a minus sign is
    // dropped unless negatives are allowed.
    const Case cases[] = {
        {"5", false, 300000, "05:00.000"},
        {"1:2:3", false, 62003, "01:02.003"},
        {"1:2:3:4", false, 62003, "01:02.003"},
        {"1000:00", false, 59940000, "999:00.000"},
        {"999:59.9999", false, 59999999, "999:59.999"},
        {"0:1234567890", false, 59999999, "999:59.999"},
        {"99999999999", false, 59940000, "999:00.000"},
        {"-1:00", false, 60000, "01:00.000"},
        {"-1:00", true, -60000, "-01:00.000"},
        {"", false, 0, "00:00.000"},
        {"1:75", false, 135000, "02:15.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Differs from every expected result, so a commit that stored nothing would be noticed.
        int value = 4321;
        auto f = field(value, c.negatives);
        EXPECT_EQ(f->getText(), "00:04.321");
        type(*f, c.typed);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(f->shownValue, c.stored);
        EXPECT_EQ(f->getText(), c.shown);
    }
}

TEST_F(TextArrayTimeTest, arrowsStepThePartUnderTheCursorAndKeepItThere)
{
    struct Case {
        int start;
        bool negatives;
        int cursor;
        int code;
        unsigned mods;
        int stored;
        const char* shown;
        int cursorAfter;
    };
    // The step is one unit of the part, ten with Shift: 90500 + 60000 = 150500 for minutes, 90500
    // - 10 = 90490 for milliseconds. The cursor lands behind the part it stepped, at 2, 5 or 9; a
    // minus sign or a third minute digit moves that one further, hence 6.
    const Case cases[] = {
        // 01:30.500 with the cursor after "01:3".
        {90500, false, 4, fw::key::Up, 0, 91500, "01:31.500", 5},
        {90500, false, 4, fw::key::Up, fw::mods::Shift, 100500, "01:40.500", 5},
        {90500, false, 0, fw::key::Up, 0, 150500, "02:30.500", 2},
        {90500, false, 9, fw::key::Down, fw::mods::Shift, 90490, "01:30.490", 9},
        {10000, false, 1, fw::key::Down, 0, 0, "00:00.000", 2},
        {500, false, 4, fw::key::Down, 0, 0, "00:00.000", 5},
        {500, true, 4, fw::key::Down, 0, -500, "-00:00.500", 6},
        {59999000, false, 5, fw::key::Up, fw::mods::Shift, 59999999, "999:59.999", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        int value = c.start;
        auto f = field(value, c.negatives);
        f->focus();
        f->setCursor(c.cursor);
        key(*f, c.code, c.mods);
        EXPECT_EQ(value, c.stored);
        EXPECT_EQ(f->getText(), c.shown);
        EXPECT_EQ(f->cursor, c.cursorAfter);
        EXPECT_FALSE(f->hasSelection());
        key(*f, fw::key::Return);
        EXPECT_EQ(value, c.stored) << "committing the stepped text keeps it";
    }
}

TEST_F(TextArrayTimeTest, anOutsideChangeShowsNextFrameButNeverOverwritesTyping)
{
    int value = 1000;
    auto f = field(value);
    value = 125000;
    EXPECT_EQ(f->getText(), "00:01.000");
    f->update();
    EXPECT_EQ(f->getText(), "02:05.000");

    f->focus();
    key(*f, '7', 0, U'7');
    // Several frames pass because a refresh in any of them would replace the "7" by the value.
    // Return then reads it as 7 minutes, 420000.
    for (int frame = 0; frame < 3; ++frame)
        f->update();
    EXPECT_EQ(f->getText(), "7");
    key(*f, fw::key::Return);
    EXPECT_EQ(value, 420000);
    f->update();
    EXPECT_EQ(f->getText(), "07:00.000");
}

TEST_F(TextArrayTimeTest, centredTextsStartWhereTheirWidthClassStarts)
{
    int value = 0;
    auto f = field(value, false, 2);
    const float normal = TextArray::measureText("00:00.000").x;
    const float wide = TextArray::measureText("000:00.000").x;
    const float x0 = f->fieldOrigin.x;
    // The same start for texts of the same class, whatever their digits.
    for (int ms : {0, 1111, 5999999}) {
        value = ms;
        f->update();
        EXPECT_FLOAT_EQ(f->textPosition.x, x0 + (f->fieldRect.getWidth() - normal) / 2.0f) << ms;
    }
    value = 6000000;
    f->update();
    EXPECT_EQ(f->getText(), "100:00.000");
    EXPECT_FLOAT_EQ(f->textPosition.x, x0 + (f->fieldRect.getWidth() - wide) / 2.0f);
    EXPECT_EQ(f->textPosition.y, std::round(f->textPosition.y)) << "baselines sit on whole pixels";
}

} // namespace
} // namespace ks
