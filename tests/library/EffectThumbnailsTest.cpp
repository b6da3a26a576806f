// The effects page's tiles against the process-wide default elements the panels edit: their
// names and kinds, the elements they make, how they follow a changed default, and the
// transition tiles' click.
#include "library/CrossfadeThumbnail.h"
#include "library/EffectThumbnails.h"
#include "library/RqLibrary.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "elements/CrossfadeElement.h"
#include "elements/ElementType.h"
#include "elements/RqDotsElement.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqRainbowElement.h"
#include "elements/RqSolidElement.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

// Puts a default element's field back when the test ends: the defaults live for the process.
template <typename T>
class Restore {
public:
    // The copy is taken here, so a Restore has to be made before the test writes the field; made
    // later, it would save and put back the test's own value. In the initialiser list the name in
    // brackets is the parameter, so the member reference binds to the caller's field.
    explicit Restore(T& field) : field(field), saved(field) {}
    ~Restore() { field = saved; }
    // A copy would write the saved value back a second time, at the end of its own scope.
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    // Only a reference is held, so the field has to outlive the guard. Each test declares the
    // pointer to the default before its guard, and locals are destroyed in reverse order.
    T& field;
    T saved;
};

class EffectThumbnailsTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A failed ASSERT in the base set-up returns only from that function, so it has to be
        // asked about here before the page is built.
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 400));
        page = std::make_unique<RqLibrary>(bounds, visible, nullptr);
        page->activate();
    }

    // The index follows the table in the first test: 0 to 5 are solid, gradient, rainbow, flash,
    // dots and pulse, then 6 crossfade, 7 ramp and 8 arrow. A missing tile makes at() throw, which
    // fails the test instead of reading past the end.
    Thumbnail& tile(size_t i) { return *page->thumbs.at(i); }

    // The point lies 40 to the right of and below the tile's corner, which is its middle. The
    // release carries no held button, as the button is already up by then.
    static fw::MouseEvent at(const Thumbnail& t, bool pressed)
    {
        const ivec2 p(static_cast<int>(t.position.x) + 40, static_cast<int>(t.position.y) + 40);
        return fw::MouseEvent(p, fw::MouseEvent::Left, pressed ? fw::mods::LeftDown : 0u);
    }

    Rectf visible{0.0f, 0.0f, 350.0f, 400.0f};
    Rectf bounds = visible;
    // Declared after the two rectangles it is built from, so it is destroyed before them.
    std::unique_ptr<RqLibrary> page;
};

TEST_F(EffectThumbnailsTest, theNineTilesStandForTheirKindsAndMakeElementsOfThem)
{
    struct Case {
        const char* name;
        ElementType type;
    };
    // The last three rows share one element type, so the type alone cannot tell these tiles apart;
    // the names do, and for the ramp the fade type checked after the loop.
    const Case cases[] = {
        {"Solid", ElementType::RqSolid},     {"Gradient", ElementType::RqGradient}, {"Rainbow", ElementType::RqRainbow},
        {"Flash", ElementType::RqFlash},     {"Dots", ElementType::RqDots},         {"Pulse", ElementType::RqPulse},
        {"Crossfade", ElementType::Crossfade}, {"Ramp", ElementType::Crossfade},    {"Arrow", ElementType::Crossfade},
    };
    // This has to stop the test, since the loop below reads tiles 0 to 8.
    ASSERT_EQ(page->thumbs.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(tile(i).getName(), cases[i].name);
        EXPECT_EQ(tile(i).getType(), static_cast<int>(cases[i].type));
        const auto element = tile(i).createElement(nullptr);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->type, cases[i].type);
    }
    const auto ramp = std::dynamic_pointer_cast<CrossfadeElement>(tile(7).createElement(nullptr));
    EXPECT_EQ(ramp->fadeType, 1);

    // The transitions draw their second picture over the first through the effect renderer:
    // the tile shows neither the page's grey nor one picture alone across its width.
    page->draw();
    const Surface pixels = render();
    const ivec2 corner(tile(6).position);
    // Both samples lie on row 40 of the tile, 4 and 76 across, close to its two side edges.
    const ColorA8u left = pixels.getPixel(corner + ivec2(4, 40));
    const ColorA8u right = pixels.getPixel(corner + ivec2(76, 40));
    EXPECT_NE(left, ColorA8u(41, 41, 41, 255));
    EXPECT_NE(left, right);
}

