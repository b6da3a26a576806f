/*
 * Checks how items that are active together turn as one block, and when a rotation leaves them
 * alone. Each test activates groups, passes the items and the block's unscaled outline to set,
 * which records shapes for the active ones, then calls rotate with the drag angle and the items
 * active by then. The order matters, since rotate works from what set recorded.
 */
#include "CustomLayoutFixture.h"

#include "preview/MultiRotation.h"

#include "support/LogCapture.h"

#include <glm/gtc/constants.hpp>

namespace ks::test {
namespace {

class MultiRotationTest : public CustomLayoutFixture {
protected:
    void SetUp() override
    {
        CustomLayoutFixture::SetUp();
        addPlainGroups("ABC");
        // The block of all three spans x -0.3125..0.3125 and y -0.0625..0.3125, so it is 0.625 by
        // 0.375.
        place(0, vec2(-0.25f, 0.0f), vec2(0.125f));
        place(1, vec2(0.25f, 0.0f), vec2(0.125f));
        place(2, vec2(0.0f, 0.25f), vec2(0.125f));
    }

    MultiRotation rotation;
};

TEST_F(MultiRotationTest, threeItemsTurnAQuarterAboutTheBlockCentre)
{
    for (auto& it : options().getItems())
        it.getGroup()->setActive(true);
    // Selecting A has to leave B and C active, as all three are expected to turn.
    named["A"]->select();
    LogCapture log;
    rotation.set(options().getItems(), ui->getActiveShapeUnscaled());
    ASSERT_TRUE(rotation.hasShapes());
    EXPECT_EQ(log.count("active: "), 2);
    EXPECT_EQ(log.count(" first: "), 2);
    EXPECT_TRUE(log.contains("active: [0.625, 0.375] first: [0.125, 0.125]"));

    const float quarter = glm::half_pi<float>();
    rotation.rotate(quarter, options().getActiveItems());
    // The block's centre is (0, 0.125); every centre turns a quarter about it.
    const vec2 expected[3] = {{0.125f, -0.125f}, {0.125f, 0.375f}, {-0.125f, 0.125f}};
    // A lies (-0.25, -0.125) from the centre; a quarter turn makes that (0.125, -0.25), which puts
    // A at (0.125, -0.125).
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(item(i).params.position.x, expected[i].x, 1e-5f);
        EXPECT_NEAR(item(i).params.position.y, expected[i].y, 1e-5f);
        EXPECT_FLOAT_EQ(item(i).params.rotation, quarter);
        EXPECT_FALSE(item(i).params.autosetup);
    }
    const RectShape outline = rotation.getShape(400.0f, vec2(200.0f));
    EXPECT_FLOAT_EQ(outline.getAngle(), quarter);
    // In pixels the block's centre is 200 + 0.125 * 400 = 250.
    EXPECT_NEAR(outline.getCenter().y, 250.0f, 1e-3f);
}

TEST_F(MultiRotationTest, aLoneItemKeepsItsPlaceAndAddsTheAngle)
{
    item(2).params.rotation = 0.5f;
    named["C"]->select();
    rotation.set(options().getItems(), ui->getActiveShapeUnscaled());
    EXPECT_FLOAT_EQ(rotation.getStartAngle(), 0.5f);
    // The drag angle counts from the item's own start rotation.
    rotation.rotate(0.5f + 0.3f, options().getActiveItems());
    EXPECT_NEAR(item(2).params.position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(item(2).params.position.y, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(item(2).params.rotation, 0.8f);
}

TEST_F(MultiRotationTest, nothingActiveOrACountChangeOnlyStoresTheAngle)
{
    LogCapture log;
    rotation.set(options().getItems(), RectShape(Rectf(0, 0, 1, 1)));
    EXPECT_FALSE(rotation.hasShapes());
    EXPECT_FALSE(log.contains("active: "));

    named["A"]->select();
    named["B"]->setActive(true);
    rotation.set(options().getItems(), ui->getActiveShapeUnscaled());
    ASSERT_EQ(rotation.shapes.size(), 2u);
    // Two shapes are recorded but three items are now active, so rotate cannot pair them and moves
    // none.
    named["C"]->setActive(true);
    rotation.rotate(1.0f, options().getActiveItems());
    EXPECT_FLOAT_EQ(rotation.angle, 1.0f);
    EXPECT_EQ(item(0).params.position, vec2(-0.25f, 0.0f));
    EXPECT_EQ(item(0).params.rotation, 0.0f);
    EXPECT_EQ(item(2).params.position, vec2(0.0f, 0.25f));
    rotation.clear();
    EXPECT_FALSE(rotation.hasShapes());
}

} // namespace
} // namespace ks::test
