// Writing a radio prop's image and testing it: the application address, the erase, the start,
// the line transfer, the packet transfer with its status polling and holes, the test, and the
// search again after a boot updater was written.
#include "comm/remote/PropBootReplies.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "fw/Log.h"

#include <cstdio>

namespace ks {
namespace {

// What the prop said after "UFW>".
std::string propRest(const RemoteCmdList& reply)
{
    // Everything that follows the "UFW>" marker is handed on unparsed; each caller reads its own
    // form out of it: an address word, an HSR status, or the text searched for the test result.
    return reply.getLine("UFW").rest;
}

// Kinds whose application memory is erased before it is written: RQ radio props, their nRF52
// variant and the stage light.
bool needsErase(int kind)
{
    return kind == 2 || kind == 3 || kind == 5;
}

// State values that onHsrStatusReply tells apart. Neither decides anything alone: it also looks at
// the status code and at how far the received range reaches.
constexpr uint64_t hsrReceiving = 8;
constexpr uint64_t hsrSaved = 0;

} // namespace

// Built anew for each attempt, so a repeat after a failed start carries the same size field as the
// first try. Only the HSR path announces the image size; the line path sends the bare command.
std::string RemoteUpdater::startCommand() const
{
    std::string command = "ufwcmd 3," + getSlaveUidText();
    if (hsr)
        command += "," + hsrFw.getSizeText();
    return command;
}

// Pairs the current line with the current address. Both move together in onLineReply, so line n
// goes to the start address plus n times lineSize. `at` throws when lineIndex is not below the
// line count, so callers check the index before they come here.
std::string RemoteUpdater::lineCommand() const
{
    return "ufwcmd 8," + getSlaveUidText() + ",0x" + propboot::hexText(appAddress) + "," + slaveLines.at(lineIndex);
}

// The prop's answer supplies the base for the line writes. From here the run splits: kinds that
// need it are erased first and reach the start command through onEraseReply, the others get the
// start command at once.
void RemoteUpdater::onAddressReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        repeatCommand(reply.command, "Cant read app address" + exitText);
        return;
    }
    appAddress = static_cast<uint32_t>(propboot::readWord(propRest(reply)));
    repeatCount = 0;
    // A run starts only with an image, and the writes address it from the start.
    lineIndex = 0;
    const std::string uid = getSlaveUidText();
    if (needsErase(fwSelection)) {
        char value[8];
        // The text for a value up to 0xffff is six characters and a terminator, which fits the
        // eight bytes; snprintf would cut a longer one rather than write past the buffer.
        std::snprintf(value, sizeof value, "0x%04x", slaveEraseValue);
        const std::string erase = "ufwcmd 7," + uid + "," + value;
        log("-> ufwcmd 4,: App Address is ok, erase memory -> " + erase);
        // Marked before the erase is queued, not after its reply: if the run breaks off in
        // between, the application must already count as not whole. onResultReply takes the mark
        // back once the image has passed its test.
        markAppWriteBegun(true);
        sendCommand(erase);
        return;
    }
    const std::string start = startCommand();
    log("-> ufwcmd 4,: App Address is ok, prepare upload -> " + start);
    markAppWriteBegun(true);
    sendCommand(start);
}

// Looks at `returned` and not at `ok`, so only an erase that brought no reply back is repeated.
// The pause comes before the start command to give the prop time after the erase.
void RemoteUpdater::onEraseReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.returned) {
        repeatCommand(reply.command, "Erasing memory failed" + exitText);
        return;
    }
    // When pause() returns false the handler leaves without queueing anything, so the chain of
    // commands ends here. The same pattern guards most of the sends below.
    if (!pause(erasePauseMs))
        return;
    repeatCount = 0;
    const std::string start = startCommand();
    log("-> ufwcmd 7,: App Address is ok, prepare upload -> " + start);
    sendCommand(start);
}