TEST_F(EffectThumbnailsTest, aNewDefaultColourShowsOnTheSolidTileWithinOneFrameAndInTheNextDrop)
{
    auto solidDefault = RqSolidElement::getDefault();
    Restore<Color> keep(solidDefault->color);
    page->draw();
    // Fails only when both hold: a frame asked for while the solid tile itself is clean is
    // accepted.
    EXPECT_FALSE(page->newRender() && tile(0).dirty);

    solidDefault->color = Color(0.0f, 1.0f, 0.0f);
    // The tile notices a changed default in update(), not when the field is written, so this has
    // to come before the flag is read.
    page->update();
    EXPECT_TRUE(tile(0).dirty);
    EXPECT_TRUE(page->newRender());
    setTarget(ivec2(400, 400));
    page->draw();
    const Surface pixels = render();
    const vec2 centre = tile(0).position + vec2(40.0f, 40.0f);
    EXPECT_EQ(pixels.getPixel(ivec2(centre)), ColorA8u(0, 255, 0, 255));

    auto dropped = std::dynamic_pointer_cast<RqSolidElement>(tile(0).createElement(nullptr));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->color, Color(0.0f, 1.0f, 0.0f));
    // The default has not moved since the last update, and the test never resets the flag itself:
    // drawing has cleared it and the tile has taken over the new colour.
    page->update();
    EXPECT_FALSE(tile(0).dirty);
}

