// The service pages' battery row: the charge cut to whole percent, the voltage cut to hundredths
// and written as the stream writes it.
#include "comm/DeviceHandle.h"
#include "gui/dialogs/ServiceDetail.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ks::test {
namespace {

// Gives fixed readings without a device: level is the charge from 0 to 1, voltage is in volts.
class BatteryHandle : public DeviceHandle {
public:
    BatteryHandle(float level, float voltage) : level(level), voltage(voltage) {}
    std::string getName() override { return "Prop"; }
    float getBatteryLevel() override { return level; }
    float getBatteryVoltage() override { return voltage; }

    float level;
    float voltage;
};

class BatteryPage : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;
    // Sets the handle and runs updateBatteryText() alone, so the row is checked without a frame or
    // drawing.
    std::string textFor(std::shared_ptr<DeviceHandle> device)
    {
        handle = std::move(device);
        updateBatteryText();
        return batteryText;
    }
};

TEST(ServiceDetail, theBatteryRowCutsChargeAndVoltage)
{
    Rectf page(0.0f, 0.0f, 200.0f, 400.0f);
    std::string title;
    BatteryPage detail(page, page, nullptr, nullptr, title);
    struct Case {
        float level;
        float voltage;
        const char* text;
    };
    // Both values are cut, not rounded: 0.876 gives 87 rather than 88, and 3.919 gives 3.91 rather
    // than 3.92. Trailing zeros go, so 3.0 is written 3V.
    for (const auto& c : {Case{0.876f, 3.919f, "Battery: 87 % (3.91V)"}, Case{1.0f, 4.25f, "Battery: 100 % (4.25V)"},
                          Case{0.0f, 3.0f, "Battery: 0 % (3V)"}})
        EXPECT_EQ(detail.textFor(std::make_shared<BatteryHandle>(c.level, c.voltage)), c.text);
}

} // namespace
} // namespace ks::test
