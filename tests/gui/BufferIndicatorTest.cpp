// The buffer bars of the configurator's outputs page on the headless context: the segment bar's
// geometry and chip, its colours matching the buffer bar's over the same LEDs, the A/B parts, the
// shared hue phase, live bound values, and an empty buffer drawn without a scale.
#include "ui/UiFixture.h"

#include "gui/BufferIndicators.h"

#include "fw/Surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks::test {
namespace {

// Builds the indicators directly on a small render target, then checks either their public
// rectangles or the pixels they painted. An indicator stays bound to the variables it was given,
// so a test changes a local, calls update() and reads the geometry again. Pixel checks call draw()
// first and render() after it. The bars are 442 pixels wide, so one LED of a 100 LED buffer takes
// 4.42 pixels, and the expected positions follow from that.
class BufferIndicatorTest : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code would go on to set a target on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // The target has the size of area, so component coordinates serve directly as pixel
        // coordinates in getPixel.
        setTarget(ivec2(460, 120));
    }

    static BufferIndicator::Format format()
    {
        BufferIndicator::Format f;
        f.width = 442.0f;
        return f;
    }

    Rectf area{0.0f, 0.0f, 460.0f, 120.0f};
    Rectf clip{0.0f, 0.0f, 460.0f, 120.0f};
    float phase = 0.0f;
};

TEST_F(BufferIndicatorTest, aSegmentLiesOnTheBufferScaleWithItsChipAtItsStart)
{
    int size = 100;
    int from = 10;
    int to = 0;
    BufferSegmentIndicator segment(area, clip, vec2(0.0f), size, from, to, 0, phase, format());
    // Both ends count: 10 down to 0 is 11 LEDs, and 11 / 100 * 442 = 48.62.
    EXPECT_NEAR(segment.segmentWidth, 48.62f, 1e-3f);
    EXPECT_NEAR(segment.segmentX, 0.0f, 1e-6f);
    // The from end lies at 48.62 and the chip starts 9 pixels before it.
    EXPECT_NEAR(segment.chipRect.x1, 39.62f, 1e-3f) << "the chip marks the from end, which runs backwards here";
    EXPECT_EQ(segment.rect.getSize(), vec2(442.0f, 18.0f));
    EXPECT_EQ(segment.barRect.y1, 7.0f);

    // A first segment starting at 0 keeps its chip on the bar.
    from = 0;
    to = 10;
    segment.update();
    EXPECT_EQ(segment.chipRect.x1, 0.0f);
    // The far end is held too.
    from = 99;
    to = 90;
    segment.update();
    EXPECT_EQ(segment.chipRect.x2, 442.0f);
}

TEST_F(BufferIndicatorTest, aSegmentShowsTheColoursOfTheBufferBarOverTheSameLeds)
{
    int size = 100;
    int from = 30;
    int to = 59;
    // With a phase other than 0 the colours match only if both bars apply it alike.
    phase = 0.37f;
    BufferSizeIndicator buffer(area, clip, vec2(0.0f), size, phase, format());
    BufferSegmentIndicator segment(area, clip, vec2(0.0f, 60.0f), size, from, to, 1, phase, format());
    buffer.draw();
    segment.draw();
    const Surface pixels = render();
    const int bufferRow = static_cast<int>(buffer.barRect.y1) + 2;
    const int segmentRow = static_cast<int>(segment.barRect.y1) + 2;
    // LEDs 30 to 59 cover 132.6 to 265.2, so these columns lie inside the segment, the outer two
    // close to its ends. Column 100, read further down, lies outside.
    for (int x : {136, 170, 200, 230, 262}) {
        const auto a = pixels.getPixel(ivec2(x, bufferRow));
        const auto b = pixels.getPixel(ivec2(x, segmentRow));
        EXPECT_NEAR(a.r, b.r, 3) << "column " << x;
        EXPECT_NEAR(a.g, b.g, 3) << "column " << x;
        EXPECT_NEAR(a.b, b.b, 3) << "column " << x;
        EXPECT_GT(int(a.r) + a.g + a.b, 200) << "the bar is painted at column " << x;
    }
    // Outside its stretch the segment's bar is not drawn.
    const auto outside = pixels.getPixel(ivec2(100, segmentRow));
    EXPECT_EQ(int(outside.r) + outside.g + outside.b, 0);
    // The hue turns along the bar.
    const auto left = pixels.getPixel(ivec2(10, bufferRow));
    const auto right = pixels.getPixel(ivec2(300, bufferRow));
    // The two columns are 290 pixels apart, about 0.55 of a hue turn at 1.2 * 442 pixels per turn,
    // so their colours must differ clearly.
    EXPECT_GT(std::abs(int(left.r) - right.r) + std::abs(int(left.g) - right.g) + std::abs(int(left.b) - right.b), 60);
}