TEST_F(EffectThumbnailsTest, eachTileFollowsItsDefaultAndDropsItsParameters)
{
    auto gradient = RqGradientElement::getDefault();
    auto flash = RqFlashElement::getDefault();
    auto dots = RqDotsElement::getDefault();
    auto pulse = RqPulseElement::getDefault();
    Restore<Color> k1(gradient->colorEnd);
    Restore<int32_t> k2(flash->period);
    Restore<double> k3(dots->spacing);
    Restore<int32_t> k4(pulse->period);
    gradient->colorEnd = Color(0.2f, 0.3f, 0.4f);
    flash->period = 420;
    dots->spacing = 7.8;
    pulse->period = 90;
    page->update();
    // The rainbow, tile 2, is left out because its default is unchanged so far. Nothing is drawn
    // here, so the flags are cleared by hand; otherwise the next update could not show which tiles
    // become dirty again.
    for (size_t i : {1u, 3u, 4u, 5u}) {
        EXPECT_TRUE(tile(i).dirty) << i;
        tile(i).dirty = false;
    }
    EXPECT_EQ(std::dynamic_pointer_cast<RqGradientElement>(tile(1).createElement(nullptr))->colorEnd,
              Color(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(std::dynamic_pointer_cast<RqFlashElement>(tile(3).createElement(nullptr))->period, 420);
    EXPECT_EQ(std::dynamic_pointer_cast<RqDotsElement>(tile(4).createElement(nullptr))->spacing, 7.0);
    EXPECT_EQ(std::dynamic_pointer_cast<RqPulseElement>(tile(5).createElement(nullptr))->period, 90);
    // The dots tile keeps the whole part and compares it as a number: 7.8 stays a change.
    page->update();
    // The kept 7 differs from 7.8 at every comparison, so the flag returns although the default
    // has not changed since the last update. The gradient's colour is kept whole and stays clean.
    EXPECT_TRUE(tile(4).dirty);
    EXPECT_FALSE(tile(1).dirty);

    // A dropped rainbow is a copy of the default: a later change of the default leaves it.
    auto rainbow = RqRainbowElement::getDefault();
    Restore<Color> k5(rainbow->colorStart);
    auto dropped = std::dynamic_pointer_cast<RqRainbowElement>(tile(2).createElement(nullptr));
    ASSERT_TRUE(dropped);
    EXPECT_NE(dropped.get(), rainbow.get());
    const Color before = dropped->colorStart;
    rainbow->colorStart = Color(0.9f, 0.1f, 0.1f);
    EXPECT_EQ(dropped->colorStart, before);
}

TEST_F(EffectThumbnailsTest, aLengthLimitAloneLeavesTheTransitionTileCleanButGoesIntoTheNextDrop)
{
    // Each kind of transition has a default of its own; kind 0 is the one tile 6 follows.
    auto fade = CrossfadeElement::getDefault(0);
    Restore<double> k1(fade->hardLimit);
    Restore<float> k2(fade->fadeAmount);
    // This update takes in whatever the tile has not yet seen, so that after the reset only the
    // edits below can make it dirty.
    page->update();
    tile(6).dirty = false;

    fade->hardLimit = 1234.0;
    page->update();
    EXPECT_FALSE(tile(6).dirty);
    auto dropped = std::dynamic_pointer_cast<CrossfadeElement>(tile(6).createElement(nullptr));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->hardLimit, 1234.0);

    fade->fadeAmount = 0.5f;
    page->update();
    EXPECT_TRUE(tile(6).dirty);
    // The ramp follows another default, so an edit to kind 0 does not reach it.
    EXPECT_FALSE(tile(7).dirty);
}

TEST_F(EffectThumbnailsTest, aClickOnTheRampTileClearsTheSelectionThenShowsAndPointsTheCrossfadePanel)
{
    std::vector<std::string> events;
    onShowOptions.add([&events](ElementType kind) {
        // The queue is read inside the callback, which proves that the action was already waiting
        // when the panel was asked for. A queue of none or several is written as -1.
        events.push_back("pending " + std::to_string(pendingActions().size() == 1 ? pendingActions()[0] : -1));
        events.push_back("options " + std::to_string(static_cast<int>(kind)));
    });
    onCrossfadeTypeChosen.add([&events](int index) { events.push_back("fade " + std::to_string(index)); });
    auto down = at(tile(7), true);
    page->mouseDown(down);
    auto up = at(tile(7), false);
    page->mouseUp(up);
    // One list takes the entries of both callbacks, so the comparison checks their order too. The
    // 1 is the fade type that the ramp's element carries in the first test.
    EXPECT_EQ(events, (std::vector<std::string>{"pending 15", "options 8", "fade 1"}));
    EXPECT_FALSE(tile(7).isPressed());

    // A release elsewhere is no click.
    events.clear();
    // Still inside the 350 by 400 page, but with no press before it, as the earlier click has
    // ended.
    auto away = fw::MouseEvent(ivec2(345, 395), fw::MouseEvent::Left, 0u);
    page->mouseUp(away);
    EXPECT_TRUE(events.empty());
}

TEST_F(EffectThumbnailsTest, thePulseTileShowsItsTextureMirroredAndOnlyTheSolidPreviewFadesIn)
{
    Draw::resetStats();
    tile(5).draw();
    const auto pulse = Draw::getQueuedVertices();
    ASSERT_GE(pulse.size(), 4u);
    // The first two corners: the texture's left end stands on the right.
    EXPECT_LT(pulse[0].uv[0], pulse[1].uv[0]);
    // From the first corner to the second the texture coordinate grows while the screen position
    // falls, which is what mirrors the picture.
    EXPECT_GT(pulse[0].position[0], pulse[1].position[0]);
    // Rendering empties the queue; with the pulse tile's vertices still in it, the count of
    // exactly four below would fail.
    render();

    for (size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        auto down = at(tile(i), true);
        tile(i).mouseDown(down);
        // Four updates bring the solid preview to 0.2, which comes to 0.05 an update, while the
        // gradient's is opaque from the start.
        for (int f = 0; f < 4; ++f)
            tile(i).update();
        tile(i).drawDragged();
        const auto preview = Draw::getQueuedVertices();
        ASSERT_EQ(preview.size(), 4u);
        EXPECT_NEAR(preview[0].color[3], i == 0 ? 0.2f : 1.0f, 1e-5f);
        render();
        auto up = at(tile(i), false);
        tile(i).mouseUp(up);
    }
}

} // namespace
} // namespace ks
