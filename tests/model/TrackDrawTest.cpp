#include "TrackFixtures.h"

#include "draw/DrawFixture.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using test::solid;

class TrackDrawTest : public test::DrawFixture {
protected:
    void SetUp() override
    {
        test::DrawFixture::SetUp();
        savedZoom = timelineZoom;
        timelineZoom = 0.01f;
        visibleStartTime = 0;
        visibleEndTime = 10000;
    }
    void TearDown() override
    {
        timelineZoom = savedZoom;
        test::DrawFixture::TearDown();
    }

    test::ShowTimes times;
    float savedZoom = 0;
    Rectf area{0, 0, 64, 64};
    Rectf clip{0, 0, 64, 64};
};

TEST_F(TrackDrawTest, selectionOverlayMarksSelectedNarrowAndMainElements)
{
    Track track(&area, &clip, 0);
    track.height = 32;
    track.rect = Rectf(0, 0, 64, 32);
    track.addElement(solid(0, 2000), false);     // x 0..20
    track.addElement(solid(3000, 3200), false);  // x 30..32
    track.addElement(solid(4000, 6000), false);  // x 40..60
    track.addElement(solid(6100, 6400), false);  // x 61..64, unselected
    track.elements[3]->selected = false;
    track.elements[2]->mainSelected = true;

    track.drawSelection();
    const Surface px = render();
    auto red = [&](int x, int y) { return static_cast<int>(px.getPixel({x, y}).r); };

    EXPECT_NEAR(red(10, 16), 153, 3) << "selected: translucent fill";
    EXPECT_EQ(red(0, 16), 255) << "selected: outline";
    EXPECT_EQ(red(31, 16), 255) << "2 pixels wide: an opaque bar";
    EXPECT_EQ(red(41, 16), 255) << "main: thick outline";
    EXPECT_EQ(red(50, 16), 0) << "main: no fill";
    EXPECT_EQ(red(62, 16), 0) << "unselected: nothing";
    EXPECT_EQ(red(10, 40), 0) << "nothing below the track";
}

} // namespace
} // namespace ks
