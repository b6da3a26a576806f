// Folder tiles: the lit picture while the mouse is on the tile, redrawn only when that changes,
// and a click that opens the folder only when it began on the tile.
#include "library/FolderThumbnail.h"

#include "core/Actions.h"
#include "core/Callbacks.h"
#include "elements/ElementType.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

class FolderThumbnailTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(300, 300));
        tile.position = vec2(50.0f, 40.0f);
    }

    Rectf visible{0.0f, 0.0f, 300.0f, 300.0f};
    std::vector<fs::path> opened;
    FolderThumbnail tile{&visible, fs::path("/pictures/Summer"), [this](const fs::path& p) { opened.push_back(p); }};
};

TEST_F(FolderThumbnailTest, theFolderLightsUpUnderTheMouseAndRedrawsOnlyWhenEnteredOrLeft)
{
    EXPECT_EQ(tile.getName(), "Summer");
    EXPECT_EQ(tile.getType(), Thumbnail::folderType);
    const ivec2 centre(90, 95);
    tile.draw();
    const ColorA8u plain = render().getPixel(centre);

    for (const ivec2& p : {ivec2(60, 60), ivec2(70, 70), ivec2(130, 120), ivec2(200, 200), ivec2(210, 200)}) {
        auto e = test::mouseMoveAt(p.x, p.y);
        tile.mouseMove(e);
        const bool on = p.x <= 130;
        EXPECT_EQ(tile.isHovered(), on) << p.x;
        // Entering and leaving ask for a frame; moving within or without does not.
        const bool changed = p == ivec2(60, 60) || p == ivec2(200, 200);
        EXPECT_EQ(tile.dirty, changed) << p.x;
        tile.dirty = false;
        if (p == ivec2(70, 70)) {
            setTarget(ivec2(300, 300));
            tile.draw();
            const ColorA8u lit = render().getPixel(centre);
            EXPECT_GT(lit.b, lit.r + 60);
            EXPECT_LT(std::abs(plain.b - plain.r), 30);
        }
    }
}

TEST_F(FolderThumbnailTest, aReleaseOpensTheFolderOnlyAfterAPressOnIt)
{
    std::vector<ElementType> panels;
    onShowOptions.add([&panels](ElementType t) { panels.push_back(t); });
    auto press = test::leftPressAt(90, 80);
    auto releaseOn = test::releaseAt(90, 80);
    auto releaseOff = test::releaseAt(250, 250);

    // Pressed, moved off and released elsewhere: nothing opens, and the press is over.
    tile.mouseDown(press);
    tile.mouseUp(releaseOff);
    EXPECT_FALSE(tile.isPressed());
    tile.mouseUp(releaseOn);
    EXPECT_TRUE(opened.empty());

    tile.mouseDown(press);
    tile.mouseUp(releaseOn);
    EXPECT_EQ(opened, std::vector<fs::path>{"/pictures/Summer"});
    // A folder asks for no panel and makes no element.
    EXPECT_TRUE(panels.empty());
    EXPECT_TRUE(pendingActions().empty());
    EXPECT_EQ(tile.createElement(nullptr), nullptr);
}

} // namespace
} // namespace ks
