/*
 * Checks the colour editor: a wheel, channel and hue fields, a toggle for discrete hues, and
 * optional strips for history and favourites, all around one colour owned by the test. Typed text
 * takes effect when a field loses focus. A hue change goes through the wheel and reaches the
 * colour at once, whereas a channel value goes to the colour first and the wheel follows in the
 * next update. The tests therefore call update before they look at the parts that follow.
 */
#include "UiFixture.h"

#include "core/SettingsValues.h"
#include "ui/ColorEdit.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "utils/Color.h"

#include <gtest/gtest.h>

#include <vector>

namespace ks {
namespace {

class ColorEditTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The favourites are one shared object, so they are loaded from an empty tree before each
        // test to keep its slots independent of earlier tests.
        FavoriteColors::get()->load(fw::JsonTree::makeObject());
    }

    // The option panels' editor.
    std::unique_ptr<ColorEdit> panelEditor()
    {
        ColorEdit::Format format;
        format.width = 200.0f;
        format.showHistory = true;
        format.showFavorites = true;
        format.fieldWidth = 28.0f;
        format.fieldSpacing = 4.0f;
        return std::make_unique<ColorEdit>(parent, parent, vec2(0.0f), color, format);
    }

    // Leaving the field is what applies the text. Setting it alone would not clamp it or change
    // the colour.
    static void commit(TextArray& field, const std::string& text)
    {
        field.focus();
        field.setText(text);
        field.unfocus();
    }
    // The update after the key lets the field and the wheel act on the step before the test reads
    // them.
    static void key(ColorEdit& edit, int code)
    {
        fw::KeyEvent event(code, 0, 0, 0);
        edit.keyDown(event);
        edit.update();
    }
    static void move(ColorEdit& edit, int x, int y)
    {
        fw::MouseEvent event = test::mouseMoveAt(x, y);
        edit.mouseMove(event);
    }

    Rectf parent{0, 0, 400, 400};
    Color color{1.0f, 0.0f, 0.0f};
};

TEST_F(ColorEditTest, layoutWithAndWithoutTheStrips)
{
    auto edit = panelEditor();
    EXPECT_EQ(edit->rect, Rectf(0, 0, 200, 249));
    EXPECT_EQ(edit->wheel->rect, Rectf(0, 0, 175, 175));
    ASSERT_TRUE(edit->history && edit->favorites);
    // The history strip takes 15 pixels at the right after a gap of 10, which leaves 175 of the
    // 200 for the square wheel.
    EXPECT_EQ(edit->history->rect, Rectf(185, 0, 200, 180));
    EXPECT_EQ(edit->favorites->rect, Rectf(0, 185, 168, 217));
    // Slots are 15 wide with gaps of 2. Ten of them need 10 * 15 + 9 * 2 = 168, the width of the
    // strip, so slot 10 opens the second row at y 17.
    EXPECT_EQ(edit->favorites->mainSlots[10].rect, Rectf(0, 17, 15, 32));
    EXPECT_EQ(edit->toggle->rect, Rectf(159, 0, 174, 15));
    EXPECT_EQ(edit->blueField->boxRect().x2, 200.0f);
    EXPECT_EQ(edit->hueField->rect.y1, 233.0f);

    ColorEdit::Format live;
    live.width = 188.0f;
    live.showHistory = false;
    live.showFavorites = false;
    live.fieldWidth = 28.0f;
    live.fieldSpacing = 3.0f;
    live.rgbTextAlign = 2;
    ColorEdit small(parent, parent, vec2(0.0f), color, live);
    EXPECT_EQ(small.rect, Rectf(0, 0, 188, 220));
    // Without the strips the wheel gets the full width of 188. The hue row starts 16 below it at
    // 204 and ends at 220.
    EXPECT_EQ(small.wheel->rect, Rectf(0, 0, 188, 188));
    EXPECT_FALSE(small.history || small.favorites);
    EXPECT_EQ(small.hueField->rect.y1, 204.0f);
    EXPECT_EQ(small.children.size(), 6u);
}

TEST_F(ColorEditTest, hueFieldClampsTypedDegreesAndWrapsSteps)
{
    auto edit = panelEditor();
    TextArrayHue& hue = *edit->hueField;
    commit(hue, "400");
    // Typed degrees are clamped to 0 to 360 and divided by 360, so 400 becomes 360 and a hue of 1.
    EXPECT_FLOAT_EQ(edit->wheel->hue, 1.0f);
    EXPECT_EQ(hue.getText(), "360");
    EXPECT_EQ(color, utils::hsv2rgbSmooth(1.0f, 1.0f, 1.0f));

    hue.focus();
    key(*edit, fw::key::Up);
    // Steps wrap instead of clamping: one up from 360 gives 1, and one down from 0 gives 359
    // below.
    EXPECT_EQ(hue.getText(), "1");
    hue.unfocus();

    commit(hue, "-20");
    EXPECT_FLOAT_EQ(edit->wheel->hue, 0.0f);
    EXPECT_EQ(hue.getText(), "0");
    hue.focus();
    key(*edit, fw::key::Down);
    EXPECT_EQ(hue.getText(), "359");
    // The wheel wrote the new hue into the colour at once.
    EXPECT_EQ(color, utils::hsv2rgbSmooth(edit->wheel->hue, edit->wheel->saturation, edit->wheel->value));
}

