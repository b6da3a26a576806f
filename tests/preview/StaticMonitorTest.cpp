/*
 * Checks the monitor that shows the selected group's prop in a box fitted into its parent. A test
 * sets up groups, selection and settings, calls make(), and then plays the panel's part through
 * frame(), which updates first and draws if the monitor asks for it. Unlike a plain draw, this
 * also shows whether a change in selection or mode leads to a redraw. The fixture starts in
 * preview mode 1, the one in which this monitor is visible.
 */
#include "MonitorFixture.h"

#include "preview/StaticMonitor.h"

namespace ks {
namespace {

using test::MonitorFixture;

class StaticMonitorTest : public MonitorFixture {
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        if (HasFatalFailure())
            return;
        settings->previewMode = 1;
    }

    StaticMonitor& make()
    {
        // No update() here: size and visibility are settled by the first frame().
        monitor = std::make_unique<StaticMonitor>(parent, parentClip, vec2(0.0f), list);
        return *monitor;
    }

    // One frame of the panel: update, then a draw into a black target of the parent's size when
    // the monitor asks for it. The lit pixels, or -1 without a redraw.
    int frame()
    {
        // The update has to come first, since it fits the box and notices the changes that
        // newRender() reports. A result of 0 means a redraw that lit nothing, unlike -1.
        monitor->update();
        if (!monitor->newRender())
            return -1;
        return litPixels(render(ivec2(static_cast<int>(parent.x2), static_cast<int>(parent.y2)), [&] { monitor->draw(); }));
    }

    Rectf parent{0, 0, 300, 200};
    Rectf parentClip{0, 0, 300, 200};
    std::unique_ptr<StaticMonitor> monitor;
};

TEST_F(StaticMonitorTest, boxTakesThePropsProportionsCentredAndFollowsTheSelectedKind)
{
    const auto white = test::plainTexture({255, 255, 255, 255});
    addGroup("fan", 25, {picture(0, 1000, white)});
    addGroup("staff", 16, {picture(0, 1000, white)});
    list->selectGroupAt(0);
    make();
    EXPECT_GT(frame(), 0);
    EXPECT_NEAR(monitor->localRect.getWidth(), 200.0f, 1e-3f);
    // The longer side takes the parent's smaller dimension, 200, and the fan's width to height
    // ratio of 1.915 gives 200 / 1.915 = 104.4386.
    EXPECT_NEAR(monitor->localRect.getHeight(), 104.4386f, 1e-3f);
    EXPECT_NEAR(monitor->rect.getCenter().x, 150.0f, 1e-3f);
    EXPECT_NEAR(monitor->rect.getCenter().y, 100.0f, 1.0f);

    list->selectGroupAt(1);
    EXPECT_GT(frame(), 0) << "the next frame resizes and redraws";
    EXPECT_NEAR(monitor->localRect.getWidth(), 20.0f, 1e-3f);
    EXPECT_NEAR(monitor->localRect.getHeight(), 200.0f, 1e-3f);
    // The staff's ratio is 0.1, so 200 high makes 20 wide, centred from (300 - 20) / 2 = 140.
    EXPECT_EQ(monitor->rect, Rectf(140, 0, 160, 200));
    EXPECT_EQ(frame(), -1) << "nothing changed";
}

TEST_F(StaticMonitorTest, shownOnlyInModeOneAndHiddenItIsNeitherUpdatedNorDrawn)
{
    auto fan = addGroup("fan", 25, {picture(0, 1000, test::plainTexture({255, 255, 255, 255}))});
    addGroup("staff", 16);
    list->selectGroupAt(0);
    settings->previewMode = 0;
    make();
    frame();
    EXPECT_TRUE(monitor->hidden);
    settings->previewMode = 1;
    EXPECT_GT(frame(), 0);
    EXPECT_FALSE(monitor->hidden);
    EXPECT_EQ(monitor->getVisualization()->getCurrentElement(), fan->getFirstTrack()->elements[0]);

    settings->previewMode = 2;
    list->selectGroupAt(1);
    // The staff group has no elements and a narrow box. Had the hidden monitor followed the
    // selection, its element would be null and its width 20.
    monitor->update();
    EXPECT_TRUE(monitor->hidden);
    EXPECT_NE(monitor->getVisualization()->getCurrentElement(), nullptr) << "not updated";
    EXPECT_NEAR(monitor->localRect.getWidth(), 200.0f, 1e-3f) << "not fitted";
    list->selectGroupAt(0);
    // Forces newRender() to say yes, so that draw() is really reached: 0 then means that it drew
    // nothing, where -1 would prove nothing about it.
    monitor->dirty = true;
    EXPECT_EQ(frame(), 0) << "not drawn";
}

TEST_F(StaticMonitorTest, withoutASelectedGroupTheBoxIsThePresetsAndEmpty)
{
    addGroup("fan", 25, {picture(0, 1000, test::plainTexture({255, 255, 255, 255}))});
    make();
    // The fan group exists but is not selected, so its white picture must not appear.
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(monitor->localRect, Rectf(0, 0, 20, 200)) << "the poi preset of type 136";
}

TEST_F(StaticMonitorTest, clubFlipSwitchMirrorsAHoopToo)
{
    parent = parentClip = Rectf(0, 0, 64, 64);
    // LED rows from red to blue: the circle shows an order that a mirror changes.
    Surface s(8, 16, true);
    // Row 0 is (0, 0, 255) and row 15 is (255, 0, 0), as 15 * 17 = 255. No two rows share a
    // colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            s.setPixel({x, y}, ColorA8u(static_cast<std::uint8_t>(y * 17), 0, static_cast<std::uint8_t>(255 - y * 17), 255));
    addGroup("hoop", 4, {picture(0, 1000, gl::Texture::create(s))});
    list->selectGroupAt(0);
    make();
    auto drawnPixels = [&] {
        monitor->update();
        return render(ivec2(64, 64), [&] { monitor->draw(); }, true);
    };
    const std::vector<vec4> plain = drawnPixels();
    settings->previewFlipClub = true;
    const std::vector<vec4> flipped = drawnPixels();
    // These two guard the comparison: blank or unchanged images could pass as mirrored.
    ASSERT_GT(litPixels(plain), 200);
    ASSERT_NE(plain, flipped);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const vec4 a = plain[static_cast<std::size_t>(y * 64 + x)];
            // Row y is compared with row 63 - y of the flipped image; a pixel counts once if any
            // channel is off by more than 0.02.
            const vec4 b = flipped[static_cast<std::size_t>((63 - y) * 64 + x)];
            differing += glm::any(glm::greaterThan(glm::abs(a - b), vec4(0.02f)));
        }
    EXPECT_LE(differing, 64) << "top and bottom exchanged, up to the circle's edge pixels";
}

} // namespace
} // namespace ks
