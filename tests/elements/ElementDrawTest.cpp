/*
 * Checks how elements draw themselves on the timeline, mostly by inspecting what they queue and
 * not by rendering. Plain quads go to Draw and detailed ones to DrawRealtime, and the tests
 * compare quad counts, vertex positions and colours. Zoom, realtime mode and visible range are
 * globals, so a test sets those it depends on before drawing. One test renders to a target and
 * reads pixels to check texture repetition.
 */
#include "TestElements.h"

#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "draw/DrawFixture.h"
#include "draw/UiTextures.h"
#include "elements/RqFlashElement.h"
#include "elements/RqGradientElement.h"
#include "elements/RqPulseElement.h"
#include "elements/RqSolidElement.h"
#include "utils/Color.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

using test::segmentOf;

// Opens the protected drawing helpers of the base to the tests.
class ProbeElement : public test::PlainElement {
public:
    using AbstractElement::drawIcons;
    // Lets a test choose the answer of isCompatible.
    bool compatible = true;
    bool isCompatible(const DeviceSegment&) override { return compatible; }
    gl::TextureRef getTexture() override
    {
        // Created on first use and then kept, so repeated draws share one plain white texture.
        if (!texture) {
            Surface s(10, 200, false);
            s.fill({255, 255, 255, 255});
            texture = gl::Texture::create(s);
        }
        return texture;
    }
    gl::TextureRef texture;
};

class ElementDraw : public test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // A failed assertion in the base SetUp only returns from that function, so this stops the
        // texture loading from running on a broken setup.
        if (HasFatalFailure())
            return;
        UiTextures::load();
    }
    void TearDown() override
    {
        // Empties both queues before the base tears down, so quads that a test left undrawn are
        // not carried further.
        Draw::flush();
        DrawRealtime::flush();
        DrawFixture::TearDown();
    }

    // Left edge, right edge and alpha of the newest queued 2D quad.
    static Rectf lastQuadBounds()
    {
        const auto vertices = Draw::getQueuedVertices();
        // Starts inside out, so the first included point replaces all four edges.
        Rectf r(1e9f, 1e9f, -1e9f, -1e9f);
        // A quad is four vertices, so the last four belong to the newest one. At least one quad
        // must be queued, because the unsigned subtraction wraps on an empty list.
        for (size_t i = vertices.size() - 4; i < vertices.size(); ++i)
            r.include(vec2(vertices[i].position[0], vertices[i].position[1]));
        return r;
    }
};

TEST_F(ElementDraw, perColumnDrawingFollowsTheRealtimeSetting)
{
    // A 1000 ms flash of period 100 has 10 passes; at zoom z one pass is drawn 100 z pixels wide,
    // its natural width (100 columns at the 200-to-80 aspect) is 100 pixels.
    struct Case {
        int mode;
        float zoom;
        bool keepSize;
        bool detailed;
    };
    // Mode 1 is detailed even at half zoom, while modes 0 and 3 stay plain at double zoom. Mode 2
    // goes by width: zoom 2 draws a pass 200 pixels wide, above its natural 100, and is detailed;
    // zoom 0.5 gives 50 and is not, unless keep-size is on.
    const Case cases[] = {
        {0, 2.0f, true, false}, {1, 0.5f, false, true}, {2, 2.0f, false, true},
        {2, 0.5f, false, false}, {2, 0.5f, true, true}, {3, 2.0f, true, false},
    };
    const auto s = segmentOf(10);
    for (const Case& c : cases) {
        realtimeDisplay = c.mode;
        timelineZoom = c.zoom;
        RqFlashElement flash;
        flash.setTimes(0, 1000);
        flash.keepOrigSize = c.keepSize;
        const Rectf r = flash.getTrackRect(Rectf(0, 0, 2000, 80), 0);
        EXPECT_EQ(flash.isDetailedDraw(r, s), c.detailed) << c.mode << " " << c.zoom << " " << c.keepSize;

        // The queues keep growing through the cases, so each case counts only what it adds.
        const int plain = Draw::getQueuedQuads();
        const int realtime = DrawRealtime::getQueuedQuads();
        flash.draw(s, Rectf(0, 0, 2000, 80), 0, 1.0f);
        EXPECT_EQ(DrawRealtime::getQueuedQuads() - realtime, c.detailed ? 1 : 0);
        // The keep-size lock icon comes on top of the textured quad.
        EXPECT_EQ(Draw::getQueuedQuads() - plain, (c.detailed ? 0 : 1) + (c.keepSize ? 1 : 0));
    }
}

