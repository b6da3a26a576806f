#include "UiFixture.h"

#include "draw/Draw.h"
#include "ui/FormatedPage.h"

#include "fw/Assets.h"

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

} // namespace
} // namespace ks
