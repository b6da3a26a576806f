// Picture tiles over real files on the headless context: what the tile and its drag preview
// show of wide and narrow pictures, the height badge, the right-click menu, deleting the file and
// putting the picture into the selected elements of a real show.
#include "library/ImgThumbnail.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "elements/ImgElement.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "props/DeviceConfig.h"
#include "ui/Button.h"
#include "ui/ConfirmDialog.h"
#include "ui/DialogFixture.h"
#include "ui/Menu.h"

#include "support/ImageFixtures.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ks {
namespace {

namespace fs = std::filesystem;

// A picture whose columns tell where they came from: red climbs from left to right in steps of
// one tenth of the width.
Surface columnPicture(int w, int h)
{
    Surface s(w, h, false);
    // The integer division gives steps 0 to 9, so red runs from 20 to 200 and fits a byte. In a
    // picture 1000 wide, column 499 gives 4990 / 1000 = 4 and red 100, and column 500 gives 5 and
    // red 120. Multiplying first matters, since x / w alone would be 0 everywhere. Rows are all
    // alike.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel({x, y}, {static_cast<std::uint8_t>(20 + 20 * (10 * x / w)), 60, 160, 255});
    return s;
}

class ImgThumbnailTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(400, 300));
    }

    // A tile over a real file, as a page makes it from its source.
    ImgThumbnailRef tileFor(const std::string& name, const Surface& picture)
    {
        const fs::path file = images.write(name, picture);
        // The picture is read back from the file, so the tile gets what the disk holds and not the
        // surface the test drew.
        auto record = std::make_shared<ThumbImageData>(file.string(), std::make_shared<Surface>(fw::loadImage(file)));
        auto tile = std::make_shared<ImgThumbnail>(&visible, record);
        // No page lays the tile out here, so it gets a fixed place. The points pressed in the
        // tests and the pixels read back are reckoned from this corner.
        tile->position = vec2(100.0f, 50.0f);
        return tile;
    }

    // An empty list means that no menu is open, or one without rows.
    static std::vector<std::string> openMenuLabels()
    {
        std::vector<std::string> labels;
        if (auto menu = Menu::getOpenMenu())
            for (const auto& row : menu->items)
                labels.push_back(row->label.text);
        return labels;
    }

    // The ASSERT and FAIL() end only this helper; the test that called it goes on.
    static void choose(const std::string& label)
    {
        auto menu = Menu::getOpenMenu();
        ASSERT_TRUE(menu);
        for (const auto& row : menu->items)
            if (row->label.text == label) {
                row->activate();
                return;
            }
        FAIL() << "no row " << label;
    }

    // The list may still hold dialogs that have been closed, so isOpen() is asked as well. Null
    // when no confirmation is open.
    static std::shared_ptr<ConfirmDialog> openConfirm()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->isOpen())
                return c;
        return nullptr;
    }

    // Finds the button by its label but sends the press through the dialogs' own mouse handling,
    // at the button's centre, so the route of a real click is tested too.
    static void press(ConfirmDialog& dialog, const std::string& label)
    {
        for (const auto& c : dialog.content->components)
            if (auto b = std::dynamic_pointer_cast<Button>(c); b && b->label.text == label) {
                Dialog::List list = Dialog::removeClosed();
                auto e = test::leftPressAt(static_cast<int>(b->rect.getCenter().x), static_cast<int>(b->rect.getCenter().y));
                Dialog::mouseDownAll(list, e);
                return;
            }
        FAIL() << "no button " << label;
    }

    void rightClick(Thumbnail& tile, vec2 at)
    {
        auto e = test::rightPressAt(static_cast<int>(at.x), static_cast<int>(at.y));
        tile.mouseDown(e);
    }

    test::ImagesFolder images;
    // Tiles are given this rectangle's address. They are locals of the tests, so they are gone
    // before the fixture's members are destroyed.
    Rectf visible{0.0f, 0.0f, 400.0f, 300.0f};
};

