/*
 * Draws a single track and reads pixels back to pin down where its elements and its selection
 * overlay land. Element times become x positions through the global zoom and visible time range,
 * starting from the left edge of the area. No group takes part, so each test sets the track's
 * rectangle by hand before it draws and renders.
 */
#include "support/TrackFixtures.h"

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
        // At 0.01 pixels per millisecond, 2000 ms is 20 pixels wide.
        timelineZoom = 0.01f;
        visibleStartTime = 0;
        visibleEndTime = 10000;
    }

    test::ShowTimes times;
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
    // Elements arrive here already selected, so the unselected case has to be made by clearing the
    // flag.
    track.elements[3]->selected = false;
    track.elements[2]->mainSelected = true;

    track.drawSelection();
    const Surface px = render();
    auto red = [&](int x, int y) { return static_cast<int>(px.getPixel({x, y}).r); };

    // 153 of 255 is a 60 percent fill over black.
    EXPECT_NEAR(red(10, 16), 153, 3) << "selected: translucent fill";
    EXPECT_EQ(red(0, 16), 255) << "selected: outline";
    EXPECT_EQ(red(31, 16), 255) << "2 pixels wide: an opaque bar";
    EXPECT_EQ(red(41, 16), 255) << "main: thick outline";
    EXPECT_EQ(red(50, 16), 0) << "main: no fill";
    EXPECT_EQ(red(62, 16), 0) << "unselected: nothing";
    EXPECT_EQ(red(10, 40), 0) << "nothing below the track";
}

TEST_F(TrackDrawTest, elementsInViewDrawInTheirTimeSpanWithinTheTrack)
{
    area.x1 = 4; // time 0 sits at x 4
    visibleEndTime = 5000;
    auto solidIn = [](Color c, int32_t start, int32_t end) {
        auto e = std::make_shared<RqSolidElement>(c);
        e->setTimes(start, end);
        return e;
    };
    Track track(&area, &clip, 0);
    track.rect = Rectf(0, 16, 64, 48);
    track.addElement(solidIn(Color(1, 0, 0), 2000, 4000), false); // x 24..44
    // At x 59..63 this would still fit into the picture, so black at (60, 30) shows that the
    // visible time range keeps it out.
    track.addElement(solidIn(Color(0, 1, 0), 5500, 5900), false); // after the view

    track.draw();
    const Surface px = render();

    EXPECT_EQ(px.getPixel({24, 16}), (ColorA8u{255, 0, 0, 255})) << "top left corner of the span";
    EXPECT_EQ(px.getPixel({43, 47}), (ColorA8u{255, 0, 0, 255})) << "bottom right corner of the span";
    // The span is half open: columns 24..43 and rows 16..47 are filled, and these points lie just
    // past each edge.
    const std::pair<int, int> outside[] = {{23, 30}, {44, 30}, {30, 15}, {30, 48}, {60, 30}};
    for (auto [x, y] : outside)
        EXPECT_EQ(px.getPixel({x, y}), (ColorA8u{0, 0, 0, 255})) << x << "," << y;
}

} // namespace
} // namespace ks
