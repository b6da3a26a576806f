// The tile base: what a press, a release and the frames do to a tile on a page's visible area.
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "elements/ElementType.h"
#include "library/Thumbnail.h"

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
    for (int frame = 0; frame < 5; ++frame)
        tile.update();
    EXPECT_NEAR(tile.getDragAlpha(), 0.7f, 1e-5f);

    // A release elsewhere ends the press without a click.
    auto away = mouse(20, 20, fw::MouseEvent::Left, 0);
    tile.mouseUp(away);
    EXPECT_FALSE(tile.isPressed());
    EXPECT_TRUE(panels.empty());
    tile.update();
    EXPECT_EQ(tile.getDragAlpha(), 0.0f);

    auto on = mouse(150, 50, fw::MouseEvent::Left, 0);
    tile.mouseUp(on);
    EXPECT_EQ(panels, std::vector<ElementType>{ElementType::RqSolid});
    EXPECT_EQ(pendingActions(), std::vector<int>{action::DeselectAll});
}

} // namespace
} // namespace ks