TEST_F(BufferIndicatorTest, anEmptyBufferDrawsEmptyBars)
{
    // A negative size has to behave like zero. The other values stay plausible, so that the size
    // alone empties the bars.
    for (int size : {0, -1}) {
        int from = 0;
        int to = 9;
        int position = 5;
        int type = 0;
        setTarget(ivec2(460, 120));
        BufferSizeIndicator buffer(area, clip, vec2(0.0f), size, phase, format());
        BufferAbIndicator ab(area, clip, vec2(0.0f, 45.0f), size, position, type, format());
        BufferSegmentIndicator segment(area, clip, vec2(0.0f, 95.0f), size, from, to, 1, phase, format());
        EXPECT_TRUE(ab.parts.empty());
        EXPECT_EQ(segment.segmentWidth, 0.0f);
        // A division by the size or by the zero width could give NaN here, which would pass on
        // into whatever is drawn from it.
        EXPECT_FALSE(std::isnan(segment.chipRect.x1));
        EXPECT_FALSE(std::isnan(segment.segmentHueScale()));
        buffer.draw();
        ab.draw();
        segment.draw();
        const Surface pixels = render();
        for (int x = 0; x < 442; x += 13)
            for (int y : {static_cast<int>(buffer.barRect.y1) + 1, static_cast<int>(ab.barRect.y1) + 1,
                          static_cast<int>(segment.barRect.y1) + 1}) {
                const auto p = pixels.getPixel(ivec2(x, y));
                EXPECT_EQ(int(p.r) + p.g + p.b, 0) << "size " << size << " at " << x << ", " << y;
            }
    }
}

