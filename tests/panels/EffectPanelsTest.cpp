/*
 * Checks the option panels of the colour effects from both sides: the headers, positions and
 * pixels they show, and the values they write back to elements. A test puts elements into a group,
 * selects them and then builds a panel, which loads its controls from the selection; built without
 * a selection, the panel starts in default mode. From there a test changes a panel member or types
 * into a field and calls update(), or calls draw() and reads single pixels of the rendered
 * surface.
 */
#include "PanelFixture.h"

#include "panels/RqDotsOptions.h"
#include "panels/RqFlashOptions.h"
#include "panels/RqGradientOptions.h"
#include "panels/RqPulseOptions.h"
#include "panels/RqRainbowOptions.h"
#include "panels/RqSolidOptions.h"
#include "utils/Color.h"

#include <string>

namespace ks {
namespace {

class EffectPanelsTest : public test::PanelFixture {
protected:
    // The three headers of a panel: default mode, an element in WAU mode, a plain element.
    template <typename Panel, typename Kind>
    std::vector<std::string> headers()
    {
        // The panel is built while nothing is selected, so the first header read is that of the
        // default mode. The other two are read only after update(), which has to notice the new
        // selection and then the changed mode of the same element.
        auto e = std::make_shared<Kind>();
        addGroup({{e}});
        auto panel = makePanel<Panel>();
        std::vector<std::string> seen{panel->mHeader};
        select({e});
        e->wauMode = true;
        panel->update();
        seen.push_back(panel->mHeader);
        e->wauMode = false;
        panel->update();
        seen.push_back(panel->mHeader);
        return seen;
    }

    // The pixel at a panel point, as 0-255 components.
    static glm::ivec3 at(const Surface& s, int x, int y)
    {
        const auto p = s.getPixel(ivec2(x, y));
        return glm::ivec3(p.r, p.g, p.b);
    }

    // Rounds to the nearest step by adding 0.5 before the cast cuts the fraction off: 0.6 gives
    // 153.5 and so 153. The results are compared with rendered pixels exactly, with no tolerance.
    static glm::ivec3 bytes(const Color& c)
    {
        return glm::ivec3(static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
                     static_cast<int>(c.b * 255.0f + 0.5f));
    }
};

TEST_F(EffectPanelsTest, headersNameTheDefaultTheStageLightAndTheKind)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((headers<RqSolidOptions, RqSolidElement>()), (V{"Color: Set default solid", "Stage Light: Solid", "Color: Solid"}));
    EXPECT_EQ((headers<RqGradientOptions, RqGradientElement>()),
              (V{"Color: Set default gradient", "Stage Light: Gradient", "Color: Gradient"}));
    EXPECT_EQ((headers<RqFlashOptions, RqFlashElement>()), (V{"Color: Set default flash", "Stage Light: Flash", "Color: Flash"}));
    EXPECT_EQ((headers<RqRainbowOptions, RqRainbowElement>()),
              (V{"Color: Set default rainbow", "Stage Light: Rainbow", "Color: Rainbow"}));
    EXPECT_EQ((headers<RqDotsOptions, RqDotsElement>()), (V{"Color: Set default dots", "Stage Light: Dots", "Color: Dots"}));
    EXPECT_EQ((headers<RqPulseOptions, RqPulseElement>()), (V{"Color: Set default pulse", "Stage Light: Pulse", "Color: Pulse"}));
}

TEST_F(EffectPanelsTest, dotsSpacingIsShownOneMoreThanStored)
{
    auto e = std::make_shared<RqDotsElement>(test::red(), 0.0);
    addGroup({{e}});
    select({e});
    auto panel = makePanel<RqDotsOptions>();
    // The stored spacing of 0 shows as 1, and in the other direction the 5 set below is stored as
    // 4.
    EXPECT_EQ(panel->mSpacing, 1.0f);
    EXPECT_EQ(panel->mSpacingFader->offset.y, 87.0f);
    EXPECT_EQ(panel->mColorEdit->offset.y, 132.0f);

    panel->mSpacing = 5.0f;
    panel->update();
    EXPECT_EQ(e->spacing, 4.0);
    EXPECT_EQ(editingCalls, std::vector<bool>{true});
}

TEST_F(EffectPanelsTest, aTypedPulsePeriodStaysWithinItsRange)
{
    auto e = std::make_shared<RqPulseElement>(test::red(), 30);
    addGroup({{e}});
    select({e});
    auto panel = makePanel<RqPulseOptions>();
    auto& field = *panel->mPeriodFader->textField;
    // 5 lies below the range and is raised to 24, 5000 is lowered to 1000, and 120 is kept. The
    // element starts at 30 and each expected value differs from the one before, so a round that
    // wrote nothing would fail.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, int>>{{"5", 24}, {"5000", 1000}, {"120", 120}}) {
        field.setText(typed);
        field.commitText();
        panel->update();
        EXPECT_EQ(e->period, stored) << typed;
    }
}

TEST_F(EffectPanelsTest, theSolidSwatchShowsTheColourAndOnAStageLightItsSimulation)
{
    auto e = std::make_shared<RqSolidElement>(Color(0.2f, 0.6f, 1.0f));
    addGroup({{e}});
    select({e});
    auto panel = makePanel<RqSolidOptions>();
    panel->draw();
    EXPECT_EQ(at(render(), 40, 62), bytes(Color(0.2f, 0.6f, 1.0f)));

    e->wauMode = true;
    panel->update();
    panel->draw();
    // The simulation belongs to the drawing alone. mColor is what an edit writes to the element,
    // so a converted value there could be stored as if it had been chosen.
    const Color simulated = utils::simulateWauColor(Color(0.2f, 0.6f, 1.0f));
    EXPECT_EQ(at(render(), 40, 62), bytes(simulated));
    EXPECT_EQ(panel->mColor, Color(0.2f, 0.6f, 1.0f)) << "the edited colour stays unconverted";
}

TEST_F(EffectPanelsTest, thePulseBarShowsTheColourThenTheWhiteFlash)
{
    auto e = std::make_shared<RqPulseElement>(Color(1.0f, 0.0f, 0.0f), 30);
    addGroup({{e}});
    select({e});
    auto panel = makePanel<RqPulseOptions>();
    panel->draw();
    const Surface s = render();
    // The bar runs from x 55 to 225 at y 57 to 67: 60 % ends at 157, the flash spans 182.5 to 199.5.
    const int y = 62;
    // The bar is 170 wide, so 60 % is 102 and the colour ends at 55 + 102 = 157; the flash runs
    // from 75 % to 85 %. The sampled points stay at least 1.5 pixels away from those edges, where
    // colours may blend.
    for (int x : {70, 100, 155})
        EXPECT_EQ(at(s, x, y), glm::ivec3(255, 0, 0)) << x;
    // Two points before the flash and two behind it: the bar must be black again after the flash,
    // up to its end.
    for (int x : {160, 175, 205, 220})
        EXPECT_EQ(at(s, x, y), glm::ivec3(0, 0, 0)) << x;
    for (int x : {184, 190, 198})
        EXPECT_EQ(at(s, x, y), glm::ivec3(255, 255, 255)) << x;
}

} // namespace
} // namespace ks
