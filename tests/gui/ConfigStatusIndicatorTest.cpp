// The status indicator of the OSC dialog and the configurator: where and how its lines are drawn
// (newest at the bottom, fading upwards, coloured by kind, wrapped to the width), and how it keeps
// its queue short while it shows it.
#include "draw/DrawFixture.h"

#include "comm/ConfigMessageQueue.h"
#include "gui/ConfigStatusIndicator.h"

#include <gtest/gtest.h>

#include <memory>

namespace ks {
namespace {

// Pushes messages into a shared queue and reads the indicator back on three levels: the wrapped
// lines of buildLines(), the placed and coloured texts of layoutTexts(), and the vertices draw()
// queues. The tests hold the queue and the clip rectangle themselves and change both after the
// indicator is built, so it has to follow them live. Trimming happens in update(), while
// newRender() reports whether a redraw is due and uses up that report.
class ConfigStatusIndicatorTest : public test::DrawFixture {
protected:
    std::shared_ptr<ConfigStatusIndicator> make(int lines, float width, const std::string& title = "Listening:")
    {
        ConfigStatusIndicator::Format format;
        format.lineCount = lines;
        format.lineHeight = 18.0f;
        format.width = width;
        format.title = title;
        return std::make_shared<ConfigStatusIndicator>(parent, clip, vec2(10.0f, 20.0f), queue, format);
    }
    // Keeps the order of layoutTexts(): newest line first, the title last if there is one.
    std::vector<std::string> texts(ConfigStatusIndicator& indicator)
    {
        std::vector<std::string> out;
        for (const auto& text : indicator.layoutTexts())
            out.push_back(text.text);
        return out;
    }

