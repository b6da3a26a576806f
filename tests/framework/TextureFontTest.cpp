/*
 * Checks how text becomes glyphs in a texture: a font is loaded at a pixel size, an atlas is made
 * from a given set of characters, and placements and measured sizes are compared with the font's
 * own metrics. Expected values come from the font instead of fixed numbers wherever possible. The
 * last test covers the UTF-8 decoding by itself and needs no GL context.
 */
#include "fw/TextureFont.h"

#include "support/GlContext.h"

#include <set>

namespace {

using namespace ks;

class TextureFontTest : public test::GlTest {
protected:
    static fw::Font regular(float px) { return fw::Font(fw::loadAsset("robotoRegular.ttf"), px); }
};

TEST_F(TextureFontTest, atlasHoldsTheRequestedGlyphsWithoutOverlap)
{
    const fw::Font font = regular(26);
    EXPECT_FLOAT_EQ(font.getSize(), 26.0f);
    EXPECT_GT(font.getAscent(), 15.0f);
    EXPECT_LT(font.getAscent(), 30.0f);
    // Six characters in seven bytes: the last two bytes are the UTF-8 form of U+00E9, which must
    // count as one glyph.
    auto tf = gl::TextureFont::create(font, "ABab.\xc3\xa9", gl::TextureFont::Format().enableMipmapping());
    ASSERT_EQ(tf->getTextures().size(), 1u);
    EXPECT_EQ(tf->getTextures()[0]->getSize(), ivec2(1024, 1024));
    EXPECT_EQ(tf->getGlyphMap().size(), 6u);
    EXPECT_TRUE(tf->getGlyphMap().count(font.getGlyphIndex(U'\u00e9')));
    EXPECT_FALSE(tf->getGlyphMap().count(font.getGlyphIndex(U' ')));
    std::vector<Area> areas;
    for (const auto& [glyph, info] : tf->getGlyphMap())
        areas.push_back(info.texCoords);
    // Each pair is compared once. Two areas are apart when one ends at or before the start of the
    // other on either axis, so touching edges are allowed.
    for (std::size_t i = 0; i < areas.size(); ++i)
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_TRUE(areas[i].x2 <= areas[j].x1 || areas[j].x2 <= areas[i].x1 || areas[i].y2 <= areas[j].y1 ||
                        areas[j].y2 <= areas[i].y1);
}

TEST_F(TextureFontTest, placementsAdvanceOverCharactersWithoutGlyphs)
{
    const fw::Font font = regular(20);
    auto tf = gl::TextureFont::create(font, "ab");
    const auto placed = tf->getGlyphPlacements("a b");
    // The space is not in the atlas but still gets a placement, so the b after it starts at the
    // advance of a plus that of the space.
    ASSERT_EQ(placed.size(), 3u);
    const float a = font.getAdvance(font.getGlyphIndex(U'a'));
    const float space = font.getAdvance(font.getGlyphIndex(U' '));
    EXPECT_GT(space, 0.0f);
    EXPECT_NEAR(placed[2].second.x, a + space, 0.01f);
    EXPECT_FLOAT_EQ(placed[2].second.y, 0.0f);

    const auto twoLines = tf->getGlyphPlacements("a\nb");
    // The line break gets no placement; it sets x back to 0 and moves y down by one line height.
    ASSERT_EQ(twoLines.size(), 2u);
    EXPECT_FLOAT_EQ(twoLines[1].second.x, 0.0f);
    EXPECT_FLOAT_EQ(twoLines[1].second.y, font.getLineHeight());
}

TEST_F(TextureFontTest, measureCountsLinesButNotAFinalBreak)
{
    const fw::Font font = regular(20);
    auto tf = gl::TextureFont::create(font, "abcdefx_");
    const float line = font.getLineHeight();
    // A break counts only once something follows it: "ab\n" is one line high, "ab\n_" two. Empty
    // text has no height.
    struct Case {
        const char* text;
        float lines;
    } cases[] = {{"", 0}, {"ab", 1}, {"ab\n", 1}, {"ab\n_", 2}, {"ab\ncdef\nx", 3}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tf->measureString(c.text).y, c.lines * line) << c.text;
    EXPECT_GT(tf->measureString("cdef").x, tf->measureString("ab").x);
    // The width is that of the widest line, here the middle one.
    EXPECT_FLOAT_EQ(tf->measureString("ab\ncdef\nx").x, tf->measureString("cdef").x);
}

TEST(Utf8Test, decodesAndReplacesBrokenBytes)
{
    EXPECT_EQ(fw::decodeUtf8("a\xc3\xa9\xc3\xa0"), std::u32string(U"a\u00e9\u00e0"));
    EXPECT_EQ(fw::decodeUtf8("x\xc3"), std::u32string(U"x\uFFFD"));
    // The literal is in two parts because b is a hex digit and would otherwise be read as part of
    // the escape.
    EXPECT_EQ(fw::decodeUtf8("\xff" "b"), std::u32string(U"\uFFFDb"));
}

} // namespace
