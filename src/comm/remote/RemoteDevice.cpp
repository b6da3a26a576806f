#include "comm/remote/RemoteDevice.h"

#include "comm/AbstractSerial.h"

namespace ks {

RemoteDevice::RemoteDevice(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                           RemoteType remoteKind)
    : SerialDevice(std::move(serial), SerialDeviceKind::Remote, std::move(firmwareConfig))
{
    portName = this->serial ? this->serial->portName : std::string();
    rqFirmware = std::make_shared<RqFirmware>(remoteKind);
    cmdQueue = std::make_shared<RemoteCmdQueue>(this->serial, this->firmwareConfig, rqFirmware);
    slaveList = std::make_shared<SlaveList>(this->firmwareConfig, cmdQueue);
    uploader = std::make_shared<RemoteUploader>(cmdQueue, slaveList);
    running.exchange(true);
    serialWorker.start([this](std::stop_token stop) { serialLoop(std::move(stop)); });
}

RemoteDevice::~RemoteDevice()
{
    stop();
}

std::string RemoteDevice::getName()
{
    return portName;
}

void RemoteDevice::stop()
{
    cmdQueue->clear();
    running.exchange(false);
    // The stop request ends the loop's pauses at once.
    serialWorker.close();
}

bool RemoteDevice::pauseMs(int64_t ms)
{
    utils::sleepUnlessStopped(loopStop, std::chrono::milliseconds(ms));
    return running && !loopStop.stop_requested();
}

std::vector<std::string> RemoteDevice::getGroupSlaveAddresses() const
{
    std::lock_guard lock(groupMutex);
    return groupSlaveAddresses;
}

void RemoteDevice::clearGroupSlaveAddresses()
{
    std::lock_guard lock(groupMutex);
    groupSlaveAddresses.clear();
}

void RemoteDevice::collectGroupAddress(const std::string& line)
{
    const RemoteCmdLine parsed(line);
    if (parsed.name != "GRP")
        return;
    const std::string role = parsed.getValue("R");
    const std::string address = parsed.getValue("DA");
    // An empty address would count as one more paired prop.
    if ((role == "slave" || role == "s") && !address.empty()) {
        std::lock_guard lock(groupMutex);
        groupSlaveAddresses.push_back(address);
    }
}

} // namespace ks
