// The wizard's pixel-prop list over a real device list and simulated props: one row per prop with
// its model and firmware version; selecting a row flags that prop for the update and makes it
// blink, deselecting clears the flag.
#include "ui/UiFixture.h"

#include "comm/DeviceList.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "gui/dialogs/firmware/ZpoiSelector.h"
#include "sim/ZpoiSim.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <algorithm>
#include <memory>

namespace ks::test {
namespace {

class ZpoiSelectorTest : public UiFixture {
protected:
    void discover(size_t count)
    {
        DeviceList::Options options;
        options.startPolling = false;
        devices = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            auto props = devices->getZpoiDevices();
            return props.size() == count &&
                   std::all_of(props.begin(), props.end(), [](const auto& p) { return p->initialized.load(); });
        }));
    }
    void TearDown() override
    {
        devices.reset();
        UiFixture::TearDown();
    }

    Rectf page{0.0f, 0.0f, 800.0f, 544.0f};
    PortSandbox ports;
    std::shared_ptr<DeviceList> devices;
};

TEST_F(ZpoiSelectorTest, ListsThePropsAndSelectingOneFlagsItAndMakesItBlink)
{
    discover(0);
    ZpoiSelector empty(page, page, vec2(0.0f, 177.0f), devices, ScrollableSelector::Format());
    EXPECT_TRUE(empty.getItems().empty());
    EXPECT_EQ(empty.getItemCount(), 0u);

    sim::ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    discover(1);
    ZpoiSelector selector(page, page, vec2(0.0f, 177.0f), devices, ScrollableSelector::Format());
    const auto items = selector.getItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(selector.getItemCount(), 1u);
    const auto device = devices->getZpoiDevices().front();
    EXPECT_EQ(items[0]->getTexts(), (std::vector<std::string>{device->getModelName(), "v0.52"}));

    EXPECT_FALSE(items[0]->isSelected());
    items[0]->select();
    EXPECT_TRUE(device->selectedForUpdate);
    EXPECT_TRUE(selector.getItems()[0]->isSelected()) << "the flag lives in the device, not the row";
    EXPECT_TRUE(waitFor([&] {
        const auto lines = prop.commands();
        return std::find(lines.begin(), lines.end(), "l0x0f0f0f") != lines.end();
    })) << "the prop is made to blink";
    EXPECT_EQ(devices->getZpoiForUpdate(), device);
    items[0]->deselect();
    EXPECT_FALSE(device->selectedForUpdate);
}

// The wizard is built at start, its list hidden: a prop found then is neither chosen nor made to
// blink until the list is on screen.
TEST_F(ZpoiSelectorTest, AHiddenListChoosesNoPropUntilItShows)
{
    sim::ZpoiSim prop("ZPOI5A_160_v0.52_x");
    prop.plugIn();
    discover(1);
    ZpoiSelector selector(page, page, vec2(0.0f, 177.0f), devices, ScrollableSelector::Format());
    selector.hide();
    selector.update();
    const auto device = devices->getZpoiDevices().front();
    EXPECT_FALSE(device->selectedForUpdate);

    selector.show();
    selector.update();
    EXPECT_TRUE(device->selectedForUpdate);
    ASSERT_TRUE(waitFor([&] {
        const auto lines = prop.commands();
        return std::find(lines.begin(), lines.end(), "l0x000000") != lines.end();
    })) << "the prop blinks once shown";
    const auto lines = prop.commands();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "l0x0f0f0f"), 1);
}

// A prop whose reply did not tell its model told no firmware either, and a prop in its boot loader
// holds none whole: their rows say so, never "v0.00".
TEST_F(ZpoiSelectorTest, APropThatToldNoFirmwareIsListedAsUnknownOrInBootMode)
{
    sim::ZpoiSim unknown("ZPOI5A_160_v0.52");
    unknown.setDeviceName("Mine");
    unknown.plugIn();
    sim::ZpoiSim boot("ZPOI4_72_v0.30_x", 4096);
    boot.startInBootLoaderOnOwnPort();
    boot.plugIn();
    DeviceList::Options options;
    options.startPolling = false;
    devices = std::make_shared<DeviceList>(std::move(options));
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        return devices->getZpoiDevices().size() == 2;
    }));
    ZpoiSelector selector(page, page, vec2(0.0f, 177.0f), devices, ScrollableSelector::Format());
    std::vector<std::string> versions;
    for (const auto& item : selector.getItems())
        versions.push_back(item->getTexts().at(1));
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::string>{"boot mode", "unknown"}));
}

} // namespace
} // namespace ks::test
