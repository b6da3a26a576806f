/*
 * Checks what a device handle answers when its device supplies little or nothing. A small subclass
 * overrides the memory getters to test the text that the base class derives from them. A pairing
 * placeholder, used through the base interface, shows the default answers, and that commands and
 * setters leave them unchanged. The last test reads the default segment description, whose values
 * have to describe an empty strip.
 */
#include "comm/DeviceHandle.h"
#include "comm/PairingHandle.h"

#include <gtest/gtest.h>

using ks::DeviceHandle;
using ks::DeviceHandleRef;
using ks::PairingHandle;

namespace {

// A handle whose device reports a memory total and bank sizes.
class MemoryHandle : public DeviceHandle {
public:
    // Inside the initialisers the parameters hide the members of the same name, so
    // std::move(sizes) moves the argument into the member.
    MemoryHandle(int total, std::vector<int> sizes) : total(total), sizes(std::move(sizes)) {}
    std::string getName() override { return "memory"; }
    int getTotalMemory() override { return total; }
    std::vector<int> getBankSizes() override { return sizes; }

    int total;
    std::vector<int> sizes;
};

} // namespace

TEST(DeviceHandle, memoryTextIsTheTruncatedUsedShare)
{
    struct Case {
        int total;
        std::vector<int> sizes;
        std::string text;
    };
    // The share is the sum of the banks over the total, cut to a whole number: 50 + 30 + 20 of 200
    // gives 50 %, and 100 of 300 gives 33 %. A total of -1 or 0 gives "N/A", which also avoids a
    // division by zero. The share is not limited to 100: 80 + 40 of 100 gives 120 %.
    const Case cases[] = {
        {-1, {50, 30, 20}, "N/A"},
        {0, {10}, "N/A"},
        {200, {50, 30, 20}, "50 %"},
        {300, {100}, "33 %"},
        {1000, {}, "0 %"},
        {100, {80, 40}, "120 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(MemoryHandle(c.total, c.sizes).getMemoryText(), c.text);
    }
}

TEST(DeviceHandle, aPairingPlaceholderAnswersWithTheDefaults)
{
    // Held through the base reference type, so the calls below go through the interface that real
    // devices share.
    DeviceHandleRef h = std::make_shared<PairingHandle>("Device 1");
    EXPECT_EQ(h->getName(), "Device 1");
    EXPECT_FALSE(h->leaveUpload);
    EXPECT_FALSE(h->groupEnd);
    EXPECT_EQ(h->getFirmwareText(), "NONE");
    EXPECT_EQ(h->getTypeText(), "NONE");
    EXPECT_EQ(h->getStatus(), 200);
    EXPECT_TRUE(h->isInRange());
    EXPECT_FALSE(h->isFirmwareOutOfDate());
    EXPECT_EQ(h->getProgress(), -1);
    EXPECT_EQ(h->getModelType(), -1);
    EXPECT_EQ(h->getTotalMemory(), -1);
    EXPECT_EQ(h->getMemoryText(), "N/A");
    EXPECT_EQ(h->getPixelCountText(), "N/A");
    EXPECT_EQ(h->getActiveBank(), 0);
    EXPECT_FLOAT_EQ(h->getBatteryLevel(), -1.0f);
    EXPECT_FLOAT_EQ(h->getBatteryVoltage(), 0.0f);
    EXPECT_EQ(h->getSignalLevel(), 0);
    EXPECT_EQ(h->getBankName(0), "");
    EXPECT_TRUE(h->getBankNames().empty());
    EXPECT_TRUE(h->getBankSizes().empty());
    EXPECT_EQ(h->takeLastMessage(), "");
    EXPECT_EQ(h->getTemperatureText(), "");
    EXPECT_EQ(h->getHardwareCode(), "");
    EXPECT_EQ(h->getDeviceText(), "");
    EXPECT_EQ(h->getStatusText(), "");
    EXPECT_EQ(h->getFactorySettings(), nullptr);
    EXPECT_EQ(h->getZpoiDevice(), nullptr);
    EXPECT_EQ(h->getRq2Device(), nullptr);
    EXPECT_EQ(h->getSlaveDevice(), nullptr);
    EXPECT_EQ(h->getRemoteDevice(), nullptr);
    EXPECT_EQ(h->getMasterRemote(), nullptr);

    // Commands and setters do nothing, so every flag keeps its default.
    h->select();
    h->selectAndPing();
    h->setWaiting();
    h->mark();
    h->setUploadSelected(true);
    h->rename("x");
    h->formatMemory();
    h->ping();
    // The null arguments are harmless here because the placeholder ignores the upload call.
    h->uploadZpoiSequence(1, "show", nullptr, nullptr);
    h->uploadQsfSequence(1, nullptr);
    h->clearWaiting();
    h->pauseQueue();
    h->resumeQueue();
    EXPECT_FALSE(h->isSelected());
    EXPECT_FALSE(h->isWaiting());
    EXPECT_FALSE(h->isBusy());
    EXPECT_FALSE(h->isPortBusy());
    EXPECT_FALSE(h->isMarked());
    EXPECT_FALSE(h->getUploadSelected());
    EXPECT_FALSE(h->isUploadFinished());
    EXPECT_FALSE(h->takeChangedFlag());
    EXPECT_FALSE(h->takeUpdateFlag());
    EXPECT_FALSE(h->isZpoi2());
    EXPECT_FALSE(h->isZpoiHandle() || h->isRq2Handle() || h->isSlaveHandle() || h->isMasterHandle());
    // The earlier rename("x") must have had no effect.
    EXPECT_EQ(h->getName(), "Device 1");
    EXPECT_FALSE(h->leaveUpload);
}

TEST(DeviceHandle, theDefaultSegmentIsAnEmptyStrip)
{
    PairingHandle h("Device 2");
    ks::DeviceSegment s = h.getDeviceSegment();
    EXPECT_TRUE(s.indexMap.empty());
    EXPECT_EQ(s.indexMapParam, 0);
    EXPECT_FALSE(s.zpoi2);
    // Resolution and limitMicroS default to -1, while the scale, default limit and density start
    // at usable non-zero values.
    EXPECT_EQ(s.resolution, -1);
    EXPECT_DOUBLE_EQ(s.hardware.scaleOne, 1000.0);
    EXPECT_DOUBLE_EQ(s.hardware.defaultLimitMicroS, 1000.0);
    EXPECT_DOUBLE_EQ(s.hardware.limitMicroS, -1.0);
    EXPECT_FLOAT_EQ(s.hardware.ledDensity, 1.0f);
    EXPECT_EQ(s.hardware.hwType, 0);
}