    Rectf parent{0, 0, 800, 600};
    Rectf clip{0, 0, 800, 600};
    std::shared_ptr<ConfigMessageQueue> queue = std::make_shared<ConfigMessageQueue>();
};

TEST_F(ConfigStatusIndicatorTest, linesStackUpFromTheBottomFadingAndColouredByKind)
{
    auto indicator = make(5, 400.0f);
    // Six rows of 18 for five lines, the extra one for the title: y runs from 20 to 128.
    EXPECT_EQ(indicator->rect, Rectf(10, 20, 410, 20 + 6 * 18));
    // Six messages for five rows, so the first is not drawn. Read from the newest, the kinds are
    // 2, 0, 3, 2, 1, which gives red, white, white, red, green below.
    for (int kind : {0, 1, 2, 3, 0, 2})
        queue->push("line kind " + std::to_string(kind), false, kind);
    const auto drawn = indicator->layoutTexts();
    ASSERT_EQ(drawn.size(), 6u);
    // Each row up loses 0.16 of its alpha.
    const float alphas[] = {1.0f, 0.84f, 0.68f, 0.52f, 0.36f};
    const ColorA colours[] = {{1, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(drawn[i].color.a, alphas[i], 1e-6) << i;
        // Alpha is set to 1 here so that the colour is compared apart from the fade.
        EXPECT_EQ(ColorA(drawn[i].color.r, drawn[i].color.g, drawn[i].color.b, 1.0f), colours[i]) << i;
        // With y2 at 128 the baselines are 123, 105, 87, 69 and 51; the title follows at 33.
        EXPECT_EQ(drawn[i].baseline, vec2(12.0f, indicator->rect.y2 - 5.0f - 18.0f * float(i))) << i;
    }
    EXPECT_EQ(drawn[0].text, "line kind 2") << "the newest at the bottom";
    EXPECT_EQ(drawn[5].text, "Listening:");
    EXPECT_EQ(drawn[5].baseline, vec2(12.0f, indicator->rect.y2 - 5.0f - 18.0f * 5.0f));

    // What draw() queues carries those colours.
    Draw::flush();
    indicator->draw();
    // Neighbouring vertices of equal alpha count as one run, so each text adds one entry as long
    // as its alpha differs from that of the text before it.
    std::vector<float> seen;
    for (const auto& vertex : Draw::getQueuedVertices())
        if (seen.empty() || seen.back() != vertex.color[3])
            seen.push_back(vertex.color[3]);
    EXPECT_EQ(seen.size(), 6u) << "five fading lines and the title";
    EXPECT_NEAR(seen.front(), 1.0f, 1e-6);
    Draw::flush();
}

TEST_F(ConfigStatusIndicatorTest, whileVisibleItKeepsTheQueueToItsLines)
{
    auto indicator = make(5, 400.0f);
    for (int i = 0; i < 6; ++i)
        queue->push("line " + std::to_string(i), false, 0);
    // Uses up the change the six pushes left, so that the later report can be put down to the
    // trim.
    queue->takeChanged();
    indicator->hide();
    indicator->update();
    EXPECT_EQ(queue->size(), 6u) << "hidden: nothing trimmed";
    EXPECT_TRUE(indicator->layoutTexts().empty());

    indicator->show();
    indicator->update();
    ASSERT_EQ(queue->size(), 5u);
    EXPECT_EQ(queue->getLines().front().text, "line 1");
    EXPECT_TRUE(indicator->newRender()) << "new: dirty";
    EXPECT_TRUE(indicator->newRender()) << "the trim changed the queue";
    EXPECT_FALSE(indicator->newRender()) << "until the queue changes again";
    queue->push("more", false, 0);
    EXPECT_TRUE(indicator->newRender());

    // Clipped out counts as hidden.
    clip = Rectf(500, 500, 600, 600);
    queue->push("past", false, 0);
    indicator->update();
    // Five kept lines plus "more" and "past"; neither newRender() nor an update while clipped out
    // trims.
    EXPECT_EQ(queue->size(), 7u);
}

TEST_F(ConfigStatusIndicatorTest, lineBreaksAndWrappingMakeDisplayLines)
{
    const std::string piece = "abc def";
    // The width is measured from the text itself, to hit the exact limit whatever the font.
    auto indicator = make(10, Draw::textWidth(piece, 13.0f).x);
    queue->push("a\r\nb", false, 2);
    queue->push("\r\n\r\n", false, 0);
    queue->push(piece, false, 1);
    queue->push("ab", false, 0);
    // Newest first also holds within a message: its last display line comes before its first. The
    // message of bare line breaks adds no line.
    const auto lines = indicator->buildLines();
    std::vector<std::string> shown;
    for (const auto& line : lines)
        shown.push_back(line.text + "/" + std::to_string(line.kind));
    // A piece exactly as wide as the widget wraps at its spaces; one narrower stays whole.
    EXPECT_EQ(shown, (std::vector<std::string>{"ab/0", "def /1", "abc /1", "b/2", "a/2"}));

    // A long line needs more display lines than are drawn: only its last ones show.
    queue->push("one two three four five six seven eight nine ten eleven twelve", false, 0);
    const float width = Draw::textWidth("one two three ", 13.0f).x + 1.0f;
    // Shares the queue with the wider indicator, so both wrap the same messages, each to its own
    // width.
    auto narrow = make(2, width);
    const auto drawn = texts(*narrow);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[2], "Listening:");
    // Wrapped pieces keep their trailing space, hence seven characters. substr would throw on a
    // shorter line.
    EXPECT_EQ(drawn[0].substr(drawn[0].size() - 7), "twelve ");
    EXPECT_GT(narrow->buildLines().size(), 3u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_LE(Draw::textWidth(drawn[i], 13.0f).x, width) << drawn[i];
}

TEST_F(ConfigStatusIndicatorTest, anEmptyQueueDrawsOnlyTheTitle)
{
    auto indicator = make(10, 400.0f);
    EXPECT_EQ(texts(*indicator), std::vector<std::string>{"Listening:"});
    Draw::flush();
    indicator->draw();
    const int titleQuads = Draw::getQueuedQuads();
    EXPECT_GT(titleQuads, 0);
    Draw::flush();

    auto untitled = make(10, 400.0f, "");
    untitled->draw();
    // The queue was flushed before this draw, so the count belongs to the untitled indicator
    // alone.
    EXPECT_EQ(Draw::getQueuedQuads(), 0) << "no title and no background: nothing";
}

} // namespace
} // namespace ks
