#include "UiFixture.h"

#include "draw/Draw.h"
#include "ui/FormatedPage.h"

#include "fw/Assets.h"
#include "fw/Image.h"

#include <utility>
#include <vector>

namespace ks {
namespace {

class FormatedPageTest : public test::UiFixture {
protected:
    Rectf area{0, 0, 300, 200};
};

TEST_F(FormatedPageTest, gapAddsItsHeightAfterTheFirstRunsLineHeight)
{
    FormatedText text;
    text.addLine("Turn the prop on", 0, 13.0f, 24.0f, 0.0f).addGap(85).addText("Then press Next");
    FormatedPage page(area, area, vec2(10, 5), &text);
    const auto lines = page.layoutLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FLOAT_EQ(lines[2].baseline.y - lines[0].baseline.y, 24.0f + 85.0f);
    // The first baseline sits one text height below the inner top.
    EXPECT_FLOAT_EQ(lines[0].baseline.y, 5.0f + Draw::textWidth("Turn the prop on", 13.0f).y);
    EXPECT_FLOAT_EQ(lines[0].baseline.x, 10.0f);
}

TEST_F(FormatedPageTest, linesBreakAndAlignInTheInnerRectangle)
{
    FormatedText text;
    text.addLine("one\ntwo", 1, 13.0f, 20.0f, 4.0f).addText("mid", 2);
    FormatedPage page(area, area, vec2(10, 0), &text);
    const auto lines = page.layoutLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "one\n");
    EXPECT_FLOAT_EQ(lines[1].baseline.y - lines[0].baseline.y, 20.0f);
    EXPECT_FLOAT_EQ(lines[1].baseline.x, 290.0f - Draw::textWidth("two", 13.0f).x + 4.0f);
    EXPECT_FLOAT_EQ(lines[2].baseline.x, 10.0f + (280.0f - Draw::textWidth("mid", 13.0f).x) * 0.5f);
}

// A line wider than the page goes on below, broken between words, each piece measured inside the
// inner rectangle in its alignment; what follows moves down by the lines it took.
TEST_F(FormatedPageTest, aLineWiderThanThePageIsBrokenBetweenWordsInsideIt)
{
    const std::string wide = "A prop came back that only its port could tell, on a port the updated one never had";
    ASSERT_GT(Draw::textWidth(wide, 13.0f).x, 280.0f);
    FormatedText text;
    text.addText(wide, 2).addText("next");
    FormatedPage page(area, area, vec2(10, 0), &text);
    const auto lines = page.layoutLines();
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].text);
        const float width = Draw::textWidth(lines[i].text, 13.0f).x;
        EXPECT_GE(lines[i].baseline.x, 10.0f);
        EXPECT_LE(lines[i].baseline.x + width, 290.0f);
        EXPECT_FLOAT_EQ(lines[i].baseline.x, 10.0f + (280.0f - width) * 0.5f) << "centred";
        joined += (i ? " " : "") + lines[i].text;
    }
    EXPECT_EQ(joined, wide);
    EXPECT_EQ(lines.back().text, "next");
    EXPECT_FLOAT_EQ(lines.back().baseline.y - lines.front().baseline.y, 20.0f * static_cast<float>(lines.size() - 1));
}

TEST_F(FormatedPageTest, redrawsOnlyWhenTheWatchedTextChanged)
{
    FormatedText text;
    text.addText("Step 1");
    FormatedPage page(area, area, vec2(0), &text);
    EXPECT_FALSE(page.newRender());
    EXPECT_FALSE(page.newRender());
    text.addPicture(2, vec2(0, 30), vec2(48, 36), 2);
    EXPECT_TRUE(page.newRender());
    EXPECT_FALSE(page.newRender());
    // Colour alone is not a change.
    text.runs[0].color = Color(1, 0, 0);
    EXPECT_FALSE(page.newRender());
}

TEST_F(FormatedPageTest, everyPictureIsAnAssetAndUnknownIdsDrawNothing)
{
    for (int id = 0; id < FormatedPage::pictureCount; ++id)
        EXPECT_FALSE(fw::getAssetPath(FormatedPage::pictureFile(id)).empty()) << id;

    const int before = Draw::getQueuedQuads();
    FormatedPage::drawPicture(-1, Rectf(0, 0, 20, 20));
    FormatedPage::drawPicture(21, Rectf(0, 0, 20, 20));
    EXPECT_EQ(Draw::getQueuedQuads(), before);
    FormatedPage::drawPicture(2, Rectf(0, 0, 20, 20));
    EXPECT_EQ(Draw::getQueuedQuads(), before + 1);
}

TEST_F(FormatedPageTest, aPictureIsDrawnUnstretchedInsideItsPlace)
{
    // The batch dialog's "connect the remote" picture, right-aligned in its 800 x 289 header.
    setTarget(ivec2(800, 289));
    Rectf header(0, 0, 800, 289);
    FormatedText text;
    text.addPicture(13, vec2(-98, 61), vec2(127, 182), 1);
    FormatedPage page(header, header, vec2(0), &text);
    page.draw();
    const Surface px = render();

    const Rectf place(800 - 98 - 127, 61, 800 - 98, 61 + 182);
    int inside = 0;
    int outside = 0;
    ivec2 lo(800, 289);
    ivec2 hi(-1, -1);
    for (int y = 0; y < 289; ++y)
        for (int x = 0; x < 800; ++x) {
            const ColorA8u c = px.getPixel({x, y});
            if (c.r + c.g + c.b == 0)
                continue;
            if (place.contains(vec2(x + 0.5f, y + 0.5f))) {
                ++inside;
                lo = glm::min(lo, ivec2(x, y));
                hi = glm::max(hi, ivec2(x, y));
            } else {
                ++outside;
            }
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 127 * 182 / 10);
    // The drawing fills the tall place from near its top to near its bottom (a picture drawn
    // for another shape would leave bands or be squashed).
    EXPECT_LT(lo.y, 61 + 30);
    EXPECT_GT(hi.y, 61 + 182 - 30);

    // Every picture file is as large as its pages show it, so none is stretched.
    const std::vector<std::pair<int, ivec2>> shown = {
        {2, {51, 50}},   {3, {51, 50}},   {13, {127, 182}}, {14, {216, 80}}, {15, {170, 125}},
        {16, {187, 99}}, {17, {97, 111}}, {18, {181, 107}}, {19, {336, 111}}, {20, {38, 38}},
    };
    for (const auto& [id, size] : shown) {
        const auto source = fw::loadAsset(FormatedPage::pictureFile(id));
        const Surface image = fw::loadImage(source->bytes.data(), source->bytes.size());
        EXPECT_EQ(ivec2(image.getWidth(), image.getHeight()), size) << id;
    }
}

} // namespace
} // namespace ks
