// The header bar of a track group: its size from the name, the resolution box, the colours by
// prop category and group state, and when the mouse makes it draw again.
#include "model/TrackGroup.h"
#include "model/TrackHandle.h"
#include "ui/TextArray.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace ks {
namespace {

// The handle is declared last because it is built from the rectangle, clip and name above it.
// Tests rename it by assigning the fixture's name and then refreshing the field.
class TrackHandleTest : public test::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        // A fatal failure in the base only leaves the base's own function, so it has to be asked
        // for here before the target is used.
        if (HasFatalFailure())
            return;
        setTarget(ivec2(128, 32));
        handle.setPosition(vec2(10.0f, 5.0f));
    }

    // A category's colours as bytes, the way the target stores them.
    static ColorA8u bytes(fw::Color c)
    {
        // Adding 0.5 rounds to the nearest byte: 0.902 * 255 is 230.01 and gives 230, 0.406 * 255
        // is 103.53 and gives 104.
        auto b = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
        return ColorA8u{b(c.r), b(c.g), b(c.b), 255};
    }
    static void expectNear(ColorA8u got, ColorA8u want, const char* what)
    {
        EXPECT_NEAR(got.r, want.r, 1) << what;
        EXPECT_NEAR(got.g, want.g, 1) << what;
        EXPECT_NEAR(got.b, want.b, 1) << what;
    }
    Surface drawn(bool active, bool selected)
    {
        // Clearing first keeps the previous picture out, so a handle that draws nothing leaves
        // black.
        Draw::clear(fw::Color(0, 0, 0));
        handle.drawHandle(active, selected);
        return render();
    }

    Rectf group{10.0f, 5.0f, 400.0f, 85.0f};
    Rectf clip{0.0f, 0.0f, 128.0f, 32.0f};
    std::string name = "a";
    TrackHandle handle{group, clip, name};
};

TEST_F(TrackHandleTest, theWidthFollowsTheNameFromSixtyFourPixelsOn)
{
    handle.getNameField();
    // Names around 64 px wide; the field's font is the handle's.
    bool sawNarrow = false;
    bool saw64 = false;
    // Mixing wide and narrow letters gives 160 names whose widths lie closely around the 64-pixel
    // limit, whatever the exact letter widths of the font.
    for (int wide = 0; wide < 8; ++wide) {
        for (int narrow = 0; narrow < 20; ++narrow) {
            name = std::string(static_cast<size_t>(wide), 'W') + std::string(static_cast<size_t>(narrow), 'i');
            handle.refreshNameField();
            handle.updateSize();
            // The cast cuts off the fraction, so a text of 64.9 pixels counts as 64.
            const int w = static_cast<int>(Draw::textWidth(name, 13.0f).x);
            // At 63 pixels the bar is 100 wide, which 37 + 63 would give as well. From 64 on it
            // grows with the text, starting at 101.
            const float expected = w < 64 ? 100.0f : 37.0f + static_cast<float>(w);
            ASSERT_FLOAT_EQ(handle.rect.getWidth(), expected) << name;
            EXPECT_FLOAT_EQ(handle.rect.getHeight(), 15.0f);
            EXPECT_FLOAT_EQ(handle.rect.x1, 10.0f) << "the corner stays";
            sawNarrow = sawNarrow || w < 64;
            if (w == 64) {
                saw64 = true;
                EXPECT_FLOAT_EQ(handle.rect.getWidth(), 101.0f);
            }
        }
    }
    EXPECT_TRUE(sawNarrow);
    // Without a name of exactly 64 pixels the boundary check in the loop would never have run, and
    // the test would pass without it.
    EXPECT_TRUE(saw64);
}

TEST_F(TrackHandleTest, theResolutionBoxNamesScriptDevicesRqAndElseTheLedCount)
{
    for (int32_t type : {1, 2, 24}) {
        handle.setDeviceConfig(DeviceConfig(type));
        EXPECT_EQ(handle.getDeviceText(), "RQ") << type;
    }
    const DeviceConfig hoop(1085);
    handle.setDeviceConfig(hoop);
    // The expected number comes from the model itself, so the test holds whatever resolution this
    // type has.
    EXPECT_EQ(handle.getDeviceText(), std::to_string(hoop.getTotalResolution()));
    EXPECT_EQ(handle.getDeviceRect(), Rectf(10.0f, 5.0f, 37.0f, 20.0f));
}