TEST_F(ImgThumbnailTest, wideAndNarrowPicturesFillTheTileAndThePreviewAndTheBadgeGivesTheirHeight)
{
    struct Case {
        ivec2 size;
        Rectf displayRect;
        Area textureArea;
        const char* badge;
        // Tile columns that show the same picture column.
        std::vector<std::pair<int, int>> alike;
    };
    // Thumbnails are 200 high, so 1000 x 500 becomes 400 x 200 and its preview, 80 high, is 160
    // wide. 100 x 400 becomes 50 x 200, too narrow for the square tile, so the texture area is
    // widened to 200, four times the picture. Each repeat then covers 80 / 4 = 20 tile columns,
    // and the pairs listed lie 20, 40 and 60 apart.
    const Case cases[] = {
        // The left square of a 400 x 200 thumbnail; the preview shows it all.
        {{1000, 500}, {0, 0, 160, 80}, {0, 0, 400, 200}, "500", {}},
        // A 50 x 200 thumbnail repeats four times across the tile.
        {{100, 400}, {0, 0, 80, 80}, {0, 0, 200, 200}, "400", {{3, 23}, {7, 47}, {12, 72}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        auto tile = tileFor("pic" + std::string(c.badge) + ".png", columnPicture(c.size.x, c.size.y));
        const ThumbImageDataRef data = tile->getData();
        // Has to be checked before the first draw, which turns the surface into a texture and lets
        // the surface go.
        EXPECT_EQ(data->thumbSurface->getHeight(), 200);
        setTarget(ivec2(400, 300));
        tile->draw();
        const Surface pixels = render();
        ASSERT_TRUE(data->texture);
        EXPECT_FALSE(data->thumbSurface);
        // The narrow picture's texture area runs past the texture's own width, and only repeat
        // wrapping fills the rest with further copies.
        EXPECT_EQ(data->texture->getWrapS(), static_cast<GLenum>(GL_REPEAT));
        EXPECT_EQ(data->displayRect, c.displayRect);
        EXPECT_EQ(data->textureArea, c.textureArea);
        EXPECT_EQ(tile->getHeightLabel().text, c.badge);
        // Centred in the 18-point badge, 10 points below the tile's top.
        const float width = Draw::textWidth(c.badge, 10.0f).x;
        EXPECT_FLOAT_EQ(tile->getHeightLabelOffset().x, (18.0f - width) * 0.5f);
        EXPECT_FLOAT_EQ(tile->getHeightLabelOffset().y, 10.0f);

        // Takes a column counted from the tile's left edge and reads row 50 of the tile; 100 and
        // 50 are the corner set in tileFor().
        const auto red = [&](int x) { return static_cast<int>(pixels.getPixel({100 + x, 50 + 50}).r); };
        for (auto [a, b] : c.alike)
            EXPECT_NEAR(red(a), red(b), 2) << a << " and " << b;
        if (c.alike.empty()) {
            // The tile ends halfway across the picture.
            EXPECT_NEAR(red(2), 20, 3);
            // Tile column 77 stands for 77 / 80 of 200, about column 192 of the 400 in the
            // thumbnail. That is the fifth tenth, with red 20 + 20 * 4 = 100. Had the whole
            // picture been squeezed in, it would be the last tenth, with red 200.
            EXPECT_NEAR(red(77), 100, 3);
        }
    }
}

TEST_F(ImgThumbnailTest, theDragPreviewStandsAtTheDropTimeAndFadesInWithTheHold)
{
    auto tile = tileFor("wide.png", columnPicture(1000, 500));
    // Zoom, offset and mouse time are shared view state; from them the preview works out its
    // horizontal place, not from the 120 at which the press falls.
    timelineZoom = 0.1f;
    timelineOffsetX = 30.0f;
    mouseTime = 500;
    auto down = test::leftPressAt(120, 70);
    tile->mouseDown(down);
    ASSERT_TRUE(tile->isPressed());
    // The hold is counted in updates: 14 of them bring the alpha to 0.7, which comes to 0.05 each.
    for (int frame = 0; frame < 14; ++frame)
        tile->update();
    tile->drawDragged();
    const auto vertices = Draw::getQueuedVertices();
    ASSERT_EQ(vertices.size(), 4u);
    // Starts as an empty rectangle on the first corner and grows over the others, so the order of
    // the vertices does not matter. Starting from zero would stretch it to the origin.
    Rectf quad(vertices[0].position[0], vertices[0].position[1], vertices[0].position[0], vertices[0].position[1]);
    for (const auto& v : vertices) {
        quad.include(vec2(v.position[0], v.position[1]));
        EXPECT_NEAR(v.color[3], 0.7f, 1e-6f);
    }
    // 30 + 500 ms at 0.1 px/ms, at the height of the press; 160 x 80 for a 2:1 picture.
    EXPECT_EQ(quad, Rectf(80.0f, 70.0f, 240.0f, 150.0f));
}

TEST_F(ImgThumbnailTest, aLocalPictureOffersDeletionAndAnOnlinePatternOnlyTheReplacement)
{
    auto local = tileFor("local.png", columnPicture(40, 40));
    rightClick(*local, vec2(130, 90));
    EXPECT_EQ(openMenuLabels(), (std::vector<std::string>{"Delete image", "Replace selected"}));
    // A right press starts no drag.
    EXPECT_FALSE(local->isPressed());
    // Without this the old menu would still be open, and the check for no menu after the press
    // beside the tile would read its rows.
    Menu::closeOpenMenu();

    auto online = tileFor("online.png", columnPicture(40, 40));
    // The pattern id is what makes this tile an online one; its file is made just like the local
    // one.
    online->getData()->patternId = 7;
    // Beside the tile, whose corner is at 100, 50, so no menu may open.
    rightClick(*online, vec2(10, 10));
    EXPECT_TRUE(openMenuLabels().empty());
    rightClick(*online, vec2(130, 90));
    EXPECT_EQ(openMenuLabels(), std::vector<std::string>{"Replace selected"});
}

TEST_F(ImgThumbnailTest, deletingAsksFirstThenRemovesTheFileAndTheLibraryDropsItsTile)
{
    auto tile = tileFor("Caf\xC3\xA9 \xC3\xA0 la carte.png", columnPicture(40, 40));
    const fs::path file = tile->getData()->path;
    ASSERT_TRUE(fs::exists(file));

    // Cancel has to come first, because the file must still be there for the second round.
    for (const char* answer : {"Cancel", "Delete"}) {
        SCOPED_TRACE(answer);
        pendingActions().clear();
        rightClick(*tile, vec2(130, 90));
        choose("Delete image");
        auto dialog = openConfirm();
        ASSERT_TRUE(dialog);
        // The two accented letters take two bytes each in UTF-8, yet each appears as a single
        // underscore. Only the text shown is changed: the path keeps the real name, and the file
        // is found by it.
        EXPECT_EQ(dialog->text, "The image will be deleted permanently.\n\nDelete \"Caf_ _ la carte.png\"?");
        press(*dialog, answer);
        EXPECT_FALSE(dialog->isOpen());
        const bool deleted = std::string(answer) == "Delete";
        EXPECT_EQ(fs::exists(file), !deleted);
        EXPECT_EQ(pendingActions(), deleted ? std::vector<int>{action::RebuildLibrary} : std::vector<int>{});
    }

    // Removed by another program meanwhile: the library still drops the tile.
    pendingActions().clear();
    // Called directly, without the question. The second round has already removed the file, and
    // its absence does not count as a failure.
    tile->deleteFile();
    EXPECT_EQ(pendingActions(), std::vector<int>{action::RebuildLibrary});
}

TEST_F(ImgThumbnailTest, aDeletionThatFailsIsShownAndLeavesTheLibraryAlone)
{
    // A folder with something in it cannot be removed as a file.
    const fs::path folder = images.sources() / "full.png";
    fs::create_directories(folder);
    std::ofstream(folder / "inside") << "x";
    // The record is put together by hand, since tileFor() would write and load a picture, and this
    // path is a folder.
    auto record = std::make_shared<ThumbImageData>(folder.string(), std::make_shared<Surface>(columnPicture(4, 4)));
    auto tile = std::make_shared<ImgThumbnail>(&visible, record);
    // Taking the messages also empties the list, so the one counted below can only come from this
    // deletion.
    takeStatusMessages();
    pendingActions().clear();
    tile->deleteFile();
    EXPECT_TRUE(pendingActions().empty());
    const auto messages = takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    // rfind() with position 0 tests whether the text starts with these words; what follows them is
    // left open.
    EXPECT_EQ(messages[0].text.rfind("Image not deleted: full.png", 0), 0u) << messages[0].text;
    EXPECT_TRUE(fs::exists(folder / "inside"));
}

TEST_F(ImgThumbnailTest, replaceSelectedGivesEverySelectedElementThePictureAndKeepsItsTimesAndSettings)
{
    // The show is given the addresses of both rectangles. They are declared before it and so
    // outlive it.
    Rectf area(0, 0, 3000, 600);
    Rectf clip(0, 0, 900, 600);
    auto show = std::make_shared<TrackList>();
    show->setup(&area, &clip);
    auto group = show->addGroupFromProject(DeviceConfig(136), "Poi");
    const TrackRef track = group->getTracks().front();

    const fs::path oldFile = images.write("old.png", columnPicture(30, 20));
    ImageKey oldKey;
    auto oldSurface = std::make_shared<Surface>(fw::loadImage(oldFile));
    oldKey.set(*oldSurface, 30, 20);
    const int oldId = show->imageBuffer.importImage(oldFile, oldKey, oldSurface);
    auto oldImage = std::make_shared<ImgElement>(oldId, false, show->imageBuffer, 1.0, 0.0);
    oldImage->setTimes(0, 1000);
    // Two settings are moved off their usual values, so that keeping them can be told apart from
    // starting afresh.
    oldImage->adjFlipX = true;
    oldImage->adjContrast = 1.5f;
    auto solidElement = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    solidElement->setTimes(1000, 2500);
    auto untouched = std::make_shared<RqSolidElement>(Color(0, 1, 0));
    untouched->setTimes(3000, 4000);
    track->addElements({oldImage, solidElement, untouched});
    // Compares pointers, so everything but the one element object is selected.
    for (const auto& e : track->elements)
        e->selected = e != untouched;
    // Building the show may have queued actions of its own; cleared here, the list at the end
    // holds only what the replacement asked for.
    pendingActions().clear();

    auto tile = tileFor("new.png", columnPicture(60, 20));
    rightClick(*tile, vec2(130, 90));
    choose("Replace selected");

    ASSERT_EQ(track->elements.size(), 3u);
    // Fetched from the track again, because the replacement may have put new objects in these
    // places. The solid's place certainly holds another one, as it is now a picture element.
    auto first = std::dynamic_pointer_cast<ImgElement>(track->elements[0]);
    auto second = std::dynamic_pointer_cast<ImgElement>(track->elements[1]);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The same object as before, not an equal copy.
    EXPECT_EQ(track->elements[2], untouched);
    EXPECT_EQ(std::make_pair(first->startTime, first->endTime), std::make_pair(0, 1000));
    EXPECT_EQ(std::make_pair(second->startTime, second->endTime), std::make_pair(1000, 2500));
    const int newId = first->imageId;
    EXPECT_NE(newId, oldId);
    // Both elements share one id, so the picture stands in the show's buffer once for the two of
    // them.
    EXPECT_EQ(second->imageId, newId);
    EXPECT_EQ(show->imageBuffer.getImagePath(newId).filename(), "new.png");
    // The buffer holds the picture at its own size, not at the thumbnail's height of 200.
    EXPECT_EQ(show->imageBuffer.getSurface(newId)->getSize(), ivec2(60, 20));
    // The replaced picture element kept its settings; the solid's place took a fresh one.
    EXPECT_TRUE(first->adjFlipX);
    EXPECT_FLOAT_EQ(first->adjContrast, 1.5f);
    EXPECT_FALSE(second->adjFlipX);
    // A single refresh is asked for, although two elements were replaced.
    EXPECT_EQ(pendingActions(), std::vector<int>{action::RefreshPreview});
}

} // namespace
} // namespace ks
