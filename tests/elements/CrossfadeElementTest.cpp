/*
 * Checks the crossfade from its links to its rendered export. checkNeighbors receives the element
 * list and the crossfade's place in it and links the elements that touch it. Those neighbours then
 * decide the column time, the background colour and the pictures that are blended.
 * computeColumnLayout turns this into a column time and a pixel size, and prepareExport renders
 * that into the record which getExportData returns. The layout and parameter tests work on values
 * alone, while the render tests use the drawing fixture and read pixels.
 */
#include "TestElements.h"

#include "draw/DrawFixture.h"
#include "draw/UiTextures.h"
#include "core/ViewState.h"
#include "elements/CrossfadeElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqSolidElement.h"
#include "utils/Fbo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace ks {
namespace {

using test::RateElement;
using test::segmentOf;

// Returned as a shared pointer because the crossfade itself has to stand in the list given to
// checkNeighbors.
std::shared_ptr<CrossfadeElement> crossfadeAt(int32_t start, int32_t end)
{
    auto c = std::make_shared<CrossfadeElement>();
    c->setTimes(start, end);
    return c;
}

// A neighbour whose limited column time is fixed by the test, so that the expected layout can be
// worked out by hand.
std::shared_ptr<RateElement> rateElement(int32_t start, int32_t end, double limitedMicroS)
{
    auto e = std::make_shared<RateElement>(10.0, limitedMicroS);
    e->setTimes(start, end);
    return e;
}

TEST(CrossfadeLayout, columnsFollowTheFinestNeighbourWithinTheLimits)
{
    const auto s = segmentOf(80);
    auto c = crossfadeAt(1000, 2000);
    c->checkNeighbors({rateElement(0, 1000, 2000.0), c, rateElement(2000, 3000, 5000.0)}, 1);

    double t = 0;
    ivec2 size;
    c->computeColumnLayout(s, t, size);
    // The finer of 2000 and 5000 us wins. The fade lasts 1,000,000 us, which gives 500 columns,
    // with one row for each of the 80 LEDs.
    EXPECT_DOUBLE_EQ(t, 2000.0);
    EXPECT_EQ(size, ivec2(500, 80));

    // The hard limit is a greatest number of columns: 1,000,000 us over 100 columns stretches each
    // to 10000 us.
    c->setHardLimit(100.0);
    c->computeColumnLayout(s, t, size);
    EXPECT_DOUBLE_EQ(t, 10000.0);
    EXPECT_EQ(size.x, 100);

    // A limit under one column still leaves one column of the whole length.
    c->setHardLimit(0.0);
    c->computeColumnLayout(s, t, size);
    EXPECT_EQ(size.x, 1);
    EXPECT_DOUBLE_EQ(t, 1000000.0);
}

TEST(CrossfadeLayout, aColourNeighbourAsksForAFineStepOfTheCrossfade)
{
    // A segment limit low enough not to hide 1/256 of a second.
    const auto s = segmentOf(80, 1000.0, 100.0);
    auto solid = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    solid->setTimes(0, 1000);
    auto c = crossfadeAt(1000, 2000);
    c->checkNeighbors({solid, c, rateElement(2000, 3000, 5000.0)}, 1);
    double t = 0;
    ivec2 size;
    c->computeColumnLayout(s, t, size);
    // The solid colour brings no column time of its own, so the fade asks for 1/256 of its length:
    // 1,000,000 / 256 = 3906.25 us, finer than the 5000 us of the other neighbour.
    EXPECT_DOUBLE_EQ(t, 3906.25);
    EXPECT_EQ(size.x, 256);
}

TEST(CrossfadeLayout, aCrossfadeWithoutLengthHasOneEmptyColumn)
{
    auto c = crossfadeAt(500, 500);
    // Starts at -1 so that the expected 0 can only come from the call.
    double t = -1;
    ivec2 size;
    c->computeColumnLayout(segmentOf(40), t, size);
    EXPECT_EQ(size, ivec2(1, 40));
    EXPECT_DOUBLE_EQ(t, 0.0);
}

TEST(CrossfadeNeighbors, onlyTouchingElementsOtherThanCrossfadesBecomeNeighbours)
{
    auto c = crossfadeAt(1000, 2000);
    auto early = rateElement(0, 999, 1000.0);
    auto touching = rateElement(0, 1000, 1000.0);
    auto other = crossfadeAt(2000, 2500);
    // `early` ends one millisecond before the fade starts, which is already a gap. `other` does
    // touch its end but is itself a crossfade, so neither is linked.
    c->checkNeighbors({early, c, other}, 1);
    EXPECT_FALSE(c->getPrevious());
    EXPECT_FALSE(c->getNext());

    c->checkNeighbors({touching, c, other}, 1);
    EXPECT_EQ(c->getPrevious(), touching);
    EXPECT_FALSE(c->getNext());

    // Given a place that is not its own, it searches the list instead.
    const auto after = rateElement(2000, 2600, 1000.0);
    // Places 0 and 2 hold other elements and 9 is past the end of the list; in each case the
    // crossfade is found by searching for itself.
    for (size_t wrong : {size_t{0}, size_t{2}, size_t{9}}) {
        c->checkNeighbors({touching, c, after}, wrong);
        EXPECT_EQ(c->getPrevious(), touching) << wrong;
        EXPECT_EQ(c->getNext(), after) << wrong;
    }
    c->checkNeighbors({touching, c, other}, 1);

    // A change of a neighbour marks the crossfade for rendering.
    c->dirty = false;
    // `touching` has been linked by several calls by now, yet it holds a single listener: linking
    // the same neighbour again must not add another.
    ASSERT_EQ(touching->changeListeners.size(), 1u);
    touching->changeListeners.front()();
    EXPECT_TRUE(c->dirty);

    // A listener left behind by a deleted crossfade does nothing.
    auto gone = crossfadeAt(1000, 1500);
    auto neighbour = rateElement(0, 1000, 1000.0);
    gone->checkNeighbors({neighbour, gone}, 1);
    // Drops the last owner while the neighbour still holds the listener, so the listener must
    // neither keep the crossfade alive nor reach it through a plain pointer.
    gone.reset();
    neighbour->changeListeners.front()();
}

TEST(CrossfadeParameters, codesNamesAndChangeReports)
{
    struct Case {
        int32_t type, shape;
        bool flip;
        int32_t code;
        const char* name;
    };
    // Types 0, 1 and 3 give the type plus one, and type 2 with shape 1 and the flip gives 15. Type
    // 3 has a code but an empty name.
    for (const Case& k : {Case{0, 0, false, 1, "Crossfade"}, Case{1, 0, false, 2, "Ramp"},
                          Case{2, 1, true, 15, "Arrow"}, Case{3, 0, false, 4, ""}}) {
        CrossfadeElement c(k.type, k.shape, 0.0f, 0.0f, k.flip, 5000.0f, 0.0f, 0.0f);
        EXPECT_EQ(c.getEffectCode(), k.code) << k.type;
        EXPECT_EQ(c.getTransitionName(), k.name) << k.type;
        EXPECT_TRUE(c.isType(ElementType::Crossfade));
        EXPECT_FALSE(c.isTemplate());
    }

    CrossfadeElement a(0, 0, 0.1f, 0.2f, false, 100.0f, 0.0f, 0.0f);
    CrossfadeElement b(2, 1, 0.9f, 0.5f, true, 9000.0f, 0.3f, 0.3f);
    // The two differ in every argument and still match: for a crossfade the question is only
    // whether the other element is a crossfade too.
    EXPECT_TRUE(a.hasSameParams(&b));
    RateElement notAFade(10.0, 1000.0);
    EXPECT_FALSE(a.hasSameParams(&notAFade));

    a.setTimes(0, 1000);
    EXPECT_TRUE(a.checkChanged());
    // checkChanged remembers the state it has just reported, so a second call without an edit in
    // between returns false.
    EXPECT_FALSE(a.checkChanged());
    a.dirty = false;
    // A spacing needs a new rendering and sets `dirty`, but checkChanged does not see it. Code
    // that relies on checkChanged alone would miss this edit.
    a.setVerticalStart(segmentOf(10), 0.25f);
    EXPECT_TRUE(a.dirty);
    EXPECT_FALSE(a.checkChanged()) << "spacings are not reported";
    a.setCurveType(1);
    EXPECT_TRUE(a.checkChanged());

    EXPECT_EQ(CrossfadeElement::getDefault(2)->fadeType, 2);
    // An unknown type falls back to type 0. The equal pointers show that the defaults are shared
    // instances, so a change to one is seen by later callers.
    EXPECT_EQ(CrossfadeElement::getDefault(7), CrossfadeElement::getDefault(0));
    EXPECT_DOUBLE_EQ(CrossfadeElement::getDefault(1)->hardLimit, 5000.0);
}

TEST(CrossfadeParameters, scriptsReplaceTheCrossfadeByBlack)
{
    auto c = crossfadeAt(1500, 2000);
    // The script carries the crossfade's own start time and a single black value in place of the
    // picture.
    EXPECT_EQ(c->getQsfScript("A"),
              "\n# INVALID ELEMENT - IMAGE REPLACED WITH BLACK COLOR \n1500ms: setrgb A 0ms > 0,0,0 \n");
}

TEST(CrossfadeParameters, backgroundIsTheColourNeighbourNextToTheFade)
{
    auto gradient = std::make_shared<RqGradientElement>(Color(0, 1, 0), Color(0, 0, 1));
    gradient->setTimes(0, 1000);
    auto solid = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    solid->setTimes(2000, 3000);
    auto picture = rateElement(2000, 3000, 1000.0);
    auto c = crossfadeAt(1000, 2000);

    // The gradient runs from green to blue, and the colour that touches the fade is its end, blue.
    c->checkNeighbors({gradient, c, solid}, 1);
    EXPECT_EQ(c->getBackgroundColor(), Color(0, 0, 1)) << "end of a gradient before";
    c->checkNeighbors({gradient, c, picture}, 1);
    EXPECT_EQ(c->getBackgroundColor(), Color(0, 0, 1));
    // With the earlier neighbour gone the background is black, although a solid colour still
    // follows.
    c->checkNeighbors({c, solid}, 0);
    EXPECT_EQ(c->getBackgroundColor(), Color(0, 0, 0)) << "only with both neighbours";
}

TEST(CrossfadeParameters, anExportCopyKeepsItsRecordButNoLiveNeighbours)
{
    auto c = crossfadeAt(1000, 2000);
    auto before = rateElement(0, 1000, 1000.0);
    c->checkNeighbors({before, c}, 1);
    // An empty record serves as a marker: the copy must return this very object, which shows that
    // the record is shared and not made again.
    c->exportData = std::make_shared<ElementData>();
    auto copy = std::dynamic_pointer_cast<CrossfadeElement>(c->cloneForExport());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->getPrevious());
    EXPECT_EQ(copy->getExportData(segmentOf(10)), c->exportData);
    EXPECT_TRUE(copy->exportCopy);
    EXPECT_TRUE(before->changeListeners.size() == 1u) << "the live neighbour keeps its listener";
}

