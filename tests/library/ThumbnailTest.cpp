// The tile base: what a press, a release and the frames do to a tile on a page's visible area.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "elements/ElementType.h"
#include "library/Thumbnail.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks {
namespace {

class Tile : public Thumbnail {
public:
    using Thumbnail::Thumbnail;
    void draw() override {}
    void drawDragged() override {}
    std::shared_ptr<AbstractElement> createElement(ImageBuffer*) override { return nullptr; }
};

fw::MouseEvent mouse(int x, int y, fw::MouseEvent::Button button, unsigned mods)
{
    return fw::MouseEvent(ivec2(x, y), button, mods);
}

TEST(ThumbnailTest, aPressOnTheVisibleTileFadesItsPreviewInAndAReleaseOnItIsAClick)
{
    Rectf visible(0.0f, 0.0f, 200.0f, 60.0f);
    Tile tile("Solid", &visible, static_cast<int>(ElementType::RqSolid));
    tile.position = vec2(100.0f, 10.0f);
    std::vector<ElementType> panels;
    onShowOptions.add([&panels](ElementType type) { panels.push_back(type); });
    pendingActions().clear();

    // Outside the tile, and on its part beyond the visible area: no press.
    for (const ivec2& p : {ivec2(50, 50), ivec2(150, 70)}) {
        auto e = mouse(p.x, p.y, fw::MouseEvent::Left, fw::mods::LeftDown);
        tile.mouseDown(e);
        EXPECT_FALSE(tile.isPressed()) << p.x << "," << p.y;
    }
    auto down = mouse(150, 50, fw::MouseEvent::Left, fw::mods::LeftDown);
    tile.mouseDown(down);
    ASSERT_TRUE(tile.isPressed());
    EXPECT_FALSE(down.isHandled());
    for (int frame = 0; frame < 13; ++frame)
        tile.update();
    EXPECT_LT(tile.getDragAlpha(), Thumbnail::maxDragAlpha);
    tile.update();
    EXPECT_FLOAT_EQ(tile.getDragAlpha(), 0.7f);
    // Each step of the fade asks the page for a new frame; the full preview asks no more.
    EXPECT_TRUE(tile.dirty);
    tile.dirty = false;
    for (int frame = 0; frame < 6; ++frame)
        tile.update();
    EXPECT_FLOAT_EQ(tile.getDragAlpha(), 0.7f);
    EXPECT_FALSE(tile.dirty);

    // A release elsewhere ends the press without a click.
    auto away = mouse(20, 20, fw::MouseEvent::Left, 0);
    tile.mouseUp(away);
    EXPECT_FALSE(tile.isPressed());
    EXPECT_TRUE(panels.empty());
    tile.update();
    EXPECT_EQ(tile.getDragAlpha(), 0.0f);
    EXPECT_TRUE(tile.dirty);

    auto on = mouse(150, 50, fw::MouseEvent::Left, 0);
    tile.mouseUp(on);
    EXPECT_EQ(panels, std::vector<ElementType>{ElementType::RqSolid});
    EXPECT_EQ(pendingActions(), std::vector<int>{action::DeselectAll});
}

class ThumbnailLabelTest : public test::UiFixture {};

// The label is the name as it fits the tile; a label that is not the name offers the full name
// as tooltip over the label's visible part.
TEST_F(ThumbnailLabelTest, aShortenedOrChangedLabelOffersTheFullNameAsTooltip)
{
    struct Case {
        const char* name;
        const char* label;
        bool tooltip;
    };
    const Case cases[] = {
        {"Solid", "Solid", false},
        {"Caf\xC3\xA9 \xC3\xA0.png", "Caf? ?.png", true},
        {"A rather long picture name.png", nullptr, true},
    };
    Rectf visible(0.0f, 0.0f, 300.0f, 300.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tooltipRequest = TooltipRequest();
        Tile tile(c.name, &visible, static_cast<int>(ElementType::Img));
        tile.position = vec2(40.0f, 20.0f);
        tile.drawLabel();
        const TextLabel& label = tile.getLabel();
        if (c.label)
            EXPECT_EQ(label.text, c.label);
        else
            EXPECT_EQ(label.text.substr(label.text.size() - 3), "...");
        EXPECT_LE(label.size.x, 80.0f);
        EXPECT_EQ(tile.labelRect, Rectf(0.0f, 80.0f, label.size.x, label.size.y + 85.0f));

        // Over the picture: no tooltip; over the label: the full name when it differs.
        auto onPicture = test::mouseMoveAt(60, 60);
        tile.mouseMove(onPicture);
        EXPECT_FALSE(tooltipRequest.pending);
        auto onLabel = test::mouseMoveAt(42, 105);
        tile.mouseMove(onLabel);
        EXPECT_EQ(tooltipRequest.pending, c.tooltip);
        if (c.tooltip) {
            EXPECT_EQ(tooltipRequest.text, c.name);
            EXPECT_EQ(tooltipRequest.rect, tile.labelRect + tile.position);
        }
    }
}

} // namespace
} // namespace ks
