// The wizard's description line: a new text fades the shown one out, 0.2 per frame, before it
// fades in; its lines are centred, the first 390 px below the top and each next 20 px lower.
#include "ui/UiFixture.h"

#include "gui/dialogs/firmware/ExternalTooltip.h"

#include <string>
#include <vector>

namespace ks {
namespace {

class ExternalTooltipTest : public test::UiFixture {
protected:
    // `frames` updates; the opacity after each.
    std::vector<float> run(ExternalTooltip& tip, int frames)
    {
        std::vector<float> alphas;
        for (int i = 0; i < frames; ++i) {
            tip.update();
            alphas.push_back(tip.alpha);
        }
        return alphas;
    }

    Rectf page{0.0f, 0.0f, 800.0f, 544.0f};
    Rectf window{0.0f, 0.0f, 800.0f, 544.0f};
};

TEST_F(ExternalTooltipTest, ANewTextFadesTheOldOneOutThenFadesIn)
{
    ExternalTooltip tip(page, window);
    EXPECT_EQ(tip.rect, page);

    tip.text = "first";
    const auto in = run(tip, 7);
    EXPECT_EQ(tip.shownText, "first");
    EXPECT_FLOAT_EQ(in[0], 0.0f) << "nothing was shown: the fade-out ends at once";
    for (int i = 1; i <= 5; ++i)
        EXPECT_NEAR(in[i], 0.2f * float(i), 1e-5f);
    EXPECT_FLOAT_EQ(in[6], 1.0f);
    EXPECT_FALSE(tip.fadingIn);

    // Straight onto the next tile: the first description goes before the second comes.
    tip.text = "second";
    std::vector<std::string> shown;
    std::vector<float> alphas;
    for (int i = 0; i < 16; ++i) {
        tip.update();
        shown.push_back(tip.shownText);
        alphas.push_back(tip.alpha);
    }
    size_t switched = 0;
    while (switched < shown.size() && shown[switched] == "first")
        ++switched;
    ASSERT_LT(switched, shown.size());
    EXPECT_GE(switched, 4u) << "four steps of 0.2 down before the switch";
    EXPECT_FLOAT_EQ(alphas[switched], 0.0f);
    for (size_t i = 1; i < switched; ++i)
        EXPECT_NEAR(alphas[i - 1] - alphas[i], 0.2f, 1e-5f);
    EXPECT_EQ(shown.back(), "second");
    EXPECT_FLOAT_EQ(alphas.back(), 1.0f);

    // Leaving every tile: faded out, nothing drawn.
    tip.text.clear();
    run(tip, 8);
    EXPECT_EQ(tip.shownText, "");
    EXPECT_FLOAT_EQ(tip.alpha, 0.0f);
    EXPECT_FALSE(tip.fadingIn);
}

TEST_F(ExternalTooltipTest, LinesAreCentredTwentyPixelsApartBelowTheTiles)
{
    setTarget(ivec2(800, 544));
    ExternalTooltip tip(page, window);
    tip.text = "HHHH\nHH";
    run(tip, 7);
    std::vector<std::pair<std::string, Rectf>> drawn;
    Draw::setTextObserver([&](const std::string& text, const Rectf& bounds) { drawn.emplace_back(text, bounds); });
    tip.draw();
    Draw::setTextObserver({});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, "HHHH");
    EXPECT_EQ(drawn[1].first, "HH");
    // A capital H stands on its baseline.
    EXPECT_NEAR(drawn[0].second.y2, 390.0f, 1.0f);
    EXPECT_NEAR(drawn[1].second.y2, 410.0f, 1.0f);
    for (const auto& [text, bounds] : drawn)
        EXPECT_NEAR(bounds.getCenter().x, 400.0f, 2.0f) << text;

    tip.hide();
    drawn.clear();
    Draw::setTextObserver([&](const std::string& text, const Rectf& bounds) { drawn.emplace_back(text, bounds); });
    tip.draw();
    Draw::setTextObserver({});
    EXPECT_TRUE(drawn.empty()) << "hidden once a device kind is chosen";
}

} // namespace
} // namespace ks
