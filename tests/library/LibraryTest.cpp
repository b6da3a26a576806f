// Library pages on the headless context: the grid and the page size it makes, the texts of empty
// and busy pages read back from the picture, and how the events reach the tiles (over a copy of
// the list, the first pressed tile handed to the timeline, nothing while hidden).
#include "library/Library.h"
#include "library/RqLibrary.h"

#include "core/Callbacks.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ks {
namespace {

class Tile : public Thumbnail {
public:
    Tile(const Rectf* visible, std::string name = "Tile") : Thumbnail(std::move(name), visible, 2) {}
    void draw() override
    {
        if (isVisible())
            Draw::rect(tileRect + position, ColorA(1, 1, 1, 1));
    }
    void drawDragged() override {}
    void mouseDown(fw::MouseEvent& event) override
    {
        ++presses;
        if (onPress)
            onPress();
        Thumbnail::mouseDown(event);
    }
    std::shared_ptr<AbstractElement> createElement(ImageBuffer*) override { return nullptr; }

    int presses = 0;
    std::function<void()> onPress;
};

class TestPage : public Library {
public:
    using Library::Library;
    bool isBusy() const override { return busy; }
    bool busy = false;
};

class LibraryTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 700));
    }

    std::shared_ptr<Tile> addTile(Library& page)
    {
        auto tile = std::make_shared<Tile>(&page.viewRect);
        page.thumbs.push_back(tile);
        return tile;
    }

    // Pixels of `r` brighter than the page's grey.
    static int litPixels(const Surface& s, const Rectf& r)
    {
        int lit = 0;
        for (int y = static_cast<int>(r.y1); y < static_cast<int>(r.y2); ++y)
            for (int x = static_cast<int>(r.x1); x < static_cast<int>(r.x2); ++x)
                lit += s.getPixel({x, y}).r > 70 ? 1 : 0;
        return lit;
    }

    Rectf visible{10.0f, 20.0f, 360.0f, 620.0f};
    Rectf bounds = visible;
};

TEST_F(LibraryTest, theEffectsPageLaysItsNineTilesOutInThreeColumnsOfAThirdOfTheWidth)
{
    RqLibrary page(bounds, visible, nullptr);
    page.activate();
    ASSERT_EQ(page.thumbs.size(), 9u);
    const float xs[] = {18.333f, 135.0f, 251.667f};
    const float ys[] = {15.0f, 145.0f, 275.0f};
    for (size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(page.thumbs[i]->position.x, visible.x1 + xs[i % 3], 0.01f);
        EXPECT_NEAR(page.thumbs[i]->position.y, visible.y1 + ys[i / 3], 0.01f);
    }
    EXPECT_EQ(bounds, Rectf(10.0f, 20.0f, 360.0f, 410.0f));
    EXPECT_EQ(page.size, vec2(350.0f, 390.0f));
}

