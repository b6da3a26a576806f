/*
 * Checks how text components measure, shorten, wrap, place and refresh their text, and how passive
 * components ask for tooltips. Construction turns the given text into displayText, textSize and
 * rect, which the tests compare with widths measured by the same drawing code, so they do not
 * depend on exact glyph sizes. A text bound to a string picks up changes in update(), and
 * newRender() then tells once that it must be drawn again. Tooltips go through the shared
 * tooltipRequest, which is cleared before a check that needs a fresh one.
 */
#include "UiFixture.h"

#include "core/CursorState.h"
#include "ui/SimpleRect.h"
#include "ui/SimpleText.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ks {
namespace {

// Measures at size 13, which must stay equal to the size a default Format draws with, or the
// comparisons below lose their meaning.
float widthOf(const std::string& text)
{
    return Draw::textWidth(text, 13.0f).x;
}

class SimpleTextTest : public test::UiFixture {
protected:
    Rectf parent{0, 0, 300, 100};
    Rectf clip{0, 0, 300, 100};
};

TEST_F(SimpleTextTest, aLongTextIsShortenedToItsLongestPrefixThatFitsWithDots)
{
    std::string text = "Long";
    // Grows the text by measured width, so it is too wide for 100 pixels whatever the font's
    // metrics.
    while (widthOf(text) < 150.0f)
        text += " names";
    SimpleText::Format format;
    format.maxWidth = 100;
    format.ellipsize = true;
    SimpleText shortened(parent, clip, vec2(0, 0), text, format);
    const std::string& shown = shortened.displayText;
    // Guards the subtraction below: with fewer than three characters, size() - 3 would wrap round
    // to a huge number.
    ASSERT_GE(shown.size(), 3u);
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(shown.substr(kept.size()), "...");
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << shown;
    EXPECT_LE(widthOf(shown), 100.0f);
    // One more character would no longer fit, which proves the prefix is the longest possible and
    // not just short enough.
    EXPECT_GT(widthOf(text.substr(0, kept.size() + 1) + "..."), 100.0f);
    EXPECT_EQ(shortened.rect.getWidth(), 100.0f);

    // Without shortening, textSize keeps the true width while rect stays at maxWidth, so the text
    // runs past its rectangle.
    format.ellipsize = false;
    SimpleText overflowing(parent, clip, vec2(0, 0), text, format);
    EXPECT_EQ(overflowing.displayText, text);
    EXPECT_GT(overflowing.textSize.x, 100.0f);
    EXPECT_EQ(overflowing.rect.getWidth(), 100.0f);

    // A text that fits is shown whole; even "..." too wide ends at the empty text.
    format.ellipsize = true;
    EXPECT_EQ(SimpleText(parent, clip, vec2(0, 0), "Short", format).displayText, "Short");
    // No letter fits beside the dots in 4 pixels, so the prefix shrinks to nothing and the dots
    // alone remain.
    format.maxWidth = 4;
    EXPECT_EQ(SimpleText(parent, clip, vec2(0, 0), text, format).displayText, "...");

    // The pointer over a shortened text shows it whole; over one shown whole, nothing.
    format.maxWidth = 100;
    tooltipRequest = {};
    fw::MouseEvent over = test::mouseMoveAt(10, 5);
    shortened.mouseMove(over);
    EXPECT_EQ(tooltipRequest.text, text);
    tooltipRequest = {};
    SimpleText whole(parent, clip, vec2(0, 0), "Short", format);
    fw::MouseEvent again = test::mouseMoveAt(10, 5);
    whole.mouseMove(again);
    EXPECT_FALSE(tooltipRequest.pending);
}

// A wrapped text breaks between words into lines of the width, keeps its own line ends, and is
// as high as its lines; every word is drawn.
TEST_F(SimpleTextTest, aWrappedTextBreaksBetweenWordsWithinItsWidth)
{
    const std::string text = "The project cannot be loaded because one of its pictures is damaged.\nTry a backup.";
    SimpleText::Format format;
    format.wrapWidth = 120.0f;
    SimpleText wrapped(parent, clip, vec2(5, 5), text, format);
    std::vector<std::string> lines;
    // Splits at line ends. The last line has none after it, so find() gives npos, substr() takes
    // the rest and the loop stops.
    for (size_t start = 0;;) {
        const size_t end = wrapped.displayText.find('\n', start);
        lines.push_back(wrapped.displayText.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The text's own line end accounts for two lines, so a third proves that wrapping took place.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "Try a backup.");
    for (const auto& line : lines)
        EXPECT_LE(widthOf(line), 120.0f) << line;
    EXPECT_LE(wrapped.textSize.x, 120.0f);
    EXPECT_FLOAT_EQ(wrapped.textSize.y, Draw::textWidth("0", 13.0f).y * static_cast<float>(lines.size()));
    EXPECT_FLOAT_EQ(wrapped.rect.getHeight(), wrapped.textSize.y);
    // Joining the lines with single spaces must give back the text with its line end turned into a
    // space. A word lost, doubled or split, or a space left at a break, would show as a
    // difference.
    std::string joined;
    for (const auto& line : lines)
        joined += (joined.empty() ? "" : " ") + line;
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    EXPECT_EQ(joined, flat);
}

TEST_F(SimpleTextTest, shorteningNeverSplitsACharacter)
{
    SimpleText::Format format;
    format.maxWidth = 60;
    format.ellipsize = true;
    const std::string text = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
    SimpleText shortened(parent, clip, vec2(0, 0), text, format);
    const std::string& shown = shortened.displayText;
    ASSERT_GE(shown.size(), 3u);
    // Three bytes belong to the dots. A cut inside a character would leave an odd number before
    // them, and so would a text not shortened at all, since its even length less 3 is odd.
    EXPECT_EQ((shown.size() - 3) % 2, 0u) << "whole two-byte characters only";
}

TEST_F(SimpleTextTest, aBoundTextFollowsItsOwnerOncePerChange)
{
    std::string status = "Idle";
    SimpleText::Format format;
    format.align = 1;
    SimpleText text(parent, clip, vec2(10, 5), status, format);
    EXPECT_FLOAT_EQ(text.rect.x2, 290.0f) << "right-aligned text ends offset.x before the edge";
    // Uses up the request for the first frame, so the checks below see just what update() causes.
    text.newRender();

    text.update();
    EXPECT_FALSE(text.newRender()) << "an unchanged string costs nothing";
    status = "Uploading bank 2";
    text.update();
    EXPECT_EQ(text.displayText, "Uploading bank 2");
    // The rectangle is measured again for the new text and grows to the left, as its right edge
    // stays at 300 - 10 = 290.
    EXPECT_FLOAT_EQ(text.rect.getWidth(), widthOf(status));
    EXPECT_FLOAT_EQ(text.rect.x2, 290.0f);
    EXPECT_TRUE(text.newRender());
    text.update();
    EXPECT_FALSE(text.newRender());

    status.clear();
    text.update();
    EXPECT_EQ(text.rect.getWidth(), 0.0f);
}

TEST_F(SimpleTextTest, placementInsideAFixedWidthAndTheOutline)
{
    setTarget(ivec2(128, 32));
    SimpleText::Format format;
    format.maxWidth = 100;
    format.textAlign = 2;
    format.outline = true;
    SimpleText text(parent, clip, vec2(10, 5), "ab", format);
    // textAlign 2 centres the text in the 100 pixels, so half of the spare width goes in front of
    // it. The baseline lies 3 above the rectangle's bottom.
    EXPECT_FLOAT_EQ(text.textPosition.x, 10.0f + (100.0f - widthOf("ab")) / 2.0f);
    EXPECT_FLOAT_EQ(text.textPosition.y, text.rect.y2 - 3.0f);
    text.draw();
    const Surface px = render();
    // The outline is white at a fifth of full strength over black, on the rect's edge.
    const int top = static_cast<int>(text.rect.y1);
    // The line may fall on either side of the edge, so three rows are searched for the brightest
    // pixel. Column 15 is inside the rectangle but left of the centred text, and a fifth of 255 is
    // 51.
    int brightest = 0;
    for (int y = top - 1; y <= top + 1; ++y)
        brightest = std::max(brightest, static_cast<int>(px.getPixel({15, y}).r));
    EXPECT_NEAR(brightest, 51, 2);
    EXPECT_EQ(px.getPixel({15, top + 3}).r, 0);
}

TEST_F(SimpleTextTest, tooltipsOfPassiveComponents)
{
    SimpleRect::Format plain;
    plain.size = vec2(20, 10);
    SimpleRect quiet(parent, clip, vec2(5, 5), plain);
    fw::MouseEvent move = test::mouseMoveAt(10, 10);
    quiet.mouseMove(move);
    EXPECT_FALSE(move.isHandled()) << "no tooltip, no claim on the event";

    plain.tooltip = "Battery";
    SimpleRect hinted(parent, clip, vec2(5, 5), plain);
    // The same event is used again: it arrives here unclaimed, leaves handled, and is then given
    // to the text below in that state.
    hinted.mouseMove(move);
    EXPECT_TRUE(move.isHandled());
    EXPECT_EQ(tooltipRequest.text, "Battery");
    EXPECT_EQ(tooltipRequest.rect, Rectf(5, 5, 25, 15));

    // Another component having handled the move does not stop the tooltip.
    SimpleText::Format format;
    format.tooltip = "Name";
    SimpleText text(parent, clip, vec2(5, 5), "Name", format);
    text.mouseMove(move);
    EXPECT_EQ(tooltipRequest.text, "Name");
}

} // namespace
} // namespace ks
