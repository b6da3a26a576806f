// The remote's procedures beyond single commands: the radio channel change, the exit from the
// firmware-update mode, the boot loader's port and the direct command from outside.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "core/Callbacks.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include <algorithm>

namespace ks {
namespace {

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void RemoteDevice::changeFrequency()
{
    int channel = selectedFrequency;
    if (channel == -1)
        return;
    if (channel == -2)
        channel = customFrequency;
    // Each step the remote leaves unanswered says so, as every button of its page does.
    if (channel == getCurrentFrequency()) {
        const std::string text = "gcall " + std::to_string(getPreviousFrequency());
        KS_LOG_I("Frequency is same, " << text);
        RemoteCmd call = askedOnScreen(text);
        sendAskedOnScreen(call, false);
        return;
    }
    const std::string text = "mset rfreq," + std::to_string(channel);
    KS_LOG_I("Set freq: " << text);
    RemoteCmd set = askedOnScreen(text, [this](const RemoteCmdList& reply) { onFrequencySet(reply); });
    sendAskedOnScreen(set, false);
}

void RemoteDevice::onFrequencySet(const RemoteCmdList& reply)
{
    if (!reply.ok) {
        KS_LOG_I("Set frequency any error");
        return;
    }
    KS_LOG_I("Set frequency is ok, check frequency");
    RemoteCmd check = askedOnScreen("minfo", [this](const RemoteCmdList& answer) { onFrequencyChecked(answer); });
    sendAskedOnScreen(check, false);
}

void RemoteDevice::onFrequencyChecked(const RemoteCmdList& reply)
{
    if (!reply.ok) {
        KS_LOG_I("Check frequency any error");
        return;
    }
    const int rf = reply.getLine("INF").getValueInt("RF", -1);
    if (rf == -1) {
        KS_LOG_I("Check frequency error value " << rf);
        return;
    }
    std::string text;
    int current = 0;
    {
        std::lock_guard lock(stateMutex);
        previousFrequency = currentFrequency;
        currentFrequency = rf;
        current = currentFrequency;
        text = "gcall " + std::to_string(previousFrequency);
    }
    KS_LOG_I("New freq: " << current << " Prev freq call: " << text);
    RemoteCmd call = askedOnScreen(text);
    sendAskedOnScreen(call, false);
}

void RemoteDevice::checkStatusTurnOfUpfw()
{
    const bool inUpfw = getStateText() == "upfw";
    const bool bootMode = updater->isInBootMode();
    if (!inUpfw && !bootMode)
        return;
    // Called every frame: one round at a time. A round whose records the queue dropped stops
    // counting after a while, so the exit is tried again.
    if (upfwRoundPending && steadyMs() - upfwRoundStartMs < upfwRoundLimit.count())
        return;
    upfwRoundPending = true;
    upfwRoundStartMs = steadyMs();
    if (bootMode) {
        cmdQueue->addNoReply("r");
        // The boot loader restarts before anything else is sent.
        RemoteCmd reset("=r");
        reset.noReply = true;
        reset.delayBeforeReadMs = bootResetPauseMs;
        cmdQueue->addRecord(reset);
    }
    if (inUpfw) {
        KS_LOG_I("Turning off upfw and reloading remote hex id");
        cmdQueue->addUnique("ufwoff", 1);
    }
    cmdQueue->addUniqueWithCallback(
        "minfo", [this](RemoteCmdList reply) { loadMinfo(reply); }, 1);
    RemoteCmd glist("glist");
    glist.setReplyCallbackAlways([this](RemoteCmdList reply) {
        if (reply.returned)
            loadHexId(reply);
        KS_LOG_I("Status: " << getStateText() << " Hex Id: " << getHexId());
        upfwRoundPending = false;
    });
    glist.setDedupMode(1);
    glist.delayAfterMs = upfwPauseMs;
    cmdQueue->addRecord(glist);
}

void RemoteDevice::reconnectBootPort(std::shared_ptr<AbstractSerial> port)
{
    KS_LOG_I("Reconnect boot port");
    if (!port)
        return;
    // The queue, the uploaders and the updater share the remote's wrapper: it takes the new port
    // over, so nobody holds the closed one.
    getSerial()->adopt(*port);
    updater->onBootPortReconnected();
}

bool RemoteDevice::isReconnectPort(const std::string& name)
{
    // Only a Zuvevu Ziv that restarted after a firmware update waits for its port.
    return rqFirmware->remoteKind == RemoteType::Pro && proUploader->isReconnect(name);
}

void RemoteDevice::sendDirectCommand(const std::string& text)
{
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    if (control) {
        KS_LOG_W("Direct command refused, one printable line expected: "
                 << utils::printableExcerpt(text, excerptBytes));
        return;
    }
    cmdQueue->addAlwaysWithAttempts(
        text,
        [](RemoteCmdList reply) { onDirectCommandReply.call(utils::split(reply.reply, "\r\n")); }, 100);
}

} // namespace ks
