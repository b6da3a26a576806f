/*
 * Loads the shared interface pictures and draws one of them with two tints. The pictures are
 * static members that are filled by UiTextures::load(), so each test calls it before using them.
 * The second test follows a picture from the queue, where both tints share one texture slot, to
 * the rendered pixels.
 */
#include "DrawFixture.h"

#include "draw/UiTextures.h"
#include "utils/Fbo.h"

namespace {

using namespace ks;

class UiTexturesTest : public test::DrawFixture {};

TEST_F(UiTexturesTest, loadsEveryPictureAndTheTextureLimit)
{
    maxTextureSize = 8192;
    UiTextures::load();
    // load() also replaces the value set above by the limit that the GL context reports.
    EXPECT_EQ(maxTextureSize, gl::getMaxTextureSize());
    const gl::TextureRef all[] = {
        UiTextures::alert,          UiTextures::iconLockOutlined, UiTextures::iconKeepOriginalSizeOutlined,
        UiTextures::iconFpsOutlined, UiTextures::iconStabilizeOutlined, UiTextures::handleUsb,
        UiTextures::handleRemote,   UiTextures::handleWaiting,    UiTextures::handleWarning,
        UiTextures::handleNotInRange, UiTextures::filterUsb,      UiTextures::filterRemote,
        UiTextures::serviceBattery, UiTextures::iconSignal,       UiTextures::iconTransFade,
        UiTextures::iconTransRamp,  UiTextures::iconTransArrow,   UiTextures::iconTransFlip,
        UiTextures::iconTransSine,  UiTextures::iconTransLog,     UiTextures::iconLockUnlocked,
        UiTextures::iconLockLocked, UiTextures::bSwapCols,
    };
    for (const auto& t : all) {
        // An assertion rather than an expectation, because the next line dereferences the texture.
        ASSERT_TRUE(t);
        EXPECT_GE(t->getWidth(), 8);
    }
}

TEST_F(UiTexturesTest, oneIconInTwoColoursTakesOneSlot)
{
    UiTextures::load();
    Draw::textureTinted(UiTextures::handleUsb, Rectf(0, 0, 16, 16), ColorA(1, 0, 0, 1));
    Draw::textureTinted(UiTextures::handleUsb, Rectf(16, 0, 32, 16), ColorA(0, 1, 0, 1));
    EXPECT_EQ(Draw::getSlotsInUse(), 1);
    const Surface px = render();
    // The icons are white marks: the tint decides their colour.
    int red = 0, green = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Each comparison adds 0 or 1, so these are pixel counts. The second icon is read 16
            // pixels further right. The limits of 200 and 50 leave out blended edge pixels.
            red += px.getPixel({x, y}).r > 200 && px.getPixel({x, y}).g < 50;
            green += px.getPixel({x + 16, y}).g > 200 && px.getPixel({x + 16, y}).r < 50;
        }
    EXPECT_GT(red, 5);
    EXPECT_GT(green, 5);
}

} // namespace