TEST_F(BufferIndicatorTest, theAbBarIsCutByTypeAndSplit)
{
    struct Case {
        int size;
        int position;
        int type;
        std::vector<std::pair<float, float>> parts;
    };
    // Type 0 cuts once at position / size. For type 1 the split sets the width of a middle part
    // centred on 221, so 50 gives 110.5 to 331.5. Positions beyond the buffer are held to its
    // ends, as 150 and -1 show. A part without width stays in the list, so moving the split does
    // not change the number of parts.
    const Case cases[] = {
        {100, 50, 0, {{0.0f, 221.0f}, {221.0f, 442.0f}}},
        {100, 150, 0, {{0.0f, 442.0f}, {442.0f, 442.0f}}},
        {100, 50, 1, {{0.0f, 110.5f}, {110.5f, 331.5f}, {331.5f, 442.0f}}},
        {100, 0, 1, {{0.0f, 221.0f}, {221.0f, 221.0f}, {221.0f, 442.0f}}},
        {100, 50, 2, {{0.0f, 110.5f}, {110.5f, 331.5f}, {331.5f, 442.0f}}},
        {100, 50, 3, {{0.0f, 110.5f}, {110.5f, 221.0f}, {221.0f, 331.5f}, {331.5f, 442.0f}}},
        {100, 50, 4, {}},
        {100, -1, 0, {{0.0f, 0.0f}, {0.0f, 442.0f}}},
    };
    for (const auto& c : cases) {
        // The table is const, so the values are copied into locals that the indicator can be bound
        // to and that outlive it.
        int size = c.size;
        int position = c.position;
        int type = c.type;
        BufferAbIndicator ab(area, clip, vec2(0.0f), size, position, type, format());
        // This has to be fatal, because the loop below indexes ab.parts by the expected count.
        ASSERT_EQ(ab.parts.size(), c.parts.size()) << "type " << c.type << " at " << c.position;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_NEAR(ab.parts[i].x1, c.parts[i].first, 1e-3f) << "type " << c.type << " part " << i;
            EXPECT_NEAR(ab.parts[i].x2, c.parts[i].second, 1e-3f) << "type " << c.type << " part " << i;
        }
    }

    // Type 0 at 50: side A magenta on the left half, side B blue on the right.
    int size = 100;
    int position = 50;
    int type = 0;
    BufferAbIndicator ab(area, clip, vec2(0.0f), size, position, type, format());
    ab.draw();
    const Surface pixels = render();
    const int row = static_cast<int>(ab.barRect.y1) + 2;
    // The cut is at 221, so column 100 falls in side A and column 340 in side B.
    const auto a = pixels.getPixel(ivec2(100, row));
    const auto b = pixels.getPixel(ivec2(340, row));
    EXPECT_GT(a.r, 240);
    EXPECT_LT(a.g, 15);
    EXPECT_LT(b.r, 15);
    EXPECT_GT(b.b, 240);
    // The bound split moves the parts at the next update, without a rebuild.
    position = 25;
    ab.update();
    EXPECT_NEAR(ab.parts[0].x2, 110.5f, 1e-3f);
}

TEST_F(BufferIndicatorTest, hoveringAdvancesTheSharedPhaseAndWraps)
{
    int size = 100;
    int from = 0;
    int to = 9;
    BufferSizeIndicator buffer(area, clip, vec2(0.0f), size, phase, format());
    BufferSegmentIndicator segment(area, clip, vec2(0.0f, 60.0f), size, from, to, 0, phase, format());
    buffer.update();
    segment.update();
    EXPECT_EQ(phase, 0.0f) << "nothing moves without the mouse";
    // The point at y = 30 is above the segment, which is placed at y = 60, so just the buffer bar
    // is hovered.
    auto over = mouseMoveAt(50, 30);
    buffer.mouseMove(over);
    segment.mouseMove(over);
    EXPECT_TRUE(buffer.hovered);
    EXPECT_FALSE(segment.hovered);
    buffer.update();
    segment.update();
    // One step is 0.005. If the bar that is not hovered advanced too, the shared phase would stand
    // at 0.01.
    EXPECT_NEAR(phase, 0.005f, 1e-6f);
    phase = 0.998f;
    buffer.update();
    // 0.998 + 0.005 = 1.003, and the wrap keeps the remainder 0.003 instead of restarting at 0.
    EXPECT_NEAR(phase, 0.003f, 1e-5f);
    // The segment's uniforms put its gradient on the buffer's scale.
    from = 40;
    to = 59;
    segment.update();
    const float x0 = segment.segmentX;
    const float w = segment.segmentWidth;
    const float u = 0.3f;
    // u runs from 0 to 1 across the segment. LEDs 40 to 59 start at 176.8 and are 88.4 wide, so u
    // = 0.3 is x = 203.32, and the hue there is 0.003 - 203.32 / 530.4, about -0.380. The values
    // are compared unwrapped: an offset brought into 0 to 1 would fail here even though it shows
    // the same colour.
    const float onSegment = segment.segmentHueOffset() - u / segment.segmentHueScale();
    const float onBuffer = phase - (x0 + u * w) / (1.2f * 442.0f);
    EXPECT_NEAR(onSegment, onBuffer, 1e-5f);
}

} // namespace
} // namespace ks::test
