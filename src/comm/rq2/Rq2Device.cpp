#include "comm/rq2/Rq2Device.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/rq2/Rq2Replies.h"
#include "core/ViewState.h"
#include "fw/Log.h"
#include "utils/Text.h"
#include "utils/Thread.h"

namespace ks {

Rq2Device::Rq2Device(std::shared_ptr<AbstractSerial> serial, const std::string& versionReply,
                     std::shared_ptr<FirmwareConfig> firmwareConfig)
    : SerialDevice(std::move(serial), SerialDeviceKind::Rq2, std::move(firmwareConfig)),
      mainVariables(std::make_shared<RqMainVariables>()), port(std::make_shared<Rq2Port>(this->serial))
{
    parseVersionReply(versionReply);
    changedFlag = true;
    waiting = false;
    factorySettings = std::make_shared<UsbFactorySettings>(port, mainVariables);
}

Rq2Device::~Rq2Device()
{
    stop();
}

void Rq2Device::stop()
{
    factorySettings->stop();
    workers.close();
}

void Rq2Device::parseVersionReply(const std::string& reply)
{
    const rq2::VersionReply version = rq2::parseVersionReply(reply);
    hardwareText = version.hardwareText;
    if (version.firmwareText) {
        mainVariables->setFirmwareText(*version.firmwareText);
        mainVariables->firmwareVersion = version.firmwareVersion;
    }
}

bool Rq2Device::isInitialized()
{
    return initialized;
}

void Rq2Device::initialize()
{
    if (!serial)
        return;
    // A worker holding the port finishes first; the next discovery pass tries again.
    PortSession session = port->enterNow();
    if (!session.claimed())
        return;
    loadName();
    loadConfigData();
    loadBanks();
    changedFlag = true;
    initialized = true;
}

bool Rq2Device::takeChangedFlag()
{
    return changedFlag.exchange(false);
}

std::vector<std::string> Rq2Device::exchange(const std::string& command)
{
    if (!serial || port->link.ended())
        return {};
    return rq2::replyLines(serial->sendAndReadLine(command));
}

bool Rq2Device::startWorker(const std::string& operation, bool upload,
                            std::function<void(const std::stop_token&)> body)
{
    PortSession session = port->claim();
    if (!session.claimed())
        return false;
    // Refused once the device stops: the session goes with the lambda and frees the port.
    return workers.start([this, operation, upload, session = std::move(session),
                          body = std::move(body)](std::stop_token stop) mutable {
        session.enter(stop);
        if (upload)
            outcome.begin(true);
        try {
            body(stop);
        } catch (const std::exception& e) {
            KS_LOG_E(utils::getThreadPrefix() << operation << " failed: " << e.what());
            if (upload)
                outcome.finish(false, operation + " failed: " + e.what());
        }
    });
}

void Rq2Device::loadName()
{
    const auto lines = exchange("trn");
    if (lines.size() >= 2 && rq2::endsWithOk(lines))
        mainVariables->setName(utils::replaceNonAscii(lines[lines.size() - 2], '?'));
}

void Rq2Device::loadConfigData()
{
    factorySettings->loadConfigInDevice();
    for (const char* key : {"buf-sz", "ustr", "pid"})
        factorySettings->loadParam(key);
    // A code only from a reading that gave one: a device whose parameters did not come (or came
    // as something else) has no code, as its list entry says, rather than four zero bytes.
    std::string code = factorySettings->hasParam("pid") ? factorySettings->getParamChars("pid", false) : std::string();
    if (code.find('\0') != std::string::npos)
        code.clear();
    mainVariables->setProductId(code);
    KS_LOG_I("PID = " << mainVariables->getProductId());
}

void Rq2Device::rename(const std::string& name)
{
    if (!serial)
        return;
    // A name written into a running transfer would end up in its data.
    PortSession session = port->enterNow();
    if (!session.claimed()) {
        KS_LOG_I("Rename refused, the device is busy: " << getName());
        return;
    }
    exchange("tsn " + rq2::deviceName(name));
    loadName();
    changedFlag = true;
}

bool Rq2Device::sendPCommandAsync()
{
    const bool wasBusy = !serial || serial->busy;
    if (!wasBusy)
        startWorker("p", false, [this](const std::stop_token&) { exchange("p"); });
    return wasBusy;
}

bool Rq2Device::loadUptimeAsync()
{
    if (!serial || serial->busy)
        return false;
    // Marked as asked before the worker runs, so that the next frame does not ask again.
    int unknown = -1;
    if (!factorySettings->uptimeSeconds.compare_exchange_strong(unknown, 0))
        return false;
    const bool started = startWorker("Run time", false,
                                     [this](const std::stop_token&) { factorySettings->loadUptimeCounter(); });
    if (!started)
        factorySettings->uptimeSeconds = -1;
    return started;
}

void Rq2Device::playShow()
{
    if (!serial || serial->busy)
        return;
    // The play values are the main thread's; the worker gets the finished command.
    const std::string command = "s" + std::to_string(currentBank + 1) + " o" +
                                std::to_string(currentTime - showStartTime) + " b" + std::to_string(brightnessLevel);
    startWorker("Play", false, [this, command](const std::stop_token&) { exchange(command); });
}

void Rq2Device::stopShow()
{
    if (!serial || serial->busy)
        return;
    startWorker("Stop", false, [this](const std::stop_token&) { exchange("s0"); });
}

void Rq2Device::setWaiting()
{
    KS_LOG_I("RQ2 set waiting");
    waiting = true;
    changedFlag = true;
}

bool Rq2Device::isFirmwareOutOfDate()
{
    const int version = mainVariables->firmwareVersion;
    return version > 0 && firmwareConfig && version < firmwareConfig->rq2Firmware.stable;
}

} // namespace ks