TEST_F(LibraryTest, rowsColumnsAndRoomFollowTheTilesTheWidthTheHeaderAndTheLoading)
{
    struct Case {
        const char* what;
        float width;
        int tiles;
        float gridTop;
        bool busy;
        float height;
        float firstX;
    };
    const Case cases[] = {
        {"ten tiles", 350.0f, 10, 0.0f, false, 520.0f, 18.333f},
        {"under a header", 350.0f, 10, 35.0f, false, 555.0f, 18.333f},
        {"loading more", 350.0f, 9, 0.0f, true, 420.0f, 18.333f},
        {"loading, none yet", 350.0f, 0, 35.0f, true, 35.0f, 0.0f},
        // Narrower than a column: one column, the tile centred in it.
        {"narrow", 60.0f, 3, 0.0f, false, 390.0f, -10.0f},
        {"no width", 0.0f, 2, 0.0f, false, 260.0f, -40.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rectf view(10.0f, 20.0f, 10.0f + c.width, 620.0f);
        Rectf pageRect = view;
        TestPage page(pageRect, view, nullptr);
        page.gridTop = c.gridTop;
        page.busy = c.busy;
        for (int i = 0; i < c.tiles; ++i)
            addTile(page);
        page.activate();
        EXPECT_FLOAT_EQ(pageRect.getHeight(), c.height);
        EXPECT_FLOAT_EQ(pageRect.x2, view.x2);
        if (c.tiles > 0) {
            EXPECT_NEAR(page.thumbs[0]->position.x, view.x1 + c.firstX, 0.01f);
            EXPECT_FLOAT_EQ(page.thumbs[0]->position.y, view.y1 + 15.0f + c.gridTop);
        }
        for (const auto& t : page.thumbs)
            EXPECT_TRUE(std::isfinite(t->position.x) && std::isfinite(t->position.y));
    }
}

TEST_F(LibraryTest, anEmptyPageShowsItsTextAndABusyPageSaysItIsLoadingBelowTheGrid)
{
    // Drawn where the text's baseline starts: 25 right of and 68 below the visible corner.
    const Rectf textBox = Rectf(25.0f, 56.0f, 200.0f, 72.0f) + visible.getUpperLeft();
    {
        TestPage page(bounds, visible, nullptr);
        page.activate();
        page.draw();
        const Surface pixels = render();
        EXPECT_GT(litPixels(pixels, textBox), 40);
        EXPECT_EQ(litPixels(pixels, Rectf(visible.x1, visible.y1, visible.x2, textBox.y1 - 4.0f)), 0);
        EXPECT_EQ(litPixels(pixels, Rectf(visible.x1, visible.y1, textBox.x1 - 1.0f, visible.y2)), 0);
        // The page's grey, to its visible edges.
        EXPECT_EQ(pixels.getPixel({12, 600}), ColorA8u(41, 41, 41, 255));

        setTarget(ivec2(400, 700));
        page.setEmptyText("");
        page.draw();
        EXPECT_EQ(litPixels(render(), Rectf(visible.x1, visible.y1, visible.x2, visible.y2)), 0);
    }

    setTarget(ivec2(400, 700));
    bounds = visible;
    TestPage page(bounds, visible, nullptr);
    page.busy = true;
    for (int i = 0; i < 3; ++i)
        addTile(page);
    page.activate();
    ASSERT_FLOAT_EQ(bounds.getHeight(), 160.0f);
    page.draw();
    const Surface pixels = render();
    // "Loading..." stands in the 30 points below the row, its baseline 15 above the bottom.
    const Rectf loading(bounds.x1 + 25.0f, bounds.y2 - 26.0f, bounds.x1 + 90.0f, bounds.y2 - 13.0f);
    EXPECT_GT(litPixels(pixels, loading), 20);
    // No empty-page text beside tiles.
    EXPECT_EQ(litPixels(pixels, Rectf(visible.x1, bounds.y2, visible.x2, visible.y2)), 0);
}

TEST_F(LibraryTest, tilesGetEveryEventFromACopySoAHandlerMayRebuildTheList)
{
    TestPage page(bounds, visible, nullptr);
    auto a = addTile(page);
    auto b = addTile(page);
    auto c = addTile(page);
    page.activate();
    // The first tile's handler makes the page show three new tiles (as a folder tile's open
    // does through the search field): the event still reaches the tiles it started with.
    std::vector<std::shared_ptr<Tile>> rebuilt;
    a->onPress = [&] {
        page.thumbs.clear();
        for (int i = 0; i < 3; ++i)
            rebuilt.push_back(addTile(page));
    };
    auto press = test::leftPressAt(0, 0);
    page.mouseDown(press);
    EXPECT_EQ(a->presses, 1);
    EXPECT_EQ(b->presses, 1);
    EXPECT_EQ(c->presses, 1);
    ASSERT_EQ(page.thumbs.size(), 3u);
    for (const auto& t : rebuilt)
        EXPECT_EQ(t->presses, 0);
}

TEST_F(LibraryTest, theFirstPressedTileInGridOrderGoesToTheTimeline)
{
    TestPage page(bounds, visible, nullptr);
    std::vector<std::shared_ptr<Tile>> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(addTile(page));
    page.activate();
    std::vector<std::shared_ptr<Thumbnail>> handed;
    onLibraryThumbnailDragged.add([&handed](std::shared_ptr<Thumbnail> t) { handed.push_back(std::move(t)); });
    const auto pressOn = [&](const Thumbnail& t) {
        auto e = test::leftPressAt(static_cast<int>(t.position.x + 40.0f), static_cast<int>(t.position.y + 40.0f));
        page.mouseDown(e);
    };

    auto elsewhere = test::leftPressAt(5, 5);
    page.mouseDown(elsewhere);
    EXPECT_TRUE(handed.empty());
    pressOn(*tiles[2]);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], tiles[2]);
    // A release that another widget handled leaves tile 2 pressed; pressing tile 0 then flags
    // two tiles, and the first in grid order is handed over.
    pressOn(*tiles[0]);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1], tiles[0]);
    EXPECT_TRUE(tiles[2]->isPressed());
}

TEST_F(LibraryTest, aHiddenPageTakesNoEventAndDrawsNothingAndTileChangesAskForAFrame)
{
    TestPage page(bounds, visible, nullptr);
    auto tile = addTile(page);
    page.activate();
    EXPECT_TRUE(page.newRender());
    EXPECT_FALSE(page.newRender());
    tile->dirty = true;
    EXPECT_TRUE(page.newRender());
    EXPECT_FALSE(tile->dirty);
    EXPECT_FALSE(page.newRender());

    page.deactivate();
    auto press = test::leftPressAt(static_cast<int>(tile->position.x + 40.0f), static_cast<int>(tile->position.y + 40.0f));
    page.mouseDown(press);
    EXPECT_FALSE(tile->isPressed());
    Draw::resetStats();
    page.draw();
    EXPECT_EQ(Draw::getQueuedQuads(), 0);
    tile->dirty = true;
    EXPECT_FALSE(page.newRender());
}

} // namespace
} // namespace ks
