/*
 * Renders a ProgressCircle into a surface and reads pixels back to check how the ring fills, and
 * also checks where the text sits and when a redraw is asked for. The circle watches percent
 * through a pointer, so a test sets the fixture's field and then calls update() to have the change
 * noticed.
 */
#include "UiFixture.h"

#include "draw/Draw.h"
#include "ui/ProgressCircle.h"

#include <memory>

namespace ks {
namespace {

class ProgressCircleTest : public test::UiFixture {
protected:
    // The shader needs the context the fixture makes current.
    void SetUp() override
    {
        UiFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it has to be
        // checked here before a circle is built without a context.
        if (!HasFatalFailure())
            circle = std::make_unique<ProgressCircle>(area, area, vec2(0), &percent, format());
    }

    ProgressCircle::Format format()
    {
        ProgressCircle::Format f;
        f.fullColor = Color(0, 1, 0);
        f.emptyColor = Color(0, 0, 1);
        f.size = 64;
        f.textSize = 20;
        return f;
    }

    Surface drawAt(int value)
    {
        percent = value;
        setTarget(ivec2(64, 64));
        circle->update();
        circle->draw();
        return render();
    }

    Rectf area{0, 0, 64, 64};
    int percent = -1;
    // Declared after percent, so it is destroyed before the value it points to.
    std::unique_ptr<ProgressCircle> circle;
};

bool isGreen(ColorA8u c)
{
    return c.g > 200 && c.b < 60;
}

bool isBlue(ColorA8u c)
{
    return c.b > 200 && c.g < 60;
}

TEST_F(ProgressCircleTest, ringFillsClockwiseFromTheTop)
{
    ASSERT_TRUE(circle->shader);
    // Ring pixels just inside the edge: right (a quarter), bottom (a half), left (three quarters).
    const ivec2 right(61, 32), bottom(32, 61), left(2, 32);

    const Surface hidden = drawAt(-1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(hidden.getPixel(ivec2(x, y)), ColorA8u(0, 0, 0, 255)) << x << ", " << y;

    const Surface empty = drawAt(0);
    EXPECT_TRUE(isBlue(empty.getPixel(right)));
    EXPECT_TRUE(isBlue(empty.getPixel(left)));
    EXPECT_EQ(circle->text(), "0%");
    // The centre holds the text, not the ring.
    EXPECT_EQ(empty.getPixel(ivec2(32, 8)), ColorA8u(0, 0, 0, 255));

    // 42% is about 151 degrees clockwise from the top: past the right point at 90, short of the
    // bottom one at 180.
    const Surface part = drawAt(42);
    EXPECT_TRUE(isGreen(part.getPixel(right)));
    EXPECT_TRUE(isBlue(part.getPixel(bottom)));
    EXPECT_TRUE(isBlue(part.getPixel(left)));
    EXPECT_EQ(circle->text(), "42%");
}

TEST_F(ProgressCircleTest, textIsCentredWithItsBaselineBelowTheBoxTop)
{
    percent = 42;
    const vec2 size = Draw::textWidth("42%", 20.0f);
    const vec2 p = circle->textPosition();
    EXPECT_FLOAT_EQ(p.x, (64.0f - size.x) * 0.5f);
    // The y returned is the baseline, 0.76 * 20 = 15.2 below the top of the centred text box.
    EXPECT_FLOAT_EQ(p.y - (64.0f - size.y) * 0.5f, 0.76f * 20.0f);
}

TEST_F(ProgressCircleTest, unchangedPercentageAsksForNoRedraw)
{
    percent = 10;
    circle->update();
    EXPECT_TRUE(circle->newRender());
    circle->update();
    EXPECT_FALSE(circle->newRender());
    percent = 11;
    circle->update();
    EXPECT_TRUE(circle->newRender());
}

} // namespace
} // namespace ks