void RemoteUpdater::onStartReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        if (!pause(hsrPauseMs))
            return;
        // The start command is rebuilt rather than taken from the reply, and the wait before it
        // keeps the repeats from following each other at once.
        repeatCommand(startCommand(), "Reseting bootloader failed" + exitText);
        return;
    }
    repeatCount = 0;
    const std::string uid = getSlaveUidText();
    if (hsr) {
        if (!pause(hsrPauseMs))
            return;
        log("-> ufwcmd 3,: Start HSR, sleep 500ms befor check status -> ufwcmd 12," + uid);
        sendCommand("ufwcmd 12," + uid);
        return;
    }
    if (!pause(shortPauseMs))
        return;
    log("-> ufwcmd 3,: Start Legacy Upload -> ufwcmd 8,...");
    sendCommand(lineCommand());
}

// Each reply confirms the line at lineIndex, so the index moves on before the next command is
// built. A line without a returned reply ends the update at once, with no repeat.
void RemoteUpdater::onLineReply(const RemoteCmdList& reply)
{
    if (!reply.returned) {
        log("-> ufwcmd 8,: Error firmware write line");
        failWithDetail("Error firmware write line");
        return;
    }
    repeatCount = 0;
    ++lineIndex;
    const size_t lines = slaveLines.size();
    if (lineIndex < lines) {
        // Advanced only when another line follows, so address and index stay in step for
        // lineCommand().
        appAddress += lineSize;
        if (!pause(linePauseMs))
            return;
        sendCommand(lineCommand());
        const float step = 100.0f / static_cast<float>(lines);
        // With 200 lines a step is 0.5, so after 50 confirmed lines the progress reads 25. The
        // full 100 is set only below, once the test command is queued.
        fwProgress = static_cast<int>(static_cast<float>(lineIndex) * step);
        return;
    }
    if (!pause(shortPauseMs))
        return;
    const std::string uid = getSlaveUidText();
    log("-> ufwcmd 8,: Done uploading data, try test FW -> ufwcmd 5," + uid);
    sendCommand("ufwcmd 5," + uid);
    fwProgress = 100;
}

// The hub of the HSR transfer: the prop's own account of what it holds picks the next command, so
// a lost packet needs no bookkeeping here. The order is save, next packet, fill holes, test, first
// packet; a status that fits none of them is asked for again after a wait.
void RemoteUpdater::onHsrStatusReply(const RemoteCmdList& reply, const std::string& exitText)
{
    const std::string uid = getSlaveUidText();
    if (!reply.returned) {
        log("-> ufwcmd 12,: HSR Status not responding");
        failWithDetail("HSR Status not responding (ufwcmd 12)");
        return;
    }
    if (reply.ok) {
        const HsrStatus status(propRest(reply));
        // Index of the last byte, to compare with the inclusive end of the prop's range: an image
        // of 1000 bytes is complete at 999. The empty case is taken out because size() - 1 would
        // wrap to a huge number.
        const uint64_t last = hsrFw.getData().empty() ? 0 : hsrFw.getData().size() - 1;
        // Code 1 goes with one unbroken range, so its end alone tells whether the image is
        // complete. From code 2 on there are gaps, and the branch below fills them.
        if (!status.error && status.state == hsrReceiving && status.code == 1) {
            if (status.rangeEnd == last) {
                log("-> ufwcmd 12,: -> The data is complete, save it");
                sendCommand(hsrFw.getCommandSaveData(uid));
            } else {
                log("-> ufwcmd 12,: -> Send from specific locations");
                sendCommand(hsrFw.getNextPacketCommand(status.rangeStart, status.rangeEnd, uid));
            }
            return;
        }
        if (!status.error && status.state == hsrReceiving && status.code >= 2) {
            log("-> ufwcmd 12,: -> Send fill " + std::to_string(status.code) + " holes");
            sendCommand(hsrFw.getFillHolesCommand(status.rangeStart, status.rangeEnd, status.holes, uid));
            return;
        }
        // State 0 by itself does not prove a saved image; the code and the range end must also
        // match before the test is started.
        if (!status.error && status.state == hsrSaved && status.code == 1 && status.rangeEnd == last) {
            log("-> ufwcmd 12,: Done uploading data, try test FW -> ufwcmd 5," + uid);
            if (!pause(shortPauseMs))
                return;
            sendCommand("ufwcmd 5," + uid);
            fwProgress = 100;
            return;
        }
        if (!status.error && status.firstPacket) {
            log("-> ufwcmd 12,: -> Send first packet");
            sendCommand(hsrFw.getFirstPacketCommand(uid));
            return;
        }
    }
    log("-> ufwcmd 12,: Device is not ready for Binary upload, wait 500 ms");
    if (!pause(hsrPauseMs))
        return;
    repeatCommand(reply.command, "Device is not ready for Binary upload" + exitText);
}

