/*
 * Gives the answers a device kind inherits when it overrides nothing: the hooks do nothing, and
 * the yes-or-no questions get a no, apart from hasAnswered and the update flag. A kind overrides
 * just the operations it takes part in.
 */
#include "comm/SerialDevice.h"

#include "comm/AbstractSerial.h"

namespace ks {

SerialDevice::SerialDevice(std::shared_ptr<AbstractSerial> serial, SerialDeviceKind kind,
                           std::shared_ptr<FirmwareConfig> firmwareConfig)
    : serial(std::move(serial)), kind(kind), firmwareConfig(std::move(firmwareConfig))
{
}

std::string SerialDevice::getName()
{
    // A device without a port has an empty name.
    return serial ? serial->getPortName() : std::string();
}

bool SerialDevice::isInitialized()
{
    return false;
}

void SerialDevice::initialize() {}

void SerialDevice::stop() {}

std::string SerialDevice::getStatusText()
{
    return {};
}

bool SerialDevice::takeChangedFlag()
{
    return false;
}

bool SerialDevice::takeUpdateFlag()
{
    // Reading and clearing are one atomic step, so a flag raised by another thread in between is
    // not lost.
    return updateFlag.exchange(false);
}

void SerialDevice::update() {}

void SerialDevice::playShow() {}

void SerialDevice::stopShow() {}

bool SerialDevice::isUpdatingFw()
{
    return false;
}

void SerialDevice::onDisconnected() {}

bool SerialDevice::isWaitingForPort()
{
    return false;
}

bool SerialDevice::isFirmwareOutOfDate()
{
    return false;
}

bool SerialDevice::hasAnswered()
{
    return true;
}

} // namespace ks