TEST_F(ElementDraw, aFlashRepeatsItsTextureAlongTheElement)
{
    realtimeDisplay = 0;
    timelineZoom = 0.1f;
    // The element covers 100 pixels, which leaves 20 beyond its end for the last check.
    setTarget(ivec2(120, 80));
    RqFlashElement flash(Color(1, 0, 0), Color(0, 0, 1), 50, 100);
    flash.setTimes(0, 1000);
    // 100 pixels show 250 texture columns: one period every 40 pixels.
    flash.draw(segmentOf(10), Rectf(0, 0, 200, 80), 0, 1.0f);
    const Surface px = render();
    // With half of each 40-pixel period in either colour, pixels 0 to 19 are red and 20 to 39
    // blue. The samples keep 5 pixels away from the edges, where filtering could blend the
    // colours.
    for (auto [x, red] : {std::pair{5, true}, std::pair{15, true}, std::pair{25, false}, std::pair{35, false},
                          std::pair{45, true}, std::pair{65, false}, std::pair{85, true}}) {
        const ColorA8u p = px.getPixel({x, 40});
        EXPECT_EQ(p.r, red ? 255 : 0) << x;
        EXPECT_EQ(p.b, red ? 0 : 255) << x;
    }
    EXPECT_EQ(px.getPixel({110, 40}).b, 0) << "nothing past the element's end";
}

TEST_F(ElementDraw, iconsAppearAsTheElementGrowsWideEnough)
{
    struct Case {
        float width;
        bool drawn;
        float alpha;
    };
    // The icon appears once it fits but starts invisible: alpha is 0 up to a width of 24, then
    // rises over 10 pixels, so 29 gives 0.5 and 34 gives 1.
    const Case cases[] = {{19.0f, false, 0}, {19.5f, true, 0}, {24.0f, true, 0}, {29.0f, true, 0.5f},
                          {34.0f, true, 1}, {60.0f, true, 1}};
    for (const Case& c : cases) {
        const int before = Draw::getQueuedQuads();
        ProbeElement::drawIcons(Rectf(100, 0, 100 + c.width, 80), true, false, false, false);
        ASSERT_EQ(Draw::getQueuedQuads() - before, c.drawn ? 1 : 0) << c.width;
        if (c.drawn) {
            EXPECT_NEAR(Draw::getQueuedVertices().back().color[3], c.alpha, 1e-5) << c.width;
            const Rectf icon = lastQuadBounds();
            // Snapped to whole pixels.
            EXPECT_NEAR(icon.x2, 100 + c.width - 4, 0.5f) << c.width;
            EXPECT_FLOAT_EQ(icon.getWidth(), 12.0f);
            EXPECT_FLOAT_EQ(icon.y1, 80 - 16);
        }
    }
}

TEST_F(ElementDraw, iconsLineUpFromTheRight)
{
    // Right edge at 200: stabilize, lock, keep-size and fps icons, 3 pixels apart.
    struct Icon {
        float x1, x2, y1, y2;
    };
    // Each position follows from the one to its right: the first icon ends at 200 - 4 = 196 and is
    // 12 wide, so it starts at 184; the next ends 3 pixels before that, at 181. The third is only
    // 10 wide, from 156 to 166.
    const Icon expected[] = {{184, 196, 64, 76}, {169, 181, 64, 76}, {156, 166, 66, 76}, {140, 153, 64, 76}};
    // The vertices are indexed from the start of the queue below, so it must be empty first.
    Draw::flush();
    ProbeElement::drawIcons(Rectf(0, 0, 200, 80), true, true, true, true);
    ASSERT_EQ(Draw::getQueuedQuads(), 4);
    const auto vertices = Draw::getQueuedVertices();
    for (int i = 0; i < 4; ++i) {
        Rectf r(1e9f, 1e9f, -1e9f, -1e9f);
        for (int v = 0; v < 4; ++v)
            r.include(vec2(vertices[i * 4 + v].position[0], vertices[i * 4 + v].position[1]));
        EXPECT_EQ(r, Rectf(expected[i].x1, expected[i].y1, expected[i].x2, expected[i].y2)) << i;
    }
    // An icon that does not fit leaves the room to the next one.
    Draw::flush();
    ProbeElement::drawIcons(Rectf(0, 0, 20, 80), false, false, false, false);
    // At 19 pixels the 12-pixel icon is skipped without using up space, which leaves enough for
    // the narrower one.
    ProbeElement::drawIcons(Rectf(0, 0, 19, 80), true, true, false, false);
    EXPECT_EQ(Draw::getQueuedQuads(), 1) << "only the 10-pixel keep-size icon fits";
}

