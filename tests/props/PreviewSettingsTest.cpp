#include "props/PreviewSettings.h"

#include "props/DeviceConfig.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(PreviewSettings, speedFollowsThePropKind)
{
    const auto settings = PreviewSettings::get();
    EXPECT_EQ(PreviewSettings::get(), settings);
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
    settings->previewWheelRpm = 50.0f;
}

} // namespace
} // namespace ks
