// The drawing layer's part in start-up, display changes and shutdown.
#include "app/KsChoreon.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "draw/UiTextures.h"
#include "draw/ViewStack.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>


namespace {

using ks::Draw;
using ks::DrawRealtime;
using ks::KsChoreon;

using KsChoreonDrawTest = ks::test::AppFixture;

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
        // The splash fonts, the interface sizes 13 and 10, and the live control tab's 16.
        EXPECT_EQ(Draw::getFontCacheSize(), 5u);

        app->getSignalDisplayChanged().emit();
        EXPECT_EQ(Draw::getFontCacheSize(), 0u);

        clock.advance(1.6);
        while (app->getStartupState() != KsChoreon::StateRunning)
            ASSERT_TRUE(app->stepFrame());
        ASSERT_TRUE(app->stepFrame());
        EXPECT_EQ(ks::ViewStack::getDepth(), 0u);

        stop();
        EXPECT_FALSE(Draw::isInitialized());
        EXPECT_FALSE(DrawRealtime::isInitialized());
    }
}

} // namespace