void RemoteUpdater::onPacketReply(const RemoteCmdList& reply)
{
    const std::string uid = getSlaveUidText();
    // A failed packet is not sent again blindly. The status request lets onHsrStatusReply find out
    // what arrived and continue from there.
    if (!reply.ok) {
        KS_LOG_I("Warning after sending packet, check memory status");
        if (!pause(hsrPauseMs))
            return;
        sendCommand("ufwcmd 12," + uid);
        return;
    }
    const size_t size = hsrFw.getData().size();
    // Packets follow one another without a status request while holes are listed or the position
    // is short of the last byte. With 1000 bytes, position 998 still sends and 999 goes on to the
    // status check.
    if (!hsrFw.getHoles().empty() || hsrFw.getPosition() + 1 < size) {
        sendCommand(hsrFw.getCommandSendPacket(uid));
        fwProgress = hsrFw.getProgress();
        return;
    }
    KS_LOG_I("All data has been sent, check memory status");
    sendCommand("ufwcmd 12," + uid);
}

void RemoteUpdater::onTestReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        // Spread over seconds: a prop a moment out of range gets its image tested all the same.
        pause(testRepeatPauseMs);
        repeatCommand(reply.command, "Error test FW" + exitText);
        return;
    }
    if (!pause(shortPauseMs))
        return;
    const std::string uid = getSlaveUidText();
    log("-> ufwcmd 5,: Test fw done, check result -> ufwcmd 6," + uid);
    sendCommand("ufwcmd 6," + uid);
}

void RemoteUpdater::onResultReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        pause(testRepeatPauseMs);
        repeatCommand(reply.command, "Error bad result of test FW");
        return;
    }
    log("-> ufwcmd 6,: Test FW is Ok");
    // The result is searched for anywhere in the rest of the line. A reply that is ok but lacks
    // this code means the test ran and the image failed, so it ends the update instead of being
    // repeated.
    const bool passed = propRest(reply).find("0x90") != std::string::npos;
    // In bootloader mode the image just tested was only the boot updater, so success leads to a
    // new search and not to the finish.
    if (passed && bootloaderMode) {
        afterBootUpdater();
        return;
    }
    const std::string title = getFinishTitle();
    if (passed) {
        imageTested = true;
        // Whole and tested: what comes after (a stage light's second chip) leaves it whole.
        markAppWriteBegun(false);
        endOfUpdateSlaveFw(false);
        finish(makeSuccessText(title, "You can now turn off the RQ device."), false);
        return;
    }
    endOfUpdateSlaveFw(true);
    finish(makeFailedText(title, exitText), true);
}

void RemoteUpdater::afterBootUpdater()
{
    // Read before clearSlaveUid(), since the reset command below still has to name this prop.
    const std::string uid = getSlaveUidText();
    log("-> ufwcmd 6,: Zizovi done, reset device -> ufwcmd 2, " + uid + ", 0");
    cmdQueue->addUniqueRaw(RemoteCmd("ufwcmd 2," + uid + ",0"));
    clearSlaveUid();
    {
        std::lock_guard lock(mutex);
        fwFileName.clear();
    }
    // From here the state of the finished image is dropped, so the prop found by the new search is
    // not taken for the old one and no line or packet of the boot updater is left over.
    imageLoaded = false;
    lineIndex = 0;
    slaveLines.clear();
    hsrFw.reset();
    autoFirmware.exchange(false);
    fwProgress = 0;
    cpuId = 0;
    bootloaderVersion = 0;
    bootloaderMode = false;
    bootResetChecker.start();
    log("-> ufwcmd 6,: Finish after bootloader -> ufwcmd 0,0");
    startSearch();
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex);
        // Copied under the lock and called after it is released, so the callback may use functions
        // that take the same mutex.
        callback = callbackAfterBootloader;
    }
    if (callback)
        callback();
}

} // namespace ks