class CrossfadeRender : public test::DrawFixture {
protected:
    // Sums the differences of red, green and blue, from 0 to 765, and ignores alpha. The tests
    // allow 30 because the outermost columns may already hold a little of the other side.
    static int channelDistance(ColorA8u a, ColorA8u b)
    {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
};

TEST_F(CrossfadeRender, exportFadesFromThePreviousPictureToTheNext)
{
    const auto s = segmentOf(16);
    auto red = rateElement(0, 1000, 4000.0);
    red->texture = test::solidTexture(ColorA8u(255, 0, 0, 255), ivec2(10, 16));
    auto blue = rateElement(2000, 3000, 4000.0);
    blue->texture = test::solidTexture(ColorA8u(0, 0, 255, 255), ivec2(10, 16));
    auto c = crossfadeAt(1000, 2000);
    c->checkNeighbors({red, c, blue}, 1);

    // Renders the columns into the export record, so it has to run before getExportData is asked
    // for them.
    c->prepareExport(s);
    auto data = c->getExportData(s);
    ASSERT_TRUE(data);
    // 1,000,000 us at the neighbours' 4000 us makes 250 columns, so 249 is the last one.
    EXPECT_EQ(data->surface.getWidth(), 250);
    EXPECT_EQ(data->surface.getHeight(), 16);
    EXPECT_DOUBLE_EQ(data->limitedMicroS, 4000.0);
    EXPECT_EQ(data->startTime, 1000);
    EXPECT_EQ(data->endTime, 2000);
    const ColorA8u first = data->surface.getPixel({0, 8});
    const ColorA8u last = data->surface.getPixel({249, 8});
    EXPECT_LT(channelDistance(first, ColorA8u(255, 0, 0, 255)), 30);
    EXPECT_LT(channelDistance(last, ColorA8u(0, 0, 255, 255)), 30);
}

TEST_F(CrossfadeRender, twoColoursFadeFromOneToTheOther)
{
    const auto s = segmentOf(8, 1000.0, 100.0);
    auto red = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    red->setTimes(0, 1000);
    auto blue = std::make_shared<RqSolidElement>(Color(0, 0, 1));
    blue->setTimes(2000, 3000);
    auto c = crossfadeAt(1000, 2000);
    c->checkNeighbors({red, c, blue}, 1);
    c->prepareExport(s);
    const Surface& surface = c->getExportData(s)->surface;
    // Neither colour has a column time, so both sides ask for 1/256 of the fade, which gives 256
    // columns.
    ASSERT_EQ(surface.getWidth(), 256);
    EXPECT_LT(channelDistance(surface.getPixel({0, 4}), ColorA8u(255, 0, 0, 255)), 30);
    EXPECT_LT(channelDistance(surface.getPixel({255, 4}), ColorA8u(0, 0, 255, 255)), 30);
}

TEST_F(CrossfadeRender, spacingsThatFillTheHeightLeaveOnlyTheBackground)
{
    const auto s = segmentOf(16);
    auto red = rateElement(0, 1000, 4000.0);
    red->texture = test::solidTexture(ColorA8u(255, 0, 0, 255), ivec2(10, 16));
    auto c = crossfadeAt(1000, 2000);
    c->checkNeighbors({red, c}, 1);
    // Spacings are shares of the height: two halves of 16 rows leave no row for the picture. With
    // no next neighbour the background is black.
    c->setVerticalStart(s, 0.5f);
    c->setVerticalEnd(s, 0.5f);
    c->prepareExport(s);
    const Surface& surface = c->getExportData(s)->surface;
    for (int x : {0, 100, 249})
        EXPECT_EQ(surface.getPixel({x, 8}), ColorA8u(0, 0, 0, 255)) << x;

    // Spacings that leave room keep the picture between them only.
    c->setVerticalStart(s, 0.25f);
    c->setVerticalEnd(s, 0.25f);
    c->prepareExport(s);
    // Read again after the second prepareExport, since `surface` refers to the earlier record. A
    // quarter of 16 rows is 4 at each edge, so row 0 is background and row 8 lies in the picture.
    const Surface& spaced = c->getExportData(s)->surface;
    EXPECT_EQ(spaced.getPixel({0, 0}), ColorA8u(0, 0, 0, 255));
    EXPECT_GT(spaced.getPixel({0, 8}).r, 200);
}

TEST_F(CrossfadeRender, withoutASegmentTheTextureIsARedSquare)
{
    auto c = crossfadeAt(0, 1000);
    auto texture = c->getTexture();
    ASSERT_TRUE(texture);
    // Nothing has given the crossfade a segment, so there is no LED count to size the texture by;
    // a fixed 10 by 10 square stands in, and `dirty` is cleared as after a normal rendering.
    EXPECT_EQ(texture->getSize(), ivec2(10, 10));
    EXPECT_EQ(c->fbo->readPixels8u().getPixel({5, 5}), ColorA8u(255, 0, 0, 255));
    EXPECT_FALSE(c->dirty);
}

TEST_F(CrossfadeRender, onAStripWithoutPicturesTheCrossfadeIsGreyWithAnAlert)
{
    // The alert picture has to be loaded before draw() can queue it.
    UiTextures::load();
    auto red = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    red->setTimes(0, 1000);
    auto c = crossfadeAt(1000, 2000);
    auto blue = std::make_shared<RqSolidElement>(Color(0, 0, 1));
    blue->setTimes(2000, 3000);
    c->checkNeighbors({red, c, blue}, 1);

    DeviceSegment radio(8, HardwareParams(1000.0, 1000.0, 96.0f, 0));
    // The zoom is a global, so it is put back after the draw. At 0.03 points per millisecond the
    // fade from 1000 to 2000 ms covers x from 30 to 60.
    const float zoom = timelineZoom;
    timelineZoom = 0.03f; // the crossfade from 30 to 60 points
    c->draw(radio, Rectf(0, 0, 64, 40), 0.0f, 1.0f);
    timelineZoom = zoom;
    EXPECT_EQ(c->segment, radio);
    // The alert picture comes last.
    const auto vertices = Draw::getQueuedVertices();
    ASSERT_GE(vertices.size(), 4u);
    // A texture id above zero shows that the last quad queued is a textured one.
    EXPECT_GT(vertices.back().tid, 0.0f);
    // The background, red turned grey, shows where the next colour has not yet faded in.
    const Surface frame = render();
    const ColorA8u left = frame.getPixel({30, 5});
    // Full red turns into a grey of about 0.3 * 255 = 77, the same in all three channels.
    EXPECT_NEAR(left.r, 77, 10);
    EXPECT_NEAR(left.g, 77, 10);
    EXPECT_NEAR(left.b, 77, 10);
    // x = 58 is 28 of 30 points into the fade, so blue covers nearly all of the grey.
    EXPECT_GT(frame.getPixel({58, 5}).b, 200) << "blue at the end of the fade";
}

} // namespace
} // namespace ks
