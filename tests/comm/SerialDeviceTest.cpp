/*
 * Checks the defaults that a device kind inherits from SerialDevice when it overrides nothing. A
 * bare subclass is put on a port opened to a simulated peer and asked for its state; then its two
 * flags are set by hand and its port is closed under it.
 */
#include "comm/AbstractSerial.h"
#include "comm/SerialDevice.h"
#include "sim/PtyPeer.h"

#include <gtest/gtest.h>

using ks::AbstractSerial;
using ks::SerialDevice;
using ks::SerialDeviceKind;

namespace {

// A device kind that replaces nothing.
class PlainDevice : public SerialDevice {
public:
    explicit PlainDevice(std::shared_ptr<AbstractSerial> serial) : SerialDevice(std::move(serial), SerialDeviceKind::Rq2, nullptr) {}
};

} // namespace

TEST(SerialDevice, baseBehaviourOfAKindThatReplacesNothing)
{
    ks::sim::PtyPeer peer;
    ks::SerialDeviceRef device = std::make_shared<PlainDevice>(AbstractSerial::makePort(peer.path()));
    EXPECT_EQ(device->getName(), peer.path());
    EXPECT_EQ(device->kind, SerialDeviceKind::Rq2);
    EXPECT_EQ(int(device->kind), 2);
    EXPECT_FALSE(device->marked);
    device->initialize();
    EXPECT_FALSE(device->isInitialized());
    EXPECT_EQ(device->getStatusText(), "");
    EXPECT_FALSE(device->isUpdatingFw());
    EXPECT_FALSE(device->isWaitingForPort());
    EXPECT_FALSE(device->isFirmwareOutOfDate());

    // The base never reports a change through takeChangedFlag, and leaves the flag alone.
    device->changedFlag = true;
    EXPECT_FALSE(device->takeChangedFlag());
    EXPECT_TRUE(device->changedFlag);

    // Taking this flag also clears it, so one request is answered once: false while unset, true
    // after it is set, false again.
    EXPECT_FALSE(device->takeUpdateFlag());
    device->updateFlag = true;
    EXPECT_TRUE(device->takeUpdateFlag());
    EXPECT_FALSE(device->takeUpdateFlag());

    // The name follows the open port: the peer's path until the close, empty afterwards.
    device->serial->close();
    EXPECT_EQ(device->getName(), "");
}
