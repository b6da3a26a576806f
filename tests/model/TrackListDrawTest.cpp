/*
 * Draws a whole track list and checks the order of its layers, the dimming outside the play range
 * and the debug export of the main element's texture. One drawing pass goes from background and
 * stripes through elements and selection to the editors' callbacks and finally the group handles.
 * The layer test reads pixels where two layers overlap, while the dimming test counts the quads
 * sent to the renderer. The fixture builds two groups with one track each and puts them into the
 * list through modifyGroups.
 */
#include "support/TrackFixtures.h"

#include "core/ViewState.h"
#include "draw/DrawFixture.h"
#include "model/TrackList.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include "fw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ks {
namespace {

using test::solid;

class TrackListDrawTest : public test::DrawFixture {
protected:
    void SetUp() override
    {
        test::DrawFixture::SetUp();
        if (HasFatalFailure())
            return;
        timelineZoom = 0.01f; // 100 ms per pixel
        visibleStartTime = 0;
        visibleEndTime = 6400;
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
        // Two 20-pixel tracks at the bottom of the view: y 23..43 and 44..64.
        std::vector<TrackGroupRef> add;
        for (int i = 0; i < 2; ++i) {
            auto t = std::make_shared<Track>(&area, &clip, -1.0f);
            t->addElement(solid(1000, 3000), false);
            // Without this the elements would start out selected and the overlay would show in
            // each picture.
            t->deselectAll();
            auto g = std::make_shared<TrackGroup>(&area, &clip, t);
            // Set after the group is built and before modifyGroups lays out the list. Setting the
            // target as well leaves nothing to animate, so the rows named above stay put.
            t->height = t->targetHeight = 20;
            add.push_back(g);
        }
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = add; });
    }

    // Reads red alone, which gives the grey level where the three channels are equal.
    int grey(const Surface& px, int x, int y) { return px.getPixel({x, y}).r; }

    test::ShowTimes times;
    Rectf area{0, 0, 640, 64};
    Rectf clip{0, 0, 64, 64};
    std::shared_ptr<TrackList> list;
};

TEST_F(TrackListDrawTest, tracksAreStripedOverTheBackgroundWithTheSelectionAndEditorsOnTop)
{
    showEndTime = 9000; // nothing dimmed
    list->getTracks()[1]->elements[0]->selected = true; // x 10..30 of the lower track
    bool editorDrew = false;
    // The callback runs within the list's own drawing, so the strip it paints at x 60..64 takes
    // its place among the layers.
    list->addEditedElementsCallback([&] {
        editorDrew = true;
        Draw::rect(Rectf(60, 0, 64, 64), ColorA(1, 0, 0, 1));
    });

    list->draw();
    const Surface px = render();

    // Each group's handle covers the top 15 rows of its first track (y 23..38 and 44..59).
    EXPECT_TRUE(editorDrew);
    EXPECT_NEAR(grey(px, 5, 10), 15, 1) << "background above the show";
    EXPECT_NEAR(grey(px, 5, 41), 28, 1) << "even track";
    EXPECT_NEAR(grey(px, 5, 62), 36, 1) << "odd track";
    EXPECT_EQ(px.getPixel({20, 41}).b, 255) << "the elements are drawn over the stripes";
    EXPECT_GT(grey(px, 20, 62), 150) << "the selection is drawn over the elements";
    EXPECT_EQ(px.getPixel({62, 41}), (ColorA8u{255, 0, 0, 255})) << "the editors draw over the tracks";
    // Below the resolution text, above the track.
    EXPECT_EQ(px.getPixel({5, 36}), (ColorA8u{0, 0, 0, 255})) << "the handles' resolution boxes come last";
    // This point lies inside the red strip, so grey here shows that the handles are drawn after
    // the editors.
    EXPECT_NEAR(grey(px, 62, 36), 62, 1) << "the idle handle over the editor";
}

TEST_F(TrackListDrawTest, theShowOutsideThePlayRangeIsDimmedPerTrack)
{
    struct Case {
        const char* what;
        float areaLeft;
        int start;
        int end;
        int dimQuads;
    };
    // Five quads are the background, two stripes and two elements. In the second case the play
    // range ends at x -290, so one quad per track covers the view. In the third it runs from x 10
    // to x 30 and leaves a part on either side: two quads on each of two tracks.
    const Case cases[] = {
        {"range covers the view", 0, 0, 9000, 0},
        {"end left of the view: every track dimmed", -300, 0, 1000, 2},
        {"start and end inside the view", 0, 1000, 3000, 4},
    };
    // The handles' quads are not counted here.
    for (const auto& g : list->getGroups())
        g->getTrackHandle()->hidden = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        area.x1 = c.areaLeft;
        showStartTime = c.start;
        showEndTime = c.end;
        // Quads still waiting from before would otherwise be counted in this case; the flush after
        // drawing brings the new ones into the count.
        Draw::flush();
        Draw::resetStats();
        list->draw();
        Draw::flush();
        // The background, one stripe and one element per track come first.
        EXPECT_EQ(Draw::getStats().quads, 5 + c.dimQuads);
    }
}

TEST_F(TrackListDrawTest, theMainElementsTextureIsSavedOnlyIntoAnExistingDebugFolder)
{
    test::TempDataDir data;
    const auto savedDataDir = appDataDir;
    appDataDir = data.appData();
    // The data folder itself is created, but not debugZpoi inside it.
    std::filesystem::create_directories(appDataDir);
    auto e = list->getTracks()[0]->elements[0];
    e->selected = true;
    e->mainSelected = true;
    const auto file = appDataDir / "debugZpoi" / "texture.png";

    {
        test::LogCapture log;
        // Rendering does not depend on the folder. Without it the save step is skipped, and the
        // call does not create the folder itself.
        list->debugSaveMainElementTexture();
        EXPECT_TRUE(log.contains("] Render"));
        EXPECT_FALSE(log.contains("] Save"));
        EXPECT_FALSE(std::filesystem::exists(file));
    }

    std::filesystem::create_directories(file.parent_path());
    // A second capture starts empty, so the messages checked below come from this call.
    test::LogCapture log;
    list->debugSaveMainElementTexture();
    const auto texture = e->getTexture();
    const std::string size = "(0, 0)-(" + std::to_string(texture->getWidth()) + ", " +
                             std::to_string(texture->getHeight()) + ")";
    EXPECT_TRUE(log.contains("Fbo size " + size));
    EXPECT_TRUE(log.contains("testSurface size " + size));
    ASSERT_TRUE(std::filesystem::exists(file));
    // The file is loaded back to show that it is a readable image with the texture's full size,
    // not just that a file exists.
    EXPECT_EQ(fw::loadImage(file).getSize(), texture->getSize());
    appDataDir = savedDataDir;
}

} // namespace
} // namespace ks
