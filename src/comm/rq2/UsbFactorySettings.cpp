#include "comm/rq2/UsbFactorySettings.h"

#include "comm/AbstractSerial.h"
#include "comm/rq2/Rq2Replies.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <algorithm>

namespace ks {

UsbFactorySettings::UsbFactorySettings(std::shared_ptr<Rq2Port> port, std::shared_ptr<RqMainVariables> mainVariables)
    : RqFactorySettings(std::move(mainVariables)), port(std::move(port))
{
    messages = std::make_shared<ConfigMessageQueue>();
}

UsbFactorySettings::~UsbFactorySettings()
{
    stop();
}

void UsbFactorySettings::stop()
{
    workers.close();
}

std::vector<std::string> UsbFactorySettings::exchange(const std::string& command)
{
    if (!port || !port->serial || port->link.ended())
        return {};
    return rq2::replyLines(port->serial->sendAndReadLine(command));
}

void UsbFactorySettings::loadConfigInDevice()
{
    auto lines = exchange("clf");
    if (lines.empty()) {
        configLoadedInDevice = false;
        return;
    }
    if (!rq2::endsWithOk(lines))
        lines = exchange("cld");
    configLoadedInDevice = rq2::endsWithOk(lines);
}

void UsbFactorySettings::loadParam(std::string key)
{
    if (!configLoadedInDevice)
        return;
    const auto lines = exchange("cr " + key);
    if (lines.size() == 2 && rq2::endsWithOk(lines))
        insertParam(key, lines[0]);
}

void UsbFactorySettings::loadUptimeCounter()
{
    const auto lines = exchange("trt");
    if (lines.size() == 2 && rq2::endsWithOk(lines))
        setRunTime(lines[0]);
    else
        uptimeSeconds = -1;
}

void UsbFactorySettings::loadProductDate()
{
    const auto lines = exchange("trp");
    if (lines.size() == 2 && rq2::endsWithOk(lines))
        setProductDate(lines[0]);
}

void UsbFactorySettings::writeProductDate(int year, int month, int day)
{
    // An apply or an upload holding the port finishes first.
    if (!port)
        return;
    PortSession session = port->enterNow();
    if (!session.claimed()) {
        messages->push("The device is busy, the product date was not set", false, 2);
        return;
    }
    exchange("tst");
    exchange(parseProductDateCommand(year, month, day));
    loadProductDate();
    loadUptimeCounter();
}

void UsbFactorySettings::loadConfig(std::function<void()> onDone)
{
    // An apply or an upload holding the port finishes first: their exchanges and these must
    // not interleave.
    PortSession session = port ? port->enterNow() : PortSession(nullptr, noPortMutex, noPortLink);
    if (!session.claimed()) {
        messages->push("The device is busy, the configuration was not loaded", false, 2);
        if (onDone)
            onDone();
        return;
    }
    loadInSession(std::move(onDone));
}

void UsbFactorySettings::loadInSession(std::function<void()> onDone)
{
    loadUptimeCounter();
    loadProductDate();
    messages->push("Loading configuration from device", false, 0);
    loadConfigInDevice();
    bool loaded = false;
    if (configLoadedInDevice) {
        auto lines = exchange("cp");
        if (rq2::endsWithOk(lines)) {
            lines.pop_back();
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const auto& line : lines) {
                const auto pieces = utils::split(line, ":");
                // A line without a value is skipped; the others still load.
                if (pieces.size() >= 2)
                    pairs.emplace_back(pieces[0], pieces[1]);
            }
            if (!pairs.empty()) {
                messages->push("Configuration loaded", false, 0);
                // Only a whole list replaces what was known of the device.
                clear();
                loadFromLines(pairs);
                loaded = true;
                if (!expectedParams.empty()) {
                    // A write the device did not confirm is no upload, whatever reads back; the
                    // status names what did not land.
                    const ParamMap read = getEditedParams();
                    if (expectedParams == read && writesAcknowledged) {
                        messages->push("Config is correctly uploaded", false, 1);
                    } else {
                        if (!refusedWrites.empty())
                            messages->push("Not written: " + keyListText(refusedWrites), false, 2);
                        std::vector<std::string> differing;
                        for (const auto& key : differingKeys(expectedParams, read))
                            if (std::find(refusedWrites.begin(), refusedWrites.end(), key) == refusedWrites.end())
                                differing.push_back(key);
                        if (!differing.empty())
                            messages->push("Reads back otherwise: " + keyListText(differing), false, 2);
                        messages->push("Error, upload failed", false, 2);
                    }
                    expectedParams.clear();
                }
            }
        }
    }
    // A list that did not come whole (no answer, an error, a device gone) is a failed load, and
    // an apply whose verifying load failed confirmed nothing.
    if (!loaded) {
        messages->push("Loading configuration failed", false, 2);
        // What an earlier read gave is no longer known to be the device's.
        paramsConfirmed = false;
        if (!expectedParams.empty()) {
            messages->push("Error, upload failed", false, 2);
            expectedParams.clear();
        }
    }
    if (onDone)
        onDone();
}

void UsbFactorySettings::applyChanges(std::function<void()> onDone)
{
    if (!paramsConfirmed) {
        messages->push(unconfirmedApplyText, false, 2);
        return;
    }
    if (getChangedParams().empty()) {
        messages->push("No changes to apply", false, 0);
        return;
    }
    if (!port) {
        messages->push("The device is not connected any more", false, 2);
        return;
    }
    PortSession session = port->claim();
    if (!session.claimed()) {
        messages->push("The device is busy, nothing was applied", false, 2);
        return;
    }
    expectedParams = getEditedParams();
    messages->push("Applying 0 %", false, 0);
    const bool started = workers.start(
        [this, owner = port, session = std::move(session), onDone = std::move(onDone)](std::stop_token stop) mutable {
            // `onDone` may let go of the last owner of these settings, and so of the port the
            // session locks: the session ends here, while `owner` still holds the port.
            PortSession held = std::move(session);
            held.enter(stop);
            tApplyChanges(stop, std::move(onDone));
        });
    if (!started) {
        expectedParams.clear();
        messages->push("The device is not connected any more", true, 2);
    }
}

void UsbFactorySettings::tApplyChanges(const std::stop_token& stop, std::function<void()> onDone)
{
    const ParamMap changed = getChangedParams();
    const float step = 100.0f / static_cast<float>(changed.size());
    int i = 1;
    writesAcknowledged = true;
    refusedWrites.clear();
    for (const auto& [key, value] : changed) {
        if (stop.stop_requested())
            return;
        messages->push("Applying " + std::to_string(static_cast<int>(static_cast<float>(i) * step)) + " %", true, 0);
        if (!rq2::endsWithOk(exchange("cw " + key + "=" + value))) {
            writesAcknowledged = false;
            refusedWrites.push_back(key);
        }
        ++i;
    }
    for (const char* command : {"csf", "cu"})
        if (!rq2::endsWithOk(exchange(command)))
            writesAcknowledged = false;
    // The worker holds the port already.
    loadInSession(std::move(onDone));
}

} // namespace ks
