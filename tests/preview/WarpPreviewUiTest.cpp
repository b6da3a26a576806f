/*
 * Tests the on-screen handles for editing a warped picture: their geometry, the values they write
 * and when they stay inactive. Mouse events are passed straight to the ui as hover, press, drag
 * and release, and the results are read from the curvature of the warped element. Geometry runs
 * from that curvature to the handles and edits run back the other way, so a test that goes on
 * after an edit calls updateActiveRect before it reads positions again.
 */
#include "WarpShowFixture.h"

#include "elements/CurvatureModifier.h"
#include "preview/WarpPreviewUi.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace ks {
namespace {

class WarpPreviewUiTest : public test::WarpShowFixture {
protected:
    void SetUp() override
    {
        WarpShowFixture::SetUp();
        ui = std::make_unique<WarpPreviewUi>(&content, &content, list);
        ui->refreshZoom();
    }

    // The ui is given pointers to this rectangle. Members are destroyed in reverse order, so
    // declaring it before ui keeps it alive for as long as the ui exists.
    Rectf content{0, 0, 400, 400};
    std::unique_ptr<WarpPreviewUi> ui;
};

TEST_F(WarpPreviewUiTest, geometryFollowsTheWarp)
{
    ASSERT_NE(ui->getCurvatureModifier(), nullptr);
    EXPECT_EQ(ui->centre, vec2(200, 200));
    EXPECT_FLOAT_EQ(ui->outerRadius, 200.0f);
    // Four copies: the handles lie on the boundaries of the top quarter, 10 px outside.
    const float s = std::sin(glm::pi<float>() / 4.0f) * 210.0f;
    EXPECT_NEAR(ui->leftHandle.position.x, 200 - s, 1e-3);
    EXPECT_NEAR(ui->rightHandle.position.y, 200 - s, 1e-3);
    // By default the rectangle sits in the ring straight above the centre.
    const float h = ui->outerRadius - ui->innerRadius;
    EXPECT_NEAR(ui->activeShape.getCenter().x, 200, 1e-3);
    EXPECT_NEAR(ui->activeShape.getCenter().y, 200 - (ui->innerRadius + h / 2), 1e-3);
}

// The length is half a turn divided by the handle's angle from the vertical: 45 degrees gives 4
// and 180 degrees gives 1. A handle dragged across the vertical stays at 1 and does not jump to a
// high count, and an angle of 0, which would divide by zero, gives the limit of 20.
TEST_F(WarpPreviewUiTest, radialLengthHandles)
{
    struct Case {
        vec2 at;
        bool left;
        double length;
    };
    const float s = std::sin(glm::pi<float>() / 4.0f) * 210.0f;
    const std::vector<Case> cases = {
        {{200 + s, 200 - s}, false, 4.0},   // on its own boundary
        {{200 - s, 200 - s}, true, 4.0},
        {{200, 400}, false, 1.0},           // the bottom of the circle
        {{200, 400}, true, 1.0},
        {{150, 50}, false, 1.0},            // across the vertical above the centre
        {{250, 50}, true, 1.0},
        {{200, 50}, false, 20.0},           // exactly above: the spinner's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << (c.left ? " left" : " right"));
        EXPECT_NEAR(ui->radialLengthAt(c.at, c.left), c.length, 1e-3);
        // Events carry whole pixels.
        auto e = test::press(c.at);
        (c.left ? ui->leftHandle : ui->rightHandle).callback(e);
        // The tolerance is wider than for the direct call because rounding to whole pixels shifts
        // the angle slightly.
        EXPECT_NEAR(warped->curvature.radialLength, c.length, 0.05);
        EXPECT_TRUE(std::isfinite(warped->curvature.radialLength));
    }
}

TEST_F(WarpPreviewUiTest, nothingReactsWithWarpEditingOff)
{
    settings->warpEditing = false;
    const vec2 corner = ui->point0.getPoint();
    ui->hover(corner);
    auto down = test::press(corner);
    ui->mouseDown(down);
    EXPECT_FALSE(ui->point0.pressed);
    auto middle = test::press(vec2(100, 100), fw::MouseEvent::Middle);
    ui->mouseDown(middle);
    EXPECT_FALSE(ui->panning);
    // The event must stay unhandled so that something else can still react to it.
    EXPECT_FALSE(middle.isHandled());

    // The zoom never passes 100 %.
    ui->zoomIn();
    EXPECT_EQ(ui->zoomLabel, "100%");
    ui->zoomOut();
    EXPECT_EQ(ui->zoomLabel, "67%");
}

TEST_F(WarpPreviewUiTest, moveAndScaleWriteTheWarp)
{
    const vec2 c = ui->activeShape.getCenter();
    ui->hover(c);
    auto down = test::press(c);
    ui->mouseDown(down);
    ASSERT_TRUE(ui->moving);
    auto drag = test::press(c + vec2(ui->imageSize.x * 0.5f, 0));
    ui->mouseDrag(drag);
    // The position counts in picture widths and runs against the drag: half a width to the right
    // gives -0.5.
    EXPECT_NEAR(warped->curvature.positionX, -0.5f, 0.02f);
    auto up = test::press(c);
    ui->mouseUp(up);

    // A corner pulled out to twice the size halves the scale, keeping the ratio.
    ui->updateActiveRect();
    const vec2 corner = ui->point2.getPoint();
    const vec2 centre = ui->activeShape.getCenter();
    ui->hover(corner);
    auto grab = test::press(corner);
    ui->mouseDown(grab);
    ASSERT_TRUE(ui->point2.pressed);
    auto pull = test::press(centre + (corner - centre) * 2.0f);
    ui->mouseDrag(pull);
    EXPECT_NEAR(warped->curvature.scaleX, 0.5f, 0.02f);
    EXPECT_NEAR(warped->curvature.scaleY, 0.5f, 0.02f);
}

TEST_F(WarpPreviewUiTest, previewOffsetHoldsAPausedWarpedPicture)
{
    float rotation = 3.0f, start = 1.0f, end = 2.0f;
    bool drawAll = true;
    // The values are changed in place. The span keeps its length of 1 while it is shifted, from 1
    // to 2 before to -0.125 to 0.875 after.
    ui->setPreviewOffsetCllbck(warped, rotation, start, end, drawAll);
    EXPECT_FLOAT_EQ(rotation, 0.125f);
    EXPECT_FLOAT_EQ(start, -0.125f);
    EXPECT_FLOAT_EQ(end, 2.0f - 1.0f - 0.125f);
    EXPECT_FALSE(drawAll);

    // During playback the same call must leave the values as they were given, or the picture would
    // stand still.
    settings->previewPlay = true;
    rotation = 3.0f, start = 1.0f, end = 2.0f, drawAll = true;
    ui->setPreviewOffsetCllbck(warped, rotation, start, end, drawAll);
    EXPECT_FLOAT_EQ(rotation, 3.0f);
    EXPECT_FLOAT_EQ(start, 1.0f);
    EXPECT_TRUE(drawAll);
}

} // namespace
} // namespace ks
