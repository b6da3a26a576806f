// The drawing layer's part in start-up, display changes and shutdown.
#include "app/KsChoreon.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "fw/Log.h"
#include "support/FakeClock.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using ks::Draw;
using ks::DrawRealtime;
using ks::KsChoreon;
namespace fw = ks::fw;

class KsChoreonDrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        fw::Display::overrideDisplays(std::vector{fw::Display(0, {0, 0}, {1920, 1080})});
    }
    void TearDown() override
    {
        if (app)
            app->shutDown();
        app.reset();
    }
    void start()
    {
        app = std::make_unique<KsChoreon>();
        app->setClock(clock.fn());
        ASSERT_TRUE(app->startUp("KsChoreon", {"KsChoreon"}, KsChoreon::prepareSettings));
    }

    ks::test::TempDataDir data;
    ks::test::FakeClock clock;
    std::unique_ptr<KsChoreon> app;
};

TEST_F(KsChoreonDrawTest, startUpBuildsTheRenderersAndFontsInTheirSteps)
{
    for (int run = 0; run < 2; ++run) { // a second application in the same process starts clean
        start();
        EXPECT_TRUE(Draw::isInitialized());
        EXPECT_EQ(Draw::getFontCacheSize(), 2u); // the splash fonts
        EXPECT_FALSE(DrawRealtime::isInitialized());
        EXPECT_EQ(ks::ViewStack::getContentScale(), app->getContentScale());

        ASSERT_TRUE(app->stepFrame()); // splash
        ASSERT_TRUE(app->stepFrame()); // post-setup
        EXPECT_EQ(ks::ViewStack::getDepth(), 0u);
        EXPECT_TRUE(DrawRealtime::hasProgram());
        EXPECT_TRUE(ks::UiTextures::iconSignal);
        EXPECT_EQ(Draw::getFontCacheSize(), 4u);

        app->getSignalDisplayChanged().emit();
        EXPECT_EQ(Draw::getFontCacheSize(), 0u);

        clock.advance(1.6);
        while (app->getStartupState() != KsChoreon::StateRunning)
            ASSERT_TRUE(app->stepFrame());
        ASSERT_TRUE(app->stepFrame());
        EXPECT_EQ(ks::ViewStack::getDepth(), 0u);

        app->shutDown();
        EXPECT_FALSE(Draw::isInitialized());
        EXPECT_FALSE(DrawRealtime::isInitialized());
        app.reset();
    }
}

} // namespace
