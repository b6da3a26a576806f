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
    running.exchange(true);
    serialThread = std::thread([this] { serialLoop(); });
    serialThreadId = serialThread.get_id();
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
    std::lock_guard stopping(stopMutex);
    cmdQueue->clear();
    {
        // Under the wait's mutex, so a pause that has just checked the flag cannot miss the wake.
        std::lock_guard lock(wakeMutex);
        running.exchange(false);
    }
    wake.notify_all();
    if (!serialThread.joinable())
        return;
    if (serialThread.get_id() == std::this_thread::get_id())
        serialThread.detach();
    else
        serialThread.join();
}

bool RemoteDevice::pauseMs(int64_t ms)
{
    if (ms > 0) {
        std::unique_lock lock(wakeMutex);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running; });
    }
    return running;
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
