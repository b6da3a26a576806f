/*
 * Checks which quads an image element queues when it is drawn on the timeline. Each test draws
 * once and then reads quad counts and vertices from the Draw queue, before anything is flushed.
 * The zoom and the display mode are global state, so the fixture sets both for every test, and its
 * TearDown flushes the queues so that leftover quads don't add to the next test's count.
 */
#include "support/ImageFixtures.h"

#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "draw/DrawFixture.h"
#include "draw/UiTextures.h"
#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks {
namespace {

class ImgElementDraw : public test::DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before textures are loaded.
        if (HasFatalFailure())
            return;
        UiTextures::load();
        timelineZoom = 0.16f; // 1000 ms are 160 pixels
        realtimeDisplay = 0;  // never per column
    }
    void TearDown() override
    {
        Draw::flush();
        DrawRealtime::flush();
        DrawFixture::TearDown();
    }

    std::shared_ptr<ImgElement> element(int w, int h)
    {
        const int id = store.loadImg(folder.write("pic.png", test::smoothPicture(w, h)));
        auto e = std::make_shared<ImgElement>(id, false, store, 1.0, 0.0);
        e->setTimes(0, 1000);
        return e;
    }

    test::ImagesFolder folder;
    ImageBuffer store;
};

TEST_F(ImgElementDraw, pictureRepeatsAtTheAspectOfItsRow)
{
    // 100 x 400: a 160-pixel element shows the area (0, 0, 800, 400), eight widths of the texture.
    auto e = element(100, 400);
    const DeviceSegment strip(144, HardwareParams(1000.0, 1000.0, 96.0f, 2));
    e->draw(strip, Rectf(0, 0, 2000, 80), 0.0f, 0.5f);
    ASSERT_EQ(Draw::getQueuedQuads(), 1);
    const auto vertices = Draw::getQueuedVertices();
    float uMax = 0;
    float xMax = 0;
    for (const auto& v : vertices) {
        uMax = std::max(uMax, v.uv[0]);
        xMax = std::max(xMax, v.position[0]);
        EXPECT_FLOAT_EQ(v.color[3], 0.5f);
        EXPECT_EQ(v.grayscale, 0.0f);
    }
    // 400 texture rows on 80 pixels is a factor of 5, so 160 pixels show 800 texture columns, and
    // 800 / 100 = 8 repeats.
    EXPECT_FLOAT_EQ(uMax, 8.0f);
    EXPECT_FLOAT_EQ(xMax, 160.0f);
}

TEST_F(ImgElementDraw, stripsWithoutPicturesShowItGreyWithTheAlert)
{
    auto e = element(100, 400);
    const DeviceSegment rq(144, HardwareParams(1000.0, 1000.0, 96.0f, 0));
    e->adjFpsEnabled = true; // no icons on such a strip
    e->draw(rq, Rectf(10, 20, 2000, 100), 0.0f, 1.0f);
    ASSERT_EQ(Draw::getQueuedQuads(), 2);
    const auto vertices = Draw::getQueuedVertices();
    EXPECT_EQ(vertices[0].grayscale, 1.0f);
    // Starts inside out so that the first corner sets the bounds. Vertices 0 to 3 belong to the
    // picture, 4 to 7 to the alert.
    Rectf alert(1e9f, 1e9f, -1e9f, -1e9f);
    for (size_t i = 4; i < 8; ++i)
        alert.include(vec2(vertices[i].position[0], vertices[i].position[1]));
    // Centred on x = 10, the left edge of the row, and ending 3 pixels above its bottom at 100.
    EXPECT_EQ(alert, Rectf(3, 84, 17, 97));
}

TEST_F(ImgElementDraw, statusIconsFollowTheSettings)
{
    auto e = element(100, 400);
    const DeviceSegment strip(144, HardwareParams(1000.0, 1000.0, 96.0f, 2));
    e->keepOriginalSize = true;
    e->adjFpsEnabled = true;
    e->curvature.stabilize = true;
    e->draw(strip, Rectf(0, 0, 2000, 80), 0.0f, 1.0f);
    EXPECT_EQ(Draw::getQueuedQuads(), 4); // the picture and three icons
}

} // namespace
} // namespace ks