TEST_F(TrackHandleTest, theFillsFollowTheCategoryAndTheBoxIsBlackUnlessHoveredOrSelected)
{
    DeviceConfig custom(3);
    // The colours below belong to category 4, so a changed category stops the test here rather
    // than at a colour.
    ASSERT_EQ(custom.getCategory(), 4);
    handle.setDeviceConfig(custom);
    EXPECT_EQ(handle.getSelectedColor(), fw::Color(0.902f, 0.406f, 0.0f));
    const DeviceConfig none(9999);
    ASSERT_EQ(none.getCategory(), 0);
    // A second handle is used because the pixel checks below still need the first one with its
    // orange model.
    TrackHandle grey(group, clip, name);
    grey.setDeviceConfig(none);
    EXPECT_EQ(grey.getSelectedColor(), fw::Color(0.38f, 0.38f, 0.38f));
    EXPECT_EQ(grey.getActiveColor(), fw::Color(0.33f, 0.33f, 0.33f));
    EXPECT_EQ(grey.getHoverColor(), fw::Color(0.3f, 0.3f, 0.3f));

    // The handle covers x 10..110 and y 5..20, its box x 10..37. Both points lie close to an edge,
    // to keep clear of the text.
    const ivec2 bar(100, 18);
    const ivec2 box(12, 7);
    auto px = drawn(false, false);
    expectNear(px.getPixel(bar), bytes(TrackHandle::idleColor), "idle bar");
    expectNear(px.getPixel(box), ColorA8u{0, 0, 0, 255}, "idle box");
    px = drawn(true, false);
    expectNear(px.getPixel(bar), bytes(handle.getActiveColor()), "active bar");
    expectNear(px.getPixel(box), ColorA8u{0, 0, 0, 255}, "active box");
    px = drawn(true, true);
    expectNear(px.getPixel(bar), ColorA8u{230, 104, 0, 255}, "selected bar");
    expectNear(px.getPixel(box), ColorA8u{230, 104, 0, 255}, "selected box");

    auto in = test::mouseMoveAt(100, 10);
    // The hover state stays in the handle after this call, so the next drawing shows it although
    // neither flag is passed.
    handle.mouseMove(in);
    px = drawn(false, false);
    expectNear(px.getPixel(bar), bytes(handle.getHoverColor()), "hovered bar");
    expectNear(px.getPixel(box), bytes(handle.getHoverColor()), "hovered box");
    // Off the clip nothing is drawn.
    handle.setPosition(vec2(10.0f, 200.0f));
    // Selected would be the brightest state, but y 200 is far below the 32-pixel clip, so the
    // cleared black remains.
    px = drawn(false, true);
    expectNear(px.getPixel(bar), ColorA8u{0, 0, 0, 255}, "hidden");
}

TEST_F(TrackHandleTest, onlyEnteringAndLeavingMarkTheHandleDirty)
{
    // Asking for the redraw flag also clears it; this call discards what the setup left behind.
    handle.newRender();
    // Any value other than -1 will do here, so that the reset on entering can be seen.
    cursorType = 3;
    auto in = test::mouseMoveAt(50, 10);
    handle.mouseMove(in);
    EXPECT_TRUE(in.isHandled());
    EXPECT_TRUE(handle.isHovered());
    EXPECT_EQ(cursorType, -1);
    EXPECT_TRUE(handle.newRender());
    // Still between y 5 and 20: the event is taken, but the look does not change and no redraw is
    // due.
    auto within = test::mouseMoveAt(80, 15);
    handle.mouseMove(within);
    EXPECT_TRUE(within.isHandled());
    EXPECT_FALSE(handle.newRender());

    auto out = test::mouseMoveAt(50, 25);
    handle.mouseMove(out);
    EXPECT_FALSE(out.isHandled());
    EXPECT_FALSE(handle.isHovered());
    EXPECT_TRUE(handle.newRender());
    auto further = test::mouseMoveAt(50, 30);
    handle.mouseMove(further);
    EXPECT_FALSE(handle.newRender());
}

TEST_F(TrackHandleTest, whileTheNameIsEditedTheHandleNeitherHoversNorResetsTheTextCursor)
{
    handle.focus();
    ASSERT_TRUE(handle.isEditing());
    EXPECT_EQ(focusedId, handle.focusId);
    handle.newRender();
    cursorType = 3;
    auto in = test::mouseMoveAt(50, 10);
    handle.mouseMove(in);
    // The event is still taken while editing, so it goes no further even though the hover state
    // and cursor stay untouched.
    EXPECT_TRUE(in.isHandled());
    EXPECT_FALSE(handle.isHovered());
    EXPECT_EQ(cursorType, 3);
}

TEST_F(TrackHandleTest, aGroupsHandleFollowsItsNameModelAndLayout)
{
    Rectf area{0.0f, 0.0f, 1000.0f, 400.0f};
    auto group = std::make_shared<TrackGroup>(&area, &clip, std::make_shared<Track>(&area, &clip, -1.0f));
    group->setDeviceConfig(DeviceConfig(24));
    const auto& h = group->getTrackHandle();
    EXPECT_EQ(h->getDeviceText(), "RQ");
    group->setPosition(2.0f);
    // The area starts at y 0, so the handle sits at the group's position, 15 pixels high and at
    // its smallest width of 100.
    EXPECT_EQ(h->rect, Rectf(0.0f, 2.0f, 100.0f, 17.0f));
    group->moveBy(vec2(3.0f, 4.0f));
    EXPECT_EQ(h->rect, Rectf(3.0f, 6.0f, 103.0f, 21.0f));

    // Renamed before its first draw, the handle is measured when it is drawn.
    const std::string longName = "A rather long name for a prop";
    group->setName(longName);
    // The rename alone does not measure the text, so the width is still the smallest one.
    EXPECT_FLOAT_EQ(h->rect.getWidth(), 100.0f);
    h->drawHandle(false, false);
    const float wide = 37.0f + static_cast<float>(static_cast<int>(Draw::textWidth(longName, 13.0f).x));
    ASSERT_GT(wide, 100.0f);
    EXPECT_FLOAT_EQ(h->rect.getWidth(), wide);
    EXPECT_EQ(h->getNameField().getText(), longName);
    // After the first draw a rename takes effect at once, in the width as well as in the field.
    group->setName("B");
    EXPECT_FLOAT_EQ(h->rect.getWidth(), 100.0f);
    EXPECT_EQ(h->getNameField().getText(), "B");

    // The handle's redraw requests reach the group's; the bar's flag and the field's are
    // reported one at a time.
    for (int i = 0; i < 3 && group->takeDirty(); ++i) {
    }
    EXPECT_FALSE(group->takeDirty());
    // (10, 10) lies inside the moved handle, x 3..103 and y 6..21. Entering it gives one redraw
    // request, which the first takeDirty uses up.
    auto in = test::mouseMoveAt(10, 10);
    h->mouseMove(in);
    EXPECT_TRUE(group->takeDirty());
    EXPECT_FALSE(group->takeDirty());
}

} // namespace
} // namespace ks
