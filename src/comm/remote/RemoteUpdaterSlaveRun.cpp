// The start and the end of a radio prop's firmware update, and the calls with which the update
// manager moves a run on.
#include "comm/BootLoaderReplies.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "fw/Log.h"

namespace ks {

// Resets the state of the last run, locks the command queue and sends the first command: goff for
// a batch, ufwon for a manual run. With keepUid the prop found earlier stays known.
void RemoteUpdater::prepareUpdateSlaveFw(FinishCallback onFinish, int selection, bool keepUid)
{
    RunLock runLock(*this);
    log("START: Prepare Update Slave FW");
    {
        std::lock_guard lock(mutex);
        // Stored before the id is checked, because a bad id already ends in finish.
        callbackFinish = std::move(onFinish);
    }
    reported = false;
    const std::string id = masterIdText();
    // The id goes into a command: anything but plain hexadecimal could carry another one.
    if (!boot::isPlainHexId(id)) {
        log(id.empty() ? "START: Error, master hex id is empty!" : "START: Error, master hex id is not hexadecimal!");
        // Returns before the queue is locked and a new run number is given, so there is nothing to
        // undo.
        finish(makeFailedText("Error, remote uid is empty", ""), true);
        return;
    }
    {
        std::lock_guard lock(mutex);
        updateTitle = "Updating...";
        finishTitle = "The update of the firmware has been finished!";
        fwFileName.clear();
    }
    imageLoaded = false;
    imageTested = false;
    markAppWriteBegun(false);
    lineIndex = 0;
    slaveLines.clear();
    hsrFw.reset();
    if (!keepUid)
        clearSlaveUid();
    autoFirmware.exchange(false);
    fwSelection = selection;
    cpuId = 0;
    bootloaderVersion = 0;
    bootloaderMode = false;
    hsrCheckPending.exchange(true);
    hsr.exchange(false);
    bootResetChecker.reset();
    // Released by endOfUpdateSlaveFw, so each path that ends the run has to go through it.
    cmdQueue->lock();
    repeatCount = 0;
    endSearch();
    // Replies of an earlier run are dropped from here on.
    ++runNumber;
    // Has to be set before the first command; sendCommand and queueBootSwitch send nothing while
    // it is false.
    runActive.exchange(true);
    fwProgress = 0;
    if (isBatch()) {
        log("START: Switch device to boot -> goff " + getBatchEntry()->getUid().toString() + "," +
            std::string(bootLoaderGuard));
        queueBootSwitch(0);
        return;
    }
    log("START: MANUAL: Set variables, lock cmd queue -> ufwon " + id);
    sendCommand("ufwon " + id);
}

// Asks the batch entry's prop to switch to its boot loader. The reply goes to onBootSwitchReply,
// not through updateSlaveFw, under the same run number check as in sendCommand.
void RemoteUpdater::queueBootSwitch(int64_t delayAfterMs)
{
    // The batch stopped the run meanwhile (from the main thread, while this step paused): the
    // prop is not switched again. The record bypasses the queue's lock, so nothing else would
    // keep it out.
    if (!runActive) {
        KS_LOG_I("-> goff: the update has ended, not sent");
        return;
    }
    const auto entry = getBatchEntry();
    const std::string uid = entry ? entry->getUid().toString() : std::string();
    RemoteCmd record("goff " + uid + "," + std::string(bootLoaderGuard));
    record.delayAfterMs = delayAfterMs;
    const int run = runNumber;
    record.setReplyCallbackAlways([this, run](RemoteCmdList reply) {
        RunLock runLock(*this);
        if (run != runNumber || !runActive)
            return;
        handlerRun = run;
        onBootSwitchReply(reply);
    });
    cmdQueue->addUniqueRaw(record);
}

// A failed switch is repeated but does not fail the run: with maxBootSwitchRepeats at 3, the
// fourth reply moves on to ufwon even if it is an error.
void RemoteUpdater::onBootSwitchReply(const RemoteCmdList& reply)
{
    log("-> " + reply.command + " returned: " + reply.reply);
    if (reply.ok || repeatCount >= maxBootSwitchRepeats) {
        if (repeatCount >= maxBootSwitchRepeats)
            log("Many attempts to switch to boot, try continue...");
        // The counter is shared with repeatCommand, so ufwon and the steps after it must start
        // from 0.
        repeatCount = 0;
        const std::string id = masterIdText();
        log("START: BATCH: Set variables, lock cmd queue -> ufwon " + id);
        sendCommand("ufwon " + id);
        return;
    }
    if (!pause(bootSwitchPauseMs))
        return;
    ++repeatCount;
    const auto entry = getBatchEntry();
    log("Try switch to boot again, counter: " + std::to_string(repeatCount) + " -> goff " +
        (entry ? entry->getUid().toString() : std::string()) + "," + std::string(bootLoaderGuard));
    queueBootSwitch(bootSwitchAfterMs);
}

// Continues the prepared run with an automatically chosen image: autoFirmware lets onSearchReply
// connect without a loaded image and sends onCpuIdReply on to the bootloader version.
void RemoteUpdater::updateAndCheckBootloader(std::function<void()> afterBootloader)
{
    RunLock runLock(*this);
    signalLost.exchange(false);
    autoFirmware.exchange(true);
    {
        std::lock_guard lock(mutex);
        callbackAfterBootloader = std::move(afterBootloader);
    }
    // The prop will be connected to anew, so its capability is asked again.
    hsrCheckPending.exchange(true);
    hsr.exchange(false);
    log("Update and check bootloader -> ufwcmd 0,0");
    startSearch();
}

// Continues the prepared run with an image given by the caller. It is loaded before the search
// starts, because onSearchReply only waits while there is none.
void RemoteUpdater::selectSlaveFirmwareFile(const std::string& fwData, const std::string& fileName)
{
    RunLock runLock(*this);
    signalLost.exchange(false);
    if (!loadSlaveFirmware(fwData)) {
        // Nothing to write: the run ends here rather than wait with the queue locked.
        endOfUpdateSlaveFw(true);
        return;
    }
    {
        std::lock_guard lock(mutex);
        fwFileName = fileName;
    }
    log("Load slave firmware -> ufwcmd 0,0");
    startSearch();
}

void RemoteUpdater::updateAfterBootloader()
{
    RunLock runLock(*this);
    signalLost.exchange(false);
    autoFirmware.exchange(true);
    // The old restart state is dropped, or waitOrPoll could act on what was seen before the
    // bootloader was written.
    bootResetChecker.reset();
    hsrCheckPending.exchange(true);
    hsr.exchange(false);
    log("Update after bootloader -> ufwcmd 0,0");
    startSearch();
}

// Closes the run, sends the prop back to its application or off, and takes the remote out of
// update mode. It does not report the result; callers do that through finish.
void RemoteUpdater::endOfUpdateSlaveFw(bool isError)
{
    RunLock runLock(*this);
    log("END : Unlock command queue");
    // Cleared first, so that late replies of the run are dropped and no further step is sent.
    runActive.exchange(false);
    cmdQueue->unlock();
    const std::string uid = getSlaveUidText();
    // Without a prop there is nobody to send back or off.
    if (!uid.empty()) {
        const auto entry = getBatchEntry();
        // Only a failed last attempt turns the prop off; after an earlier failure it returns to
        // its application.
        if (isError && entry && entry->isLastAttempt()) {
            const std::string command = "ufwcmd 2," + uid + ",0x0FF";
            cmdQueue->add(command);
            log("END : Last attempt & Error - turn off slave -> " + command);
        } else {
            const std::string command = "ufwcmd 2," + uid + ",0";
            cmdQueue->add(command);
            log("END : Switch slave to app -> " + command);
        }
    }
    // Queued after the prop's command, which still needs update mode. The callback does not check
    // the run, since the run is already over when the reply comes.
    cmdQueue->addAlwaysWithAttempts(
        "ufwoff",
        [this](const RemoteCmdList& reply) {
            if (reply.ok)
                updateModeOn.exchange(false);
            KS_LOG_I("!!! ufwoff !!!");
        },
        100);
    // The refresh may replace the known version only after a tested image. On an error the
    // exchange is skipped and imageTested stays as it is until the next prepare.
    const bool keepVersion = isError || !imageTested.exchange(false);
    if (callbackRefreshSlaveFw)
        callbackRefreshSlaveFw(uid, keepVersion);
    fwProgress = -1;
    log("END : Set refresh fw on slave, progress -1, turn of update -> ufwoff");
}

} // namespace ks
