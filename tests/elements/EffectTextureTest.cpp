/*
 * Renders the effect elements into their framebuffers and reads the pixels back to compare them
 * with the exported surfaces. getTexture draws an element that is marked dirty and clears the
 * mark; setters and segmentChanged decide when a new rendering is due. The tests follow that cycle
 * through colour mode changes, cloning and direct colour changes, and check that rendering leaves
 * the drawing state alone. WAU simulation may alter the texture but never the export.
 */
#include "TestElements.h"

#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "utils/Color.h"

#include "fw/Fbo.h"
#include "fw/GlDraw.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ks {
namespace {

using test::segmentOf;

class EffectTexture : public test::GlTest {
protected:
    // The element's texture as the GPU holds it, top row first.
    static Surface readBack(AbstractElement& e)
    {
        // Must come first: it renders a dirty element, and the framebuffer read below is filled by
        // it.
        e.getTexture();
        return e.fbo->readPixels8u();
    }

    // Every texture column against the export column of the same index, in two rows.
    static void expectSameColumns(const Surface& texture, const Surface& surface, int tolerance)
    {
        // A different width ends the comparison here, before the loop could read columns that one
        // side lacks.
        ASSERT_EQ(texture.getWidth(), surface.getWidth());
        ASSERT_EQ(texture.getHeight(), 200);
        // Two distant texture rows are compared with the same export row, which also shows that
        // the texture does not vary from top to bottom.
        for (int row : {0, 137}) {
            for (int x = 0; x < surface.getWidth(); ++x) {
                const ColorA8u t = texture.getPixel({x, row});
                const ColorA8u s = surface.getPixel({x, 0});
                EXPECT_LE(std::abs(t.r - s.r), tolerance) << "column " << x << " row " << row;
                EXPECT_LE(std::abs(t.g - s.g), tolerance) << "column " << x << " row " << row;
                EXPECT_LE(std::abs(t.b - s.b), tolerance) << "column " << x << " row " << row;
            }
        }
    }
};

TEST_F(EffectTexture, texturesShowTheExportColumns)
{
    struct Case {
        const char* name;
        std::shared_ptr<AbstractElement> element;
        int tolerance;
    };
    // Patterns built from full or empty channels must match exactly. Mixed colours get a tolerance
    // of 1, since a value such as 0.5 * 255 = 127.5 may become 127 or 128.
    const Case cases[] = {
        {"solid", std::make_shared<RqSolidElement>(Color(1.0f, 0.5f, 0.25f)), 1},
        {"gradient", std::make_shared<RqGradientElement>(Color(0.1f, 0.9f, 0.0f), Color(1.0f, 0.2f, 0.7f)), 1},
        {"gradient black to white", std::make_shared<RqGradientElement>(Color(0, 0, 0), Color(1, 1, 1)), 1},
        {"flash", std::make_shared<RqFlashElement>(Color(1, 0, 0), Color(0, 0, 1), 37, 100), 0},
        {"dots", std::make_shared<RqDotsElement>(Color(0, 1, 0), 3.0), 0},
        {"pulse", std::make_shared<RqPulseElement>(Color(1, 0, 1), 30), 0},
        // The strip is sampled at pixel centres, half a column after the export's column starts.
        {"rainbow", std::make_shared<RqRainbowElement>(Color(0.2f, 0.4f, 1.0f), 1000), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameColumns(readBack(*c.element), c.element->getSurface(segmentOf(1)), c.tolerance);
    }
}

TEST_F(EffectTexture, renderingLeavesTheCurrentColourAsItWas)
{
    RqPulseElement pulse(Color(1, 0, 0), 30);
    RqFlashElement flash(Color(0, 1, 0), Color(0, 0, 1), 50, 100);
    RqDotsElement dots(Color(1, 1, 0), 0.0);
    for (AbstractElement* e : {static_cast<AbstractElement*>(&pulse), static_cast<AbstractElement*>(&flash),
                               static_cast<AbstractElement*>(&dots)}) {
        e->getTexture();
        // A colour left set by a rendering would tint whatever is drawn next.
        EXPECT_EQ(gl::getCurrentColor(), ColorA::white());
    }
}

TEST_F(EffectTexture, flashTextureHasExactlyRatioColumnsOfTheFirstColour)
{
    RqFlashElement f(Color(1, 0, 0), Color(0, 0, 0), 50, 100);
    const Surface t = readBack(f);
    EXPECT_EQ(t.getPixel({49, 10}).r, 255);
    EXPECT_EQ(t.getPixel({50, 10}).r, 0);
    // setRatio only has to mark the element dirty; the next readBack then renders without any
    // column of the first colour.
    f.setRatio(0);
    EXPECT_TRUE(f.dirty);
    EXPECT_EQ(readBack(f).getPixel({0, 10}).r, 0);
}

TEST_F(EffectTexture, colourModeChangeRendersAgainButKeepsTheExport)
{
    RqSolidElement solid(Color(0, 1, 0));
    const auto rgbStrip = segmentOf(1);
    const auto wauStrip = segmentOf(1, 1000, 1000, true);
    // Pure green has no red on an RGB strip, so this is the state before the simulated colour
    // replaces it. The export is saved next for comparison after the mode change.
    EXPECT_EQ(readBack(solid).getPixel({0, 0}).r, 0);
    const Surface before = solid.getSurface(rgbStrip);

    solid.segmentChanged(rgbStrip, wauStrip);
    EXPECT_TRUE(solid.dirty);
    const ColorA8u shown = readBack(solid).getPixel({0, 0});
    const Color simulated = utils::simulateWauColor(Color(0, 1, 0));
    EXPECT_NEAR(shown.r, simulated.r * 255, 1);
    EXPECT_NEAR(shown.g, simulated.g * 255, 1);
    EXPECT_EQ(solid.getSurface(wauStrip), before);

    const std::vector<std::shared_ptr<AbstractElement>> others = {
        std::make_shared<RqRainbowElement>(), std::make_shared<RqPulseElement>(), std::make_shared<RqDotsElement>(),
        std::make_shared<RqGradientElement>(), std::make_shared<RqFlashElement>()};
    for (const auto& e : others) {
        // Clears the initial dirty mark, so that the mark seen after segmentChanged comes from the
        // mode change. Going from one WAU strip to another changes no mode and must leave the
        // element clean.
        e->getTexture();
        EXPECT_FALSE(e->dirty);
        e->segmentChanged(rgbStrip, wauStrip);
        EXPECT_TRUE(e->dirty);
        e->getTexture();
        EXPECT_FALSE(e->dirty);
        e->segmentChanged(wauStrip, wauStrip);
        EXPECT_FALSE(e->dirty);
    }
}

TEST_F(EffectTexture, cloneRendersIntoAFramebufferOfItsOwn)
{
    RqGradientElement g;
    g.templateElement = true;
    g.getTexture();
    auto copy = g.clone();
    EXPECT_FALSE(copy->isTemplate());
    copy->getTexture();
    ASSERT_TRUE(copy->fbo);
    EXPECT_NE(copy->fbo, g.fbo);
    // A single owner shows that the clone took no reference to the original's framebuffer.
    EXPECT_EQ(g.fbo.use_count(), 1);
}

TEST_F(EffectTexture, solidColourRenderedBeforeTheCheckIsNotReported)
{
    RqSolidElement rendered, unrendered;
    // Both elements get the same times, check and colour; only the rendering below sets them
    // apart.
    for (RqSolidElement* e : {&rendered, &unrendered}) {
        e->setTimes(0, 100);
        e->checkChanged();
        e->setColor(Color(1, 0, 0));
    }
    // Forces the rendering, after which the new colour counts as known and the check has nothing
    // to report.
    rendered.dirty = true;
    rendered.getTexture();
    EXPECT_FALSE(rendered.checkChanged());
    EXPECT_TRUE(unrendered.checkChanged());
}

TEST_F(EffectTexture, setColorClearsAtOnce)
{
    RqSolidElement solid;
    // Creates the framebuffer before the colour changes. It is then read directly, not through
    // readBack, because another getTexture could render and hide a setColor that did not clear.
    solid.getTexture();
    solid.setColor(Color(1, 1, 0));
    const ColorA8u p = solid.fbo->readPixels8u().getPixel({0, 100});
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 0);

    RqRainbowElement rainbow;
    rainbow.getTexture();
    rainbow.setColor(Color(1, 0, 0));
    EXPECT_FLOAT_EQ(rainbow.hue, 0.0f);
    // setColor has already rendered the new strip, so nothing is left pending.
    EXPECT_FALSE(rainbow.dirty);
    EXPECT_EQ(rainbow.fbo->readPixels8u().getPixel({0, 0}).r, 255);
}

TEST_F(EffectTexture, framebufferUseCountIsLoggedOnlyWhenShared)
{
    test::LogCapture log;
    RqDotsElement dots;
    // No framebuffer exists yet, and the check must cope with that and stay silent.
    dots.checkFboUseCount();
    dots.getTexture();
    dots.checkFboUseCount();
    EXPECT_EQ(log.count("FBO use count"), 0);
    // The extra reference raises the count to 2, which is the number expected in the message.
    const gl::FboRef holder = dots.fbo;
    dots.checkFboUseCount();
    EXPECT_EQ(log.count("unnamed FBO use count: 2"), 1);
}

TEST_F(EffectTexture, rainbowColourModeChangeIsLoggedOnce)
{
    test::LogCapture log;
    RqRainbowElement rainbow;
    const auto wauStrip = segmentOf(1, 1000, 1000, true);
    // The first call switches the mode and logs it; the repeat finds it already on and adds
    // nothing. Leaving the WAU strip logs the opposite change once.
    rainbow.updateColorMode(wauStrip);
    rainbow.updateColorMode(wauStrip);
    rainbow.segmentChanged(wauStrip, segmentOf(1));
    EXPECT_EQ(log.count("CHANGE COLOR MODE - WAU on"), 1);
    EXPECT_EQ(log.count("CHANGE COLOR MODE - WAU off"), 1);
}

} // namespace
} // namespace ks
