// Commands the remote sends for the user: shows, the live player, brightness, ping, the group.
// They only queue; an exclusive add drops pending information requests so that the user's
// action is not stuck behind them. What waits in the queue follows the live command table
// (LiveCommands, RemoteCmdQueue): settings keep only their newest value, a stop ends what it
// makes moot.
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/SlaveDevice.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "fw/Log.h"

#include <algorithm>
#include <utility>

namespace ks {
namespace {

constexpr int hexWriteDate = 20180814;
constexpr int groupAddFlagDate = 20210802;

// A stop, blackout or standby (`what`, empty for the second record of one): queued at once, or,
// while an upload or update holds the queue, the moment it lets go. The status line says when it
// waits, when it goes, and when it never will because the remote is gone. A procedure's records
// are one exchange with the remote or a prop's boot loader that no other command may cut into, so
// nothing goes during one.
void queueStop(RemoteCmdQueue& queue, RemoteCmd record, bool exclusive, const std::string& what)
{
    if (!what.empty()) {
        record.onHold = [what](RemoteCmd::Hold hold) {
            const std::string waits =
                what + " waits: the remote is busy with an upload or update; it is sent when that ends";
            switch (hold) {
            case RemoteCmd::Hold::Waits:
                KS_LOG_I(what << " held until the remote's queue is released");
                pushStatusMessage(waits, false);
                break;
            case RemoteCmd::Hold::Released:
                withdrawStatusMessage(waits);
                pushStatusMessage(what + " sent: the remote's upload or update has ended", false);
                break;
            case RemoteCmd::Hold::Lost:
                KS_LOG_I(what << " not sent: the remote is gone");
                withdrawStatusMessage(waits);
                pushStatusMessage(what + " not sent: the RQ Remote is gone.", false);
                break;
            }
        };
    }
    if (exclusive)
        queue.addExclusiveRecord(record);
    else
        queue.addRecord(record);
}

} // namespace

RemoteCmd RemoteDevice::askedOnScreen(std::string command, RemoteCmd::ReplyCallback onAnswer)
{
    RemoteCmd record(std::move(command));
    record.setReplyCallbackAlways([this, onAnswer = std::move(onAnswer)](const RemoteCmdList& reply) {
        if (reply.noResponse)
            pushStatusResult(notAnsweredText());
        else if (onAnswer)
            onAnswer(reply);
    });
    return record;
}

void RemoteDevice::sendAskedOnScreen(RemoteCmd& record, bool exclusive)
{
    // Between two props of one upload the queue is free for a moment, and the next prop's write
    // clears it: while a show waits for any of the remote's props the action is refused as well.
    if (showUploadWaits()) {
        KS_LOG_I(record.command << " not sent: a show upload waits for one of the remote's props");
        pushStatusResult(refusedText());
        return;
    }
    const auto placed = exclusive ? cmdQueue->addExclusiveRecord(record) : cmdQueue->addRecord(record);
    if (placed != RemoteCmdQueue::Placement::Dropped)
        return;
    KS_LOG_I(record.command << " not sent: " << (cmdQueue->locked ? "the remote's queue is held" : "the remote is gone"));
    if (cmdQueue->locked)
        pushStatusResult(refusedText());
}

bool RemoteDevice::showUploadWaits() const
{
    const auto props = slaveList->getSlaves(false);
    return std::any_of(props.begin(), props.end(), [](const auto& p) { return p->uploadPending || p->uploading; });
}

std::string RemoteDevice::notAnsweredText() const
{
    if (remotesConnected <= 1)
        return liveSilenceText;
    return getDisplayName(deviceNumber) + " did not answer";
}

std::string RemoteDevice::refusedText() const
{
    if (remotesConnected <= 1)
        return busyText;
    return "Not sent: " + getDisplayName(deviceNumber) + " is busy with an upload or update";
}

std::string RemoteDevice::groupText() const
{
    if (rqFirmware->getMode() == "G")
        return std::to_string(getGroupMask());
    return "0";
}

void RemoteDevice::playShow()
{
    const int offset = currentTime - showStartTime;
    if (rqFirmware->firmwareDate < hexWriteDate) {
        KS_LOG_I("! START SHOW RQ1!");
        cmdQueue->add("sstart " + std::to_string(getGroupMask()) + "," + std::to_string(currentBank) + ",0," +
                      std::to_string(offset));
        return;
    }
    const std::string text = "splay " + groupText() + "," + std::to_string(currentBank) + ",o" +
                             std::to_string(offset) + ",b" + std::to_string(brightnessLevel);
    KS_LOG_I("! START SHOW RQ2! " << text);
    cmdQueue->addExclusive(text);
}

void RemoteDevice::stopShow()
{
    KS_LOG_I("! STOP SHOW !");
    if (rqFirmware->firmwareDate < hexWriteDate)
        queueStop(*cmdQueue, RemoteCmd("sstop " + std::to_string(getGroupMask())), false, "Stop");
    else
        queueStop(*cmdQueue, RemoteCmd("sstop " + groupText()), true, "Stop");
}

void RemoteDevice::sendLivePlay(int bank, int power)
{
    const std::string group = groupText();
    if (bank > 3) {
        queueStop(*cmdQueue, RemoteCmd("lstop " + group), true, "Stop");
        queueStop(*cmdQueue, RemoteCmd("sstop " + group), false, "");
        return;
    }
    cmdQueue->addExclusive("splay " + group + "," + std::to_string(bank) + "o0,b" + std::to_string(power));
}

void RemoteDevice::sendLiveProgram(int power)
{
    cmdQueue->addExclusive("lprog " + groupText() + ",b" + std::to_string(power));
}

void RemoteDevice::sendRemotePlayerProgram(const std::string& args)
{
    cmdQueue->addExclusive("lprog " + groupText() + "," + args);
}

void RemoteDevice::sendRemotePlayerRandom(const std::string& args)
{
    const std::string text = "lrand 0," + args;
    KS_LOG_I(text);
    cmdQueue->addExclusive(text);
}

void RemoteDevice::sendRemotePlayerColor(const std::string& args)
{
    const std::string text = "leach 0," + args;
    KS_LOG_I(text);
    cmdQueue->addExclusive(text);
}

void RemoteDevice::sendBrightness(int value)
{
    cmdQueue->add("bright " + std::to_string(value));
}

void RemoteDevice::muteGroup()
{
    if (rqFirmware->firmwareDate < hexWriteDate) {
        RemoteCmd mute("gmute " + std::to_string(getGroupMask()) + ",1");
        mute.noReply = true;
        queueStop(*cmdQueue, mute, false, "Blackout");
    } else {
        queueStop(*cmdQueue, RemoteCmd("gmute 1"), true, "Blackout");
    }
}

void RemoteDevice::stopLivePlayer()
{
    queueStop(*cmdQueue, RemoteCmd("lstop 0"), true, "Standby");
    queueStop(*cmdQueue, RemoteCmd("gmute 0"), false, "");
}

void RemoteDevice::stopAndPing(const std::string& address)
{
    RemoteCmd ping("gping " + address);
    // Part of the ping, not a performer's standby: one record, so that it never goes without it.
    if (rqFirmware->firmwareDate <= hexWriteDate - 1)
        ping.leadIn = "lstop " + address;
    cmdQueue->addExclusiveRecord(ping);
}

void RemoteDevice::pingAll()
{
    stopAndPing(groupText());
}

void RemoteDevice::pingMarkedSlave()
{
    for (const auto& prop : slaveList->getSlaves(false))
        if (prop->marked) {
            stopAndPing(prop->getCmdAddress());
            return;
        }
}

void RemoteDevice::groupOff()
{
    for (const auto& prop : slaveList->getSlaves(false))
        if (prop->marked) {
            cmdQueue->addExclusive("goff " + prop->getCmdAddress());
            return;
        }
}

void RemoteDevice::groupOffAll()
{
    RemoteCmd off = askedOnScreen("goff " + groupText());
    off.delayAfterMs = 5000;
    sendAskedOnScreen(off);
    slaveList->setAllOutOfGroupMarks();
}

void RemoteDevice::groupAdd(bool newGroup)
{
    std::string suffix;
    {
        // Pairing mode, the emptied list and the channel change are seen together.
        std::lock_guard lock(stateMutex);
        listenGroup = true;
        if (newGroup)
            slaveList->clear();
        const int selected = selectedFrequency;
        if (selected != -1) {
            const int channel = selected == -2 ? customFrequency.load() : selected;
            if (channel != currentFrequency)
                previousFrequency = currentFrequency;
            suffix = ",f" + std::to_string(channel);
        }
    }
    const std::string text = std::string("gadd ") + (rqFirmware->firmwareDate > groupAddFlagDate ? "b" : "") +
                             (newGroup ? "1" : "0") + suffix;
    KS_LOG_I("group add: " << text);
    RemoteCmd add = askedOnScreen(text);
    sendAskedOnScreen(add);
    initialize();
}

void RemoteDevice::groupStop()
{
    KS_LOG_I("gstop");
    RemoteCmd stop = askedOnScreen("gstop");
    sendAskedOnScreen(stop);
    initialize();
}

void RemoteDevice::groupRemove(const std::string& address)
{
    KS_LOG_I("grem " << address);
    cmdQueue->addExclusive("grem " + address);
    initialize();
}

void RemoteDevice::formatSlaveMemory(const std::shared_ptr<SlaveDevice>& prop)
{
    if (!prop || !prop->isInGroup())
        return;
    const std::string code = prop->mainVariables->getProductId();
    const std::string address = prop->getCmdAddress();
    if (isRq1ProductCode(code) || isZpoiLineCode(code))
        cmdQueue->addExclusiveDelayed("dcmd " + address + ",ff!", 100);
    else if (isRq2ProductCode(code))
        cmdQueue->addExclusiveDelayed("dcmd " + address + ",fDe", 100);
    prop->banksLoaded = false;
    prop->setLastMessage("");
    prop->loadBanks();
    if (rqFirmware->firmwareDate >= hexWriteDate)
        prop->loadMemory();
}

void RemoteDevice::resetAndTurnOff()
{
    RemoteCmd reset = askedOnScreen("mset ureset,1");
    sendAskedOnScreen(reset);
    // Once reset, the remote turns off: its silence after "moff" is what was asked for.
    cmdQueue->add("moff");
}

} // namespace ks
