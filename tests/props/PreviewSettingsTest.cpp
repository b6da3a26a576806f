/*
 * Checks how preview speeds are picked, stored and reset per prop kind, and which values a new
 * settings object starts with. The first test works on the one object that get() hands out again
 * and again, so it has to put back what it changes. The other tests build their own objects and
 * can leave them altered.
 */
#include "props/PreviewSettings.h"

#include "props/DeviceConfig.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(PreviewSettings, speedFollowsThePropKind)
{
    const auto settings = PreviewSettings::get();
    EXPECT_EQ(PreviewSettings::get(), settings);
    // Kinds 0, 11 and -1 lie outside the table of 1 to 10 and must get the same 140 as kind 1.
    const std::pair<int, float> kinds[] = {
        {1, 140}, {2, 90}, {3, 40}, {4, 85}, {5, 50}, {6, 50}, {7, 60}, {8, 120}, {9, 180}, {10, 125},
        {0, 140}, {11, 140}, {-1, 140},
    };
    DeviceConfig config;
    for (const auto& [kind, rpm] : kinds) {
        config.setVisualization(kind);
        EXPECT_EQ(settings->getRpm(config), rpm) << kind;
    }
    // Cyr wheel and aerial hoop share one speed.
    settings->previewWheelRpm = 33.0f;
    config.setVisualization(6);
    EXPECT_EQ(settings->getRpm(config), 33.0f);
    // Puts the default back, since later users of get() in this process see the same object.
    settings->previewWheelRpm = 50.0f;
}

TEST(PreviewSettings, setDefaultAndResetUseTheKindsMember)
{
    PreviewSettings settings;
    DeviceConfig club;
    club.setVisualization(4);
    // A value that is no kind's default, so the check on the member shows that the reset wrote it
    // and did not merely return 85.
    settings.previewClubRpm = -1.0f;
    EXPECT_EQ(settings.resetRpm(club), 85.0f);
    EXPECT_EQ(settings.previewClubRpm, 85.0f);

    // Wheel and aerial hoop share a member; kinds outside the table use the poi speed.
    DeviceConfig wheel, aerial, odd;
    wheel.setVisualization(5);
    aerial.setVisualization(6);
    EXPECT_EQ(settings.setRpm(wheel, 0.0f), 0.0f) << "stored unchecked";
    EXPECT_EQ(settings.getRpm(aerial), 0.0f);
    EXPECT_EQ(settings.resetRpm(aerial), 50.0f);
    EXPECT_EQ(settings.getRpm(wheel), 50.0f);
    for (int kind : {0, 1, 11, -1}) {
        odd.setVisualization(kind);
        EXPECT_EQ(PreviewSettings::getDefaultRpm(odd), 140.0f) << kind;
        settings.setRpm(odd, 7.0f);
        EXPECT_EQ(settings.previewPoiRpm, 7.0f) << kind;
    }
    const std::pair<int, float> defaults[] = {{2, 90}, {3, 40}, {7, 60}, {8, 120}, {9, 180}, {10, 125}};
    for (const auto& [kind, rpm] : defaults) {
        odd.setVisualization(kind);
        // Moves the speed off its default first; otherwise a reset that did nothing would pass.
        settings.setRpm(odd, 1.0f);
        EXPECT_EQ(settings.resetRpm(odd), rpm) << kind;
        EXPECT_EQ(settings.getRpm(odd), rpm) << kind;
    }
}

TEST(PreviewSettings, startsWithTheEditorOffAndTheRatioKept)
{
    const PreviewSettings settings;
    EXPECT_EQ(settings.previewMode, 0);
    EXPECT_FALSE(settings.previewFlipBuugeng || settings.previewFlipClub || settings.warpEditing ||
                 settings.displayVideo);
    EXPECT_TRUE(settings.previewPlay && settings.warpKeepRatio && settings.fixedAspectRatio);
}

} // namespace
} // namespace ks