TEST_F(ElementDraw, solidFillsItsRectangleInTheDisplayColour)
{
    timelineZoom = 0.1f;
    RqSolidElement solid(Color(0, 1, 0));
    solid.setTimes(100, 500);
    solid.draw(segmentOf(10, 1000, 1000, true), Rectf(0, 10, 200, 90), 5.0f, 0.5f);
    // The draw call itself took over the strip's colour mode; segmentChanged was not called.
    EXPECT_TRUE(solid.wauMode);
    const Rectf r = lastQuadBounds();
    // Times become pixels by zoom plus the offset of 5: 100 * 0.1 + 5 = 15 and 500 * 0.1 + 5 = 55.
    EXPECT_EQ(r, Rectf(15, 10, 55, 90));
    const auto& v = Draw::getQueuedVertices().back();
    const Color shown = utils::simulateWauColor(Color(0, 1, 0));
    EXPECT_FLOAT_EQ(v.color[0], shown.r);
    EXPECT_FLOAT_EQ(v.color[1], shown.g);
    EXPECT_FLOAT_EQ(v.color[3], 0.5f);
    EXPECT_EQ(v.tid, 0.0f);
}

TEST_F(ElementDraw, movedGradientTurnsGreyAndOpaque)
{
    timelineZoom = 0.1f;
    RqGradientElement g(Color(1, 0, 0), Color(0, 0, 1));
    g.setTimes(0, 400);
    g.drawAtOffset(vec2(10, 20), 100, segmentOf(10), 40, 0.3f, 0.5f);
    // The left edge is 10 plus 100 ms at zoom 0.1, which is 20, and the 400 ms length adds 40
    // pixels. The height of 40 starts at y 20.
    EXPECT_EQ(lastQuadBounds(), Rectf(20, 20, 60, 60));
    const auto vertices = Draw::getQueuedVertices();
    const Color grey = utils::mixColor(utils::grayOf(Color(1, 0, 0)), Color(1, 0, 0), 0.5f);
    // Looks for a vertex on the left edge, where the start colour applies, so the test does not
    // depend on the order of the quad's vertices. The colour is halfway to grey, and alpha is 1
    // although 0.3 was passed.
    const auto first = std::find_if(vertices.begin(), vertices.end(), [](const Draw::Vertex& v) {
        return std::abs(v.position[0] - 20.0f) < 1e-4f;
    });
    ASSERT_NE(first, vertices.end());
    EXPECT_FLOAT_EQ(first->color[0], grey.r);
    EXPECT_FLOAT_EQ(first->color[1], grey.g);
    EXPECT_FLOAT_EQ(first->color[3], 1.0f);
}

TEST_F(ElementDraw, incompatibleElementsMoveFullyGrey)
{
    timelineZoom = 0.1f;
    // This mode draws in detail, yet the incompatible element must land in the plain queue with
    // full grey in place of the 0.2 passed in.
    realtimeDisplay = 1;
    ProbeElement e;
    e.setTimes(0, 400);
    e.compatible = false;
    e.drawAtOffset(vec2(0, 0), 0, segmentOf(10), 80, 1.0f, 0.2f);
    EXPECT_FLOAT_EQ(Draw::getQueuedVertices().back().grayscale, 1.0f);
    e.compatible = true;
    // Turns detailed drawing off so the compatible element also reaches the plain queue, where its
    // grey value can be read.
    realtimeDisplay = 0;
    e.drawAtOffset(vec2(0, 0), 0, segmentOf(10), 80, 1.0f, 0.2f);
    EXPECT_FLOAT_EQ(Draw::getQueuedVertices().back().grayscale, 0.2f);
}

TEST_F(ElementDraw, pulseOutsideTheVisibleRangeDrawsNothing)
{
    realtimeDisplay = 1;
    timelineZoom = 0.1f;
    RqPulseElement pulse;
    pulse.setTimes(1000, 2000);
    // The pulse ends at 2000, before the visible range begins, so neither queue may receive
    // anything.
    visibleStartTime = 3000;
    visibleEndTime = 9000;
    pulse.draw(segmentOf(10, 1000, 1000, true), Rectf(0, 0, 200, 80), 0, 1.0f);
    EXPECT_EQ(Draw::getQueuedQuads(), 0);
    EXPECT_EQ(DrawRealtime::getQueuedQuads(), 0);
    EXPECT_FALSE(pulse.wauMode) << "the pulse takes its colour mode from segmentChanged only";

    // Opens the range to 0 through 9000, which now contains the pulse. It is drawn from 1000 * 0.1
    // = 100 to 200 pixels.
    visibleStartTime = 0;
    realtimeDisplay = 0;
    pulse.draw(segmentOf(10), Rectf(0, 0, 200, 80), 0, 1.0f);
    EXPECT_EQ(Draw::getQueuedQuads(), 1);
    EXPECT_EQ(lastQuadBounds(), Rectf(100, 0, 200, 80));
}

} // namespace
} // namespace ks
