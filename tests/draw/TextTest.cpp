/*
 * Checks text drawing from the font cache through measuring to the quads queued in Draw, and the
 * labels that keep their glyph run between draws. Most checks read the queued vertices without
 * drawing them, so a test that needs a fresh queue calls render() in between. Sizes and positions
 * are in points, while fonts are rasterised at points times the content scale. That is why a
 * change of scale goes together with clearing the font cache.
 */
#include "DrawFixture.h"

#include "draw/TextLabel.h"

namespace {

using namespace ks;

class TextTest : public test::DrawFixture {
protected:
    // Gives a queued quad's box from its first and fourth vertices, which it takes as opposite
    // corners. It must be called before render(), while the quad is still queued.
    static Rectf quadBounds(std::size_t quad)
    {
        auto v = Draw::getQueuedVertices();
        const auto& a = v[quad * 4];
        const auto& d = v[quad * 4 + 3];
        return Rectf(a.position[0], a.position[1], d.position[0], d.position[1]);
    }
};

TEST_F(TextTest, fontCacheHasOneEntryPerTypeAndSize)
{
    Draw::clearFontCache();
    auto a = Draw::getFont(0, 13);
    EXPECT_EQ(Draw::getFont(0, 13), a);
    EXPECT_NE(Draw::getFont(1, 13), a);
    // Type 7 gets the font of type 0 and adds no entry, so three remain: (0, 13), (1, 13) and (0,
    // 13.5).
    EXPECT_EQ(Draw::getFont(7, 13), a);
    EXPECT_NE(Draw::getFont(0, 13.5f), a);
    EXPECT_EQ(Draw::getFontCacheSize(), 3u);
    EXPECT_NE(Draw::getFont(1, 13)->getFont().getName(), a->getFont().getName());
}

TEST_F(TextTest, contentScaleTwoRasterisesAtDoubleSizeAndMeasuresInPoints)
{
    const float widthAt1 = Draw::textWidth("Choreon 42", 13).x;
    ViewStack::setContentScale(2.0f);
    // Without this the font cached by the measurement above, made for scale 1, could be handed out
    // again.
    Draw::clearFontCache();
    auto font = Draw::getFont(0, 13);
    EXPECT_FLOAT_EQ(font->getFont().getSize(), 26.0f);
    EXPECT_NEAR(Draw::textWidth("Choreon 42", 13).x, widthAt1, 1.0f);

    // The baseline is floored to device pixels: 20.3 draws exactly as 20.0.
    Draw::text("Hg", vec2(4.2f, 20.3f), ColorA(1, 1, 1, 1), 0, 13);
    // Copied, because render() and a second text follow before the comparison. At scale 2 the x of
    // 4.2 is 8.4 device pixels and goes down to 8, which is 4.0 points; the y of 20.3 is 40.6 and
    // goes down to 40, which is 20.0.
    std::vector<Draw::Vertex> at203(Draw::getQueuedVertices().begin(), Draw::getQueuedVertices().end());
    render();
    Draw::text("Hg", vec2(4.0f, 20.0f), ColorA(1, 1, 1, 1), 0, 13);
    auto at200 = Draw::getQueuedVertices();
    ASSERT_EQ(at203.size(), at200.size());
    for (std::size_t i = 0; i < at200.size(); ++i) {
        EXPECT_FLOAT_EQ(at203[i].position[0], at200[i].position[0]);
        EXPECT_FLOAT_EQ(at203[i].position[1], at200[i].position[1]);
    }
    // The capital H sits on the baseline: its quad ends there, give or take the rounding.
    EXPECT_NEAR(quadBounds(0).y2, 20.0f, 1.0f);
}

TEST_F(TextTest, charactersWithoutGlyphsTakeNoQuadButKeepTheirAdvance)
{
    Draw::text("a b", vec2(0, 20), ColorA(1, 1, 1, 1), 0, 13);
    ASSERT_EQ(Draw::getQueuedQuads(), 2);
    // The space queued no quad, so quad 1 is already the "b".
    const float bInPhrase = quadBounds(1).x1;
    render();
    Draw::text("b", vec2(0, 20), ColorA(1, 1, 1, 1), 0, 13);
    const float bAlone = quadBounds(0).x1;
    const fw::Font& f = Draw::getFont(0, 13)->getFont();
    const float advance = f.getAdvance(f.getGlyphIndex(U'a')) + f.getAdvance(f.getGlyphIndex(U' '));
    // The offset of the glyph's box from the pen is the same in both draws and cancels out, which
    // leaves the advances of "a" and the space.
    EXPECT_NEAR(bInPhrase - bAlone, advance, 0.01f);
}

TEST_F(TextTest, textSizeTakesTheWidestLineAndCountsATrailingBreak)
{
    const vec2 three = Draw::textSize("ab\ncdef\nx", 13);
    EXPECT_FLOAT_EQ(three.x, Draw::textWidth("cdef", 13).x);
    EXPECT_FLOAT_EQ(three.y, Draw::textWidth("ab\ncdef\n_", 13).y);
    const vec2 one = Draw::textWidth("ab", 13);
    EXPECT_FLOAT_EQ(three.y, 3 * one.y);
    EXPECT_FLOAT_EQ(Draw::textSize("ab\n", 13).y, Draw::textWidth("ab_", 13).y);
    // Empty text has no height either, not that of one line.
    EXPECT_EQ(Draw::textSize("", 13), vec2(0, 0));
}

TEST_F(TextTest, textReachesTheTarget)
{
    Draw::text("H", vec2(10, 40), ColorA(1, 1, 1, 1), 1, 30);
    const Surface px = render();
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            lit += px.getPixel({x, y}).r > 128;
    EXPECT_GT(lit, 60);
    // This pixel is well above and to the left of the letter, so it must keep the background.
    EXPECT_EQ(px.getPixel({5, 5}).r, 0);
}

TEST_F(TextTest, labelsCacheTheirGlyphRun)
{
    TextLabel empty;
    EXPECT_EQ(empty.size, vec2(0, 0));
    Draw::label(empty, vec2(5, 5));
    EXPECT_EQ(Draw::getQueuedQuads(), 0);

    TextLabel label("Kestrel", 13);
    const vec2 sizeAt1 = label.size;
    EXPECT_EQ(sizeAt1, Draw::textWidth("Kestrel", 13));
    Draw::label(label, vec2(0, 20));
    EXPECT_EQ(Draw::getQueuedQuads(), 7);
    // Stops the test here if no run was made, since the next line reads its first glyph.
    ASSERT_TRUE(label.glyphsValid);
    const auto firstTexture = label.glyphs[0].texture;

    // The colour is applied when the label is queued and is not part of the cached run, so
    // changing it keeps the glyphs.
    label.setColor(ColorA(1, 0, 0, 1));
    EXPECT_TRUE(label.glyphsValid);
    Draw::label(label, vec2(0, 20));
    EXPECT_EQ(label.glyphs[0].texture, firstTexture);
    EXPECT_EQ(Draw::getQueuedVertices().back().color[1], 0.0f);

    // Another display: the fonts are made again and the label follows at its next draw.
    ViewStack::setContentScale(2.0f);
    Draw::clearFontCache();
    Draw::label(label, vec2(0, 20));
    // The run was made for scale 1, so the draw at scale 2 rebuilds it and records the new scale.
    // The label's size is in points and does not change.
    EXPECT_NE(label.glyphs[0].texture, firstTexture);
    EXPECT_EQ(label.contentScale, 2.0f);
    EXPECT_EQ(label.size, sizeAt1);

    // New text only marks the run as stale; the next draw builds the nine glyphs.
    label.setText("Kestrelon");
    EXPECT_FALSE(label.glyphsValid);
    Draw::label(label, vec2(0, 20));
    EXPECT_EQ(label.glyphs.size(), 9u);
}

TEST_F(TextTest, labelAlignmentUsesTheWidthAtTheTime)
{
    TextLabel label("abc", 13);
    // The alignment is turned into a left edge at once: 1 centres on x and 2 ends at x. It is not
    // remembered, so after setText the label keeps its left edge until setPosition is called
    // again. An alignment such as 7 leaves the position as given.
    label.setPosition(vec2(100, 0), 1);
    EXPECT_FLOAT_EQ(label.position.x, 100 - label.size.x / 2);
    const float centred = label.position.x;
    label.setText("a much longer text");
    EXPECT_FLOAT_EQ(label.position.x, centred);
    label.setPosition(vec2(100, 0), 2);
    EXPECT_FLOAT_EQ(label.position.x, 100 - label.size.x);
    label.setPosition(vec2(100, 3), 7);
    EXPECT_EQ(label.position, vec2(100, 3));
}

} // namespace
