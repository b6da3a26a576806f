/*
 * Checks the recent-colour list on its own, through JSON, and through the swatch strip that shows
 * it. New colours enter at the front, the list stays at twelve entries, and saving walks it from
 * the back so that loading, which adds in file order, ends with the same front. Some tests build
 * their own ColorHistory, while others use the one shared object that get() returns. The shared
 * tests therefore record the list before acting and compare against that record.
 */
#include "UiFixture.h"

#include "ui/ColorHistory.h"
#include "ui/ColorHistoryComponent.h"

#include "support/TempDataDir.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Copies the entries into a vector, so a whole list can be compared at once and a snapshot stays
// unchanged while the history moves on.
std::vector<Color> listOf(const ColorHistory& h)
{
    return {h.colors.begin(), h.colors.end()};
}

TEST(ColorHistory, startsWithTwelveDefaultsBlackFirst)
{
    const auto history = ColorHistory::get();
    ASSERT_EQ(history->colors.size(), 12u);
    EXPECT_EQ(history->colors.front(), Color(0, 0, 0));
    EXPECT_EQ(history->colors[1], Color(1, 0, 0));
    EXPECT_EQ(history->colors.back(), Color(1, 0, 0.5f));
    EXPECT_EQ(ColorHistory::get(), history);
}

TEST(ColorHistory, addMovesAnEightBitEqualColourToTheFrontAndDropsTheOldest)
{
    ColorHistory h;
    h.add(Color(0.5f, 0.5f, 0.5f));
    h.add(Color(0.501f, 0.5f, 0.5f)); // 127 at 8 bits, like 0.5
    ASSERT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors.front(), Color(0.501f, 0.5f, 0.5f));
    // The second grey differs from the first but matches it at 8 bits, so it replaces that entry.
    // A remaining 0.5 grey at index 1 would mean the duplicate was kept.
    EXPECT_FALSE(sameColor8Bit(h.colors[1], Color(0.5f, 0.5f, 0.5f)));

    const Color oldest = h.colors.back();
    h.add(Color(0.2f, 0.3f, 0.4f));
    ASSERT_EQ(h.colors.size(), 12u);
    EXPECT_EQ(h.colors.front(), Color(0.2f, 0.3f, 0.4f));
    EXPECT_NE(h.colors.back(), oldest);

    // Truncation, not rounding: 0.999 is 254, not the 255 of 1.0.
    EXPECT_FALSE(sameColor8Bit(Color(0.999f, 0, 0), Color(1, 0, 0)));
}

TEST(ColorHistory, saveWritesOldestFirstAndLoadRebuildsTheOrder)
{
    ColorHistory h;
    h.add(Color(0.1f, 0.2f, 0.3f));
    const fw::JsonTree saved = h.save();
    ASSERT_EQ(saved.getKey(), "colorHistory");
    ASSERT_EQ(saved.getNumChildren(), 12u);
    // Index 11 is the last child and holds the newest colour, the one just added.
    EXPECT_FLOAT_EQ(saved.getChild(11).getValueForKey<float>("r"), 0.1f);

    fw::JsonTree file = fw::JsonTree::makeObject();
    file.addChild(saved);
    ColorHistory loaded;
    // Blue rises by 0.01, about 2.55 steps of 255, so the twelve fillers stay distinct at 8 bits
    // and push out the defaults. The loaded list must then owe nothing to them.
    for (int i = 0; i < 12; ++i)
        loaded.add(Color(0.9f, 0.9f, i / 100.0f)); // none of these survives a full list
    loaded.load(fw::JsonTree::parse(file.serialize()));
    EXPECT_EQ(listOf(loaded), listOf(h));
}

TEST(ColorHistory, aProjectListGoesInFrontOfTheCurrentEntriesAndBadEntriesAreSkipped)
{
    test::TempDataDir data;
    const fs::path project = data.root() / "show.kscproj";
    std::ofstream(project) << R"({"solution": {}, "colorHistory": [
        {"r": 0.1, "g": 0.1, "b": 0.1},
        {"g": 0.5, "b": 0.5},
        {"r": 0.2, "g": 0.2, "b": 0.2},
        7,
        {"r": 0.3, "g": 0.3, "b": 0.3}]})";

    // Of the five entries in the file, one lacks "r" and one is a bare number, so three are
    // usable. The last in the file ends up first, and 12 - 3 = 9 earlier entries remain behind
    // them.
    const auto history = ColorHistory::get();
    const std::vector<Color> before = listOf(*history);
    history->load(fw::JsonTree::load(project));

    const std::vector<Color> after = listOf(*history);
    ASSERT_EQ(after.size(), 12u);
    EXPECT_EQ(after[0], Color(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(after[1], Color(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(after[2], Color(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(std::vector<Color>(after.begin() + 3, after.end()), std::vector<Color>(before.begin(), before.begin() + 9));

    // No list, or one that is not an array, changes nothing.
    history->load(fw::JsonTree::parse(R"({"colorhistory": [{"r": 1, "g": 1, "b": 1}]})"));
    // The previous text differs from the expected key in letter case alone; this one has the right
    // key but holds an object.
    history->load(fw::JsonTree::parse(R"({"colorHistory": {"r": 1, "g": 1, "b": 1}})"));
    EXPECT_EQ(listOf(*history), after);
}

class ColorHistoryComponentTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 200, 249};
    Rectf clip{0, 0, 200, 249};
};

TEST_F(ColorHistoryComponentTest, isAFullColumnAndAPickedSwatchBecomesTheColourOnce)
{
    Color edited(0.7f, 0.1f, 0.1f);
    ColorHistoryComponent::Format format;
    format.swatch = vec2(15.0f, 0.0f);
    format.hAlign = 1;
    // Right-aligned swatches 15 wide in a parent 200 wide start at x = 185. Twelve of them are 180
    // high, and index 4 covers y from 60 to 75, which is where the press at (190, 65) lands.
    ColorHistoryComponent strip(parent, clip, vec2(0.0f), edited, format);
    EXPECT_EQ(strip.rect, Rectf(185, 0, 200, 180));
    EXPECT_EQ(strip.getSwatchRect(4), Rectf(185, 60, 200, 75));

    const auto history = ColorHistory::get();
    // Copied before the press, because picking the colour moves it to the front and shifts the
    // entries ahead of it.
    const Color fifth = history->colors[4];
    fw::MouseEvent press = test::leftPressAt(190, 65);
    strip.mouseDown(press);
    EXPECT_TRUE(press.isHandled());
    EXPECT_EQ(edited, fifth);
    EXPECT_EQ(history->colors.front(), fifth);

    // Leaving the editor right afterwards adds nothing more.
    const std::vector<Color> afterPick = listOf(*history);
    strip.commitColor();
    EXPECT_EQ(listOf(*history), afterPick);
}

} // namespace
} // namespace ks