TEST_F(ColorEditTest, channelFieldsClampTypedValues)
{
    auto edit = panelEditor();
    commit(*edit->greenField, "128");
    EXPECT_FLOAT_EQ(color.g, 128.0f / 255.0f);
    EXPECT_EQ(edit->greenField->getText(), "128");
    // Channels are typed as 0 to 255 and stored as 0 to 1, so 300 is cut to 255 and stored as 1.
    // Text that is no number leaves blue at 0.
    commit(*edit->redField, "300");
    EXPECT_FLOAT_EQ(color.r, 1.0f);
    EXPECT_EQ(edit->redField->getText(), "255");
    commit(*edit->blueField, "x");
    EXPECT_FLOAT_EQ(color.b, 0.0f);
    // The wheel follows the typed colour in its next update.
    edit->update();
    EXPECT_NEAR(edit->wheel->hue, utils::colorToWheelPos(color).x, 1e-6f);
}

TEST_F(ColorEditTest, wauModeRelabelsTheChannelsAndSwapsTheFavouriteList)
{
    auto edit = panelEditor();
    const float rgbWidth = edit->redField->rect.getWidth();
    edit->wauMode = true;
    edit->update();
    EXPECT_EQ(edit->redField->format.text, "WAU:");
    // The strip keeps both lists and points slots at the one in use, so changing the mode copies
    // no colours.
    EXPECT_EQ(edit->favorites->slots, &edit->favorites->wauSlots);
    EXPECT_TRUE(edit->wheel->wauMode && edit->history->wauMode);
    edit->wauMode = false;
    edit->update();
    EXPECT_EQ(edit->redField->format.text, "RGB:");
    EXPECT_EQ(edit->favorites->slots, &edit->favorites->mainSlots);
    // The label's text changes with the mode, so the field has to return to its exact earlier
    // width along with the old label.
    EXPECT_FLOAT_EQ(edit->redField->rect.getWidth(), rgbWidth);
}

TEST_F(ColorEditTest, theToggleSnapsTheHueWhenItTurnsDiscreteOn)
{
    color = utils::hsv2rgbSmooth(50.0f / 360.0f, 1.0f, 1.0f);
    auto edit = panelEditor();
    edit->update();
    EXPECT_EQ(edit->hueField->getText(), "50");

    // The point lies inside the toggle, which spans x 159 to 174 and y 0 to 15.
    fw::MouseEvent click = test::leftPressAt(166, 7);
    edit->mouseDown(click);
    EXPECT_TRUE(discreteColors);
    edit->update();
    // Turning discrete on moves the hue from 50 to 60 degrees, which is 1/6 of the circle, and the
    // colour is rewritten to match.
    EXPECT_FLOAT_EQ(edit->wheel->hue, 1.0f / 6.0f);
    EXPECT_EQ(edit->hueField->getText(), "60");
    EXPECT_EQ(color, utils::hsv2rgbSmooth(1.0f / 6.0f, 1.0f, 1.0f));
    EXPECT_EQ(edit->toggle->tooltip, "Smooth colors");

    // Turning discrete off again must not bring back the 50 degrees. The tooltip names the mode
    // that the next click would switch to.
    const Color snapped = color;
    fw::MouseEvent again = test::leftPressAt(166, 7);
    edit->mouseDown(again);
    edit->update();
    EXPECT_FALSE(discreteColors);
    EXPECT_EQ(color, snapped);
    EXPECT_EQ(edit->toggle->tooltip, "Discrete colors");
}

TEST_F(ColorEditTest, leavingAfterAnEditAddsTheColourOnce)
{
    auto edit = panelEditor();
    const auto history = ColorHistory::get();
    // The mouse has to enter first, because the colour is added to the history when it leaves
    // after an edit.
    move(*edit, 100, 100);
    commit(*edit->greenField, "77");
    edit->update();
    move(*edit, 300, 300);
    EXPECT_EQ(history->colors.front(), color);
    const std::vector<Color> after(history->colors.begin(), history->colors.end());

    // A second visit without an edit must leave the history as it was.
    move(*edit, 100, 100);
    move(*edit, 300, 300);
    EXPECT_EQ(std::vector<Color>(history->colors.begin(), history->colors.end()), after);
}

TEST_F(ColorEditTest, bindColorMovesTheWheelAndFieldsButNotTheStrips)
{
    auto edit = panelEditor();
    Color other(0.0f, 0.0f, 1.0f);
    edit->bindColor(other);
    edit->update();
    EXPECT_EQ(edit->blueField->getText(), "255");
    EXPECT_FLOAT_EQ(edit->wheel->hue, 2.0f / 3.0f);
    // The strips still point at the colour given at construction, although the wheel and fields
    // now work on the other one.
    EXPECT_EQ(edit->history->value, &color);
    EXPECT_EQ(edit->favorites->value, &color);
}

} // namespace
} // namespace ks
