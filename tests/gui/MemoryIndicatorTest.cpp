// The memory bar of the service page and the upload dialog's bank page over a real device list
// with a simulated RQ2 device: segments in proportion to the total, small entries without width,
// no segments without a total or with too short a list, no bar without a reported total, and the
// colours cycling when a list has more entries than colours; over a simulated pixel prop: a bank
// that holds a show is seen however small, and a bank list not read whole shows as unknown.
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/Rq2Device.h"
#include "gui/MemoryIndicator.h"
#include "sim/Rq2Sim.h"
#include "sim/ZpoiSim.h"
#include "support/PortSandbox.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ks::test {
namespace {

TEST(MemoryIndicator, segmentsFollowTheMarkedDevicesMemory)
{
    PortSandbox ports;
    sim::Rq2Sim rq2;
    rq2.plugIn();
    DeviceList::Options options;
    options.startPolling = false;
    auto devices = std::make_shared<DeviceList>(std::move(options));
    ASSERT_TRUE(waitFor([&] {
        devices->checkDevices();
        const auto handles = devices->getServiceHandles();
        return handles.size() == 1 && handles[0]->getName() != "Not init" && !handles[0]->isPortBusy();
    }));
    const auto handle = devices->getServiceHandles()[0];
    const auto variables = handle->getRq2Device()->mainVariables;

    Rectf page(100.0f, 100.0f, 300.0f, 500.0f);
    MemoryIndicator bar(page, page, vec2(7.0f, 40.0f), devices, MemoryIndicator::Settings());
    EXPECT_EQ(bar.rect, Rectf(107.0f, 140.0f, 254.0f, 146.0f));

    // Not marked: no handle, no bar.
    bar.update();
    EXPECT_EQ(bar.totalMemory, -1);
    handle->mark();

    struct Case {
        int total;
        std::array<int, 4> banks;
        int other;
        std::vector<float> widths;
    };
    const std::vector<Case> cases = {
        // 147 px over 10000 bytes; 256 bytes or less take no width.
        {10000, {3000, 256, 1000, -1}, 500, {44.1f, 0.0f, 14.7f, 0.0f, 7.35f}},
        {0, {3000, 3000, 3000, 3000}, 0, {}},
        {10000, {257, 256, 256, 256}, 256, {147.0f * 257.0f / 10000.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        std::array<BankInfo, 4> banks;
        for (size_t i = 0; i < 4; ++i)
            banks[i].size = c.banks[i];
        variables->setBanks(banks);
        variables->totalMemory = c.total;
        variables->otherUsedMemory = c.other;
        bar.update();
        ASSERT_EQ(bar.bars.size(), c.widths.size()) << "total " << c.total;
        float x = 0.0f;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_NEAR(bar.bars[i].x1, x, 1e-3f);
            EXPECT_NEAR(bar.bars[i].getWidth(), c.widths[i], 1e-3f);
            x += bar.bars[i].getWidth();
        }
    }
    // Nothing changed: the bars stay as they are.
    bar.dirty = false;
    bar.update();
    EXPECT_FALSE(bar.dirty);

    // More entries than colours: the colours start again.
    EXPECT_EQ(bar.colorOf(5), bar.colorOf(0));
    EXPECT_EQ(bar.colorOf(6), bar.colorOf(1));

    // Fitted to its parent: the parent's width less both margins.
    MemoryIndicator::Settings fitted;
    fitted.fitToParent = true;
    fitted.margin = 30.0f;
    MemoryIndicator wide(page, page, vec2(0.0f), devices, fitted);
    EXPECT_EQ(wide.rect.getWidth(), 140.0f);
}

TEST(MemoryIndicator, theBarFollowsThePixelPropsBankListAndShowsWhenItIsUnknown)
{
    struct Case {
        const char* name;
        bool damaged;
    };
    for (const auto& c : {Case{"sound list", false}, Case{"damaged list", true}}) {
        SCOPED_TRACE(c.name);
        PortSandbox ports;
        // Three small shows: one block each, far below a segment's least share.
        sim::ZpoiSim prop;
        for (int bank = 1; bank <= 3; ++bank)
            prop.addShow(bank, 40 + static_cast<uint32_t>(bank), "Show " + std::to_string(bank), {});
        if (c.damaged)
            prop.damageFileList(sim::ZpoiSim::ListDamage::Cut, 1000);
        prop.plugIn();
        DeviceList::Options options;
        options.startPolling = false;
        auto devices = std::make_shared<DeviceList>(std::move(options));
        ASSERT_TRUE(waitFor([&] {
            devices->checkDevices();
            const auto handles = devices->getServiceHandles();
            return handles.size() == 1 && handles[0]->getName() != "Not init" && !handles[0]->isPortBusy() &&
                   handles[0]->getTotalMemory() > 0;
        }));
        const auto handle = devices->getServiceHandles()[0];
        handle->mark();
        Rectf page(100.0f, 100.0f, 300.0f, 500.0f);
        MemoryIndicator bar(page, page, vec2(7.0f, 40.0f), devices, MemoryIndicator::Settings());
        bar.update();
        if (c.damaged) {
            EXPECT_TRUE(bar.unknown);
            EXPECT_TRUE(bar.bars.empty());
            continue;
        }
        EXPECT_FALSE(bar.unknown);
        ASSERT_GE(bar.bars.size(), 4u);
        for (size_t bank = 0; bank < 4; ++bank)
            EXPECT_EQ(bar.bars[bank].getWidth() > 0.0f, bank < 3) << "bank " << bank + 1;
    }
}

} // namespace
} // namespace ks::test
