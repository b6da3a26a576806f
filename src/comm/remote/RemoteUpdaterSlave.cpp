// A radio prop's firmware update relayed by the remote: the dispatch of every reply, the search
// for the prop in its boot loader, connect, capability, CPU id, bootloader version and the choice
// of the image, and the repeat rule shared by every step.
#include "comm/FirmwareConfig.h"
#include "comm/remote/PropBootReplies.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RqFirmware.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <cstdio>
#include <utility>

namespace ks {
namespace {

// The updater whose run lock this thread holds.
thread_local const RemoteUpdater* runLockHolder = nullptr;

// Reduces a reply to the text after its UFW line; the handlers below parse uids, words and exit
// codes out of that text.
std::string ufwRest(const RemoteCmdList& reply)
{
    return reply.getLine("UFW").rest;
}

// Capability word: the prop takes the packet transfer.
constexpr uint64_t hsrCapabilityBit = 0x200000;
// From this bootloader version on the prop takes packets only.
constexpr uint32_t hsrOnlyBootloader = 0x3146;

} // namespace

std::string RemoteUpdater::getBootloaderErrorText(const std::string& rest)
{
    return propboot::errorText(rest);
}

// The batch entry is fetched once into a local, so the test and the call use the same entry;
// without one the text goes to the general log alone.
void RemoteUpdater::log(const std::string& text)
{
    KS_LOG_I(text);
    if (auto entry = getBatchEntry())
        entry->log(text, false, false);
}

// Makes runMutex re-entrant for its own thread. A nested RunLock finds runLockHolder already
// pointing at this updater, takes nothing and leaves owns unset, so the outermost one alone
// unlocks. Handlers can therefore call endOfUpdateSlaveFw, which takes the lock itself, without a
// deadlock.
RemoteUpdater::RunLock::RunLock(const RemoteUpdater& owner) : updater(owner)
{
    if (runLockHolder == &updater)
        return;
    updater.runMutex.lock();
    // The thread may already hold another updater's lock; that holder is remembered here and put
    // back by the destructor.
    previous = runLockHolder;
    runLockHolder = &updater;
    owns = true;
}

RemoteUpdater::RunLock::~RunLock()
{
    if (!owns)
        return;
    runLockHolder = previous;
    updater.runMutex.unlock();
}

// Waits with the run lock released, so that another thread can abort or restart the update
// meanwhile. A caller that held the lock must return at once on false, because its run is over,
// and must not rely on state it read before the pause.
bool RemoteUpdater::pause(int64_t ms) const
{
    const bool held = runLockHolder == this;
    if (held) {
        // The holder mark goes before the mutex is unlocked; if it stayed, a RunLock taken on this
        // thread during the wait would believe it owned the mutex.
        runLockHolder = nullptr;
        runMutex.unlock();
    }
    if (pauseFunction)
        pauseFunction(ms);
    if (!held)
        return true;
    runMutex.lock();
    runLockHolder = this;
    // handlerRun was set when the reply's handler began. If it was 4 and a new run has raised
    // runNumber to 5, the old handler is told to stop.
    return handlerRun == runNumber && runActive;
}

std::string RemoteUpdater::getSlaveUidText() const
{
    std::lock_guard lock(slaveMutex);
    return slaveUid.toString();
}

utils::HexUint RemoteUpdater::getSlaveUid() const
{
    std::lock_guard lock(slaveMutex);
    return slaveUid;
}

bool RemoteUpdater::hasSlaveUid() const
{
    std::lock_guard lock(slaveMutex);
    return !slaveUid.invalid;
}

void RemoteUpdater::setSlaveUid(const utils::HexUint& uid)
{
    std::lock_guard lock(slaveMutex);
    slaveUid = uid;
}

utils::HexUint RemoteUpdater::getAppWriteBegunFor() const
{
    std::lock_guard lock(slaveMutex);
    return appWriteBegunFor;
}

// Remembers the uid rather than a plain flag, so the mark belongs to one particular prop; an empty
// HexUint means that no write has begun.
void RemoteUpdater::markAppWriteBegun(bool begun)
{
    std::lock_guard lock(slaveMutex);
    appWriteBegunFor = begun ? slaveUid : utils::HexUint();
}

void RemoteUpdater::clearSlaveUid()
{
    std::lock_guard lock(slaveMutex);
    slaveUid = utils::HexUint();
}

std::string RemoteUpdater::getFinishTitle() const
{
    std::lock_guard lock(mutex);
    return finishTitle;
}

// Sends one step of the run and routes its reply to updateSlaveFw. The run number is captured at
// sending, so a reply that arrives after the run has ended or been replaced changes nothing.
void RemoteUpdater::sendCommand(const std::string& command)
{
    // A run ended meanwhile (an abort from the main thread while this step paused).
    if (!runActive) {
        KS_LOG_I("-> " << command.substr(0, 24) << ": the update has ended, not sent");
        return;
    }
    const int run = runNumber;
    // The handling follows the command sent, not its echo: a packet's bytes can cut the echo short.
    RemoteCmd record(command);
    record.readAttempts = replyPasses;
    cmdQueue->addUniqueRaw(record.setReplyCallbackAlways([this, run, command](RemoteCmdList reply) {
        RunLock runLock(*this);
        if (run != runNumber || !runActive) {
            KS_LOG_I("-> " << command.substr(0, 24) << ": reply after the end of its update, ignored");
            return;
        }
        handlerRun = run;
        // The dispatch and repeatCommand both work from this text, so a repeat sends exactly the
        // command that failed.
        reply.command = command;
        updateSlaveFw(std::move(reply));
    }));
}

// Sends a failed step again, or ends the run with the detail once the repeats are used up. A
// command goes out at most 1 + maxRepeats times: with a limit of 3, the fourth failure finds
// repeatCount at 3 and ends the run. The counter is shared by the steps, so a handler sets it to 0
// on success, or the next step would start with fewer tries.
void RemoteUpdater::repeatCommand(const std::string& command, const std::string& detail)
{
    if (repeatCount >= maxRepeats) {
        endOfUpdateSlaveFw(true);
        finish(makeFailedText(getFinishTitle(), detail), true);
        return;
    }
    log("Try repeat cmd -> " + command);
    sendCommand(command);
    ++repeatCount;
}

// Ends the run at once, without repeats. The run is closed and the queue unlocked before finish
// reports the failure.
void RemoteUpdater::failWithDetail(const std::string& detail)
{
    endOfUpdateSlaveFw(true);
    finish(makeFailedText(getFinishTitle(), detail), true);
}

// Counts a search that found nothing; -1 means that counting is switched off.
void RemoteUpdater::countSearch()
{
    if (searchCounter == -1)
        return;
    const int count = ++searchCounter;
    log("SEARCH COUNTER: " + std::to_string(count));
}

// Fails the run once the counter has passed searchLimit: with a limit of 10, a count of 10 still
// goes on and 11 ends it. The counter is set to -1 first, which also stops countSearch from
// counting further.
bool RemoteUpdater::isSearchLimitExceeded()
{
    if (searchCounter <= searchLimit)
        return false;
    log("SEARCH COUNTER: Search limit exceeded, device not found");
    searchCounter = -1;
    failWithDetail("Search limit exceeded, device not found");
    return true;
}

// Chooses the handler by the command that was sent. A silent remote is dealt with before anything
// else and ends the run without a repeat, whatever the step was. A command that fits no branch is
// ignored.
void RemoteUpdater::updateSlaveFw(RemoteCmdList reply)
{
    const std::string rest = ufwRest(reply);
    const std::string exitText = propboot::exitText(rest);
    if (reply.noResponse) {
        log("-> " + reply.command + ": Error, remote not responding");
        if (callbackNotResponding)
            callbackNotResponding();
        failWithDetail("Error, remote not responding");
        return;
    }
    if (reply.isCommand("ufwon")) {
        onUpdateModeReply(reply);
        return;
    }
    if (reply.isCommand("ufwcmd 0,0")) {
        onSearchReply(reply);
        return;
    }
    // The comma is part of each key: without it "ufwcmd 1" would also fit "ufwcmd 10," and "ufwcmd
    // 12,". "ufwcmd 6," serves two steps, and hsrCheckPending tells the capability query after
    // connecting from the later result query, so that branch has to come first.
    if (reply.isCommand("ufwcmd 2,"))
        onSendAwayReply();
    else if (reply.isCommand("ufwcmd 1,"))
        onConnectReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 9,"))
        onCpuIdReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 10,"))
        onBootloaderReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 4,"))
        onAddressReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 3,"))
        onStartReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 12,"))
        onHsrStatusReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 7,"))
        onEraseReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 8,"))
        onLineReply(reply);
    else if (reply.isCommand("ufwhsr "))
        onPacketReply(reply);
    else if (reply.isCommand("ufwcmd 5,"))
        onTestReply(reply, exitText);
    else if (reply.isCommand("ufwcmd 6,") && hsrCheckPending)
        onCapabilityReply(reply);
    else if (reply.isCommand("ufwcmd 6,"))
        onResultReply(reply, exitText);
}

void RemoteUpdater::onUpdateModeReply(const RemoteCmdList& reply)
{
    if (!reply.ok) {
        log("-> ufwon: Failed to turn on update mode");
        failWithDetail("Failed to turn on update mode");
        return;
    }
    // Stays set until the remote confirms the ufwoff queued by endOfUpdateSlaveFw.
    updateModeOn.exchange(true);
    KS_LOG_I("!!! ufwon !!!");
    log("-> ufwon: Update FW turned on, now find device... -> ufwcmd 0,0");
    startSearch();
}

// Handles one round of the search. A usable uid is sent away, kept while the run waits for an
// image or a confirmation, or connected to; any other reply drops the known uid and searches
// again.
void RemoteUpdater::onSearchReply(const RemoteCmdList& reply)
{
    if (isSearchLimitExceeded())
        return;
    if (reply.ok) {
        const utils::HexUint uid(ufwRest(reply));
        if (propboot::isUsableUid(uid)) {
            const std::string uidText = uid.toString();
            SlaveUidCheck check = getCallbackCheckTarget();
            if (check) {
                log("-> ufwcmd 0,0: Searching for a specific IDs");
                // kind goes in as the current selection and may come back changed, so it is stored
                // again before the answer is acted on.
                int kind = fwSelection;
                // The check may hand the batch over to another entry: no lock of ours is held.
                const SlaveUidOperation operation = check(uid, kind);
                fwSelection = kind;
                if (operation == SlaveUidOperation::SwitchToApp) {
                    const std::string message = "This device " + uidText + " should be in the app, switch to the app";
                    if (!pause(searchPauseMs))
                        return;
                    log("-> ufwcmd 0,0: " + message + " -> ufwcmd 2," + uidText + ",0");
                    // The uid is not stored, since this prop is not the one to update. The search
                    // still counts as running, and onSendAwayReply resumes it.
                    sendCommand("ufwcmd 2," + uidText + ",0");
                    return;
                }
                if (operation != SlaveUidOperation::UseThis) {
                    const std::string message = "This device " + uidText + " had an error or is unknown, turning it off";
                    if (!pause(searchPauseMs))
                        return;
                    log("-> ufwcmd 0,0: " + message + " -> ufwcmd 2," + uidText + ",0x0FF");
                    sendCommand("ufwcmd 2," + uidText + ",0x0FF");
                    return;
                }
            }
            repeatCount = 0;
            log("-> ufwcmd 0,0: SlaveUidOperation::UseThis: " + uidText);
            // Connecting needs an image already loaded or one to be chosen automatically, and no
            // lost signal awaiting a new confirmation. The calls that supply these clear
            // signalLost and start the search again.
            if ((!imageLoaded && !autoFirmware) || signalLost) {
                log("-> ufwcmd 0,0: Waiting for FW or User confirmation or Signal lost");
                setSlaveUid(uid);
                waitOrPoll();
                return;
            }
            log("-> ufwcmd 0,0: connect -> ufwcmd 1," + uidText);
            setSlaveUid(uid);
            // The search is closed before connecting, so that a later startSearch sends a new
            // query instead of only waking a search that no longer polls.
            endSearch();
            sendCommand("ufwcmd 1," + uidText);
            return;
        }
        log("-> ufwcmd 0,0: Wrong uid: " + uid.toString());
        bootResetChecker.markRestarted();
    } else {
        log("-> ufwcmd 0,0: Device not found");
        bootResetChecker.markRestarted();
        countSearch();
    }
    // A prop was known and has now vanished. signalLost keeps the next one found from being
    // connected to until the manager confirms again.
    if (hasSlaveUid()) {
        signalLost.exchange(true);
        log("-> ufwcmd 0,0: Lost signal");
    }
    clearSlaveUid();
    waitOrPoll();
}

void RemoteUpdater::waitOrPoll()
{
    if (!pause(searchPauseMs))
        return;
    // Without a uid the search goes on. With one it stops, unless the reset checker is still
    // waiting for the prop to restart, which only further queries can show.
    continueSearch(!hasSlaveUid() || bootResetChecker.isWaiting());
    log("-> ufwcmd 0,0: return");
}

// Keeps a single chain of search queries alive. If one is already running, a second query would
// double the polling, so searchWake is set instead and makes the running search do another round
// where it would have stopped.
void RemoteUpdater::startSearch()
{
    std::lock_guard lock(searchMutex);
    searchStopped = false;
    if (searchRunning) {
        searchWake = true;
        log("-> ufwcmd 0,0: a search is under way, it goes on");
        return;
    }
    searchRunning = true;
    sendCommand("ufwcmd 0,0");
}

// Decides under searchMutex whether to query again or stop, so a startSearch from another thread
// comes either before the decision and wakes it, or after it and starts anew.
void RemoteUpdater::continueSearch(bool again)
{
    std::lock_guard lock(searchMutex);
    // The wake is consumed only when again is false; a request that arrives while the search would
    // go on anyway is kept for the round that wants to stop.
    if (again || std::exchange(searchWake, false)) {
        log("-> ufwcmd 0,0: Check uid again -> ufwcmd 0,0");
        sendCommand("ufwcmd 0,0");
        return;
    }
    searchRunning = false;
    searchStopped = true;
}

void RemoteUpdater::endSearch()
{
    std::lock_guard lock(searchMutex);
    searchRunning = false;
    searchWake = false;
    searchStopped = false;
}

// Continues the search whether or not the prop obeyed. The query is sent directly because
// searchRunning is still set and startSearch would only set the wake flag.
void RemoteUpdater::onSendAwayReply()
{
    if (!pause(sendAwayPauseMs))
        return;
    log("-> ufwcmd 2,: continue to search for devices -> ufwcmd 0,0");
    sendCommand("ufwcmd 0,0");
}

void RemoteUpdater::onConnectReply(const RemoteCmdList& reply, const std::string& exitText)
{
    const std::string uid = getSlaveUidText();
    if (!reply.ok) {
        repeatCommand(reply.command, "Can't connect to: " + uid + " unit " + exitText);
        return;
    }
    repeatCount = 0;
    log("-> ufwcmd 1,: Device connected, check HSR: " + uid + " -> ufwcmd 6," + uid);
    sendCommand("ufwcmd 6," + uid);
}

// Packet transfer is used only if both the prop and the remote support it. For example, the word
// 0x200001 has the capability bit set, while 0x1FFFFF has not.
void RemoteUpdater::onCapabilityReply(const RemoteCmdList& reply)
{
    if (!reply.ok) {
        repeatCommand(reply.command, "Error bad result check HSR");
        return;
    }
    repeatCount = 0;
    // Cleared only after a good reply: a repeated query must come back to this handler, while the
    // next "ufwcmd 6," after it belongs to onResultReply.
    hsrCheckPending.exchange(false);
    const bool propTakesPackets = (propboot::readWord(ufwRest(reply)) & hsrCapabilityBit) != 0;
    log(std::string("-> ufwcmd 6,: ") +
        (propTakesPackets ? "Slave device supports HSR update" : "Slave device does not support the HSR update"));
    const bool remoteTakesPackets = cmdQueue->rqFirmware && cmdQueue->rqFirmware->isHsrUpdateEnabled();
    hsr.exchange(propTakesPackets && remoteTakesPackets);
    log(std::string("-> ufwcmd 6,: ") +
        (remoteTakesPackets ? "Remote device supports HSR update" : "Remote device does not support the HSR update"));
    const std::string uid = getSlaveUidText();
    log("-> ufwcmd 6,: check CPUID -> ufwcmd 9, " + uid);
    sendCommand("ufwcmd 9," + uid);
}

// Checks that the connected prop fits the selected firmware, then goes to the bootloader version
// if the image is still to be chosen, or straight to the address if it was loaded by hand.
void RemoteUpdater::onCpuIdReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        repeatCommand(reply.command, "reading CPUID failed" + exitText);
        return;
    }
    const std::string rest = ufwRest(reply);
    cpuId = static_cast<uint32_t>(propboot::readWord(rest));
    const RemoteType type = cmdQueue->rqFirmware ? cmdQueue->rqFirmware->remoteKind.load() : RemoteType::Classic;
    hsrFw.setPacketSizeByCpuId(cpuId, type);
    log("-> ufwcmd 9,: CPUID : " + rest);
    // An accepted reply with the id 0 counts as a failed read and is repeated like one.
    if (cpuId == 0) {
        repeatCommand(reply.command, "reading CPUID failed" + exitText);
        return;
    }
    int kind = fwSelection;
    // Without a firmware configuration nothing matches, so the prop is treated as the wrong
    // device. The match may also change kind, which is stored back into fwSelection.
    const bool matches = cmdQueue->firmwareConfig && cmdQueue->firmwareConfig->cpuIdMatchesWithSelection(cpuId, kind);
    fwSelection = kind;
    const std::string uid = getSlaveUidText();
    if (matches) {
        repeatCount = 0;
        if (autoFirmware) {
            log("-> ufwcmd 9,: CPUID is ok, check bootloader -> ufwcmd 10," + uid);
            sendCommand("ufwcmd 10," + uid);
        } else {
            log("-> ufwcmd 9,: CPUID is ok, load App Address -> ufwcmd 4," + uid);
            sendCommand("ufwcmd 4," + uid);
        }
        return;
    }
    log("-> ufwcmd 9,: Wrong selected device");
    if (isBatch()) {
        repeatCommand(reply.command, "Wrong selected device" + exitText);
        return;
    }
    // A manual run ends with the prop back in its application, and as the failure it is.
    endOfUpdateSlaveFw(true);
    finish(makeFailedText(getFinishTitle(), "Wrong selected device" + exitText), true);
}

// Reads the version, settles the transfer method and chooses the image from the CPU id, the
// version and the selection, then asks for the address.
void RemoteUpdater::onBootloaderReply(const RemoteCmdList& reply, const std::string& exitText)
{
    if (!reply.ok) {
        repeatCommand(reply.command, "reading bootloader version failed" + exitText);
        return;
    }
    // Only the low 16 bits are the version: a word of 0x13146 gives 0x3146, which already requires
    // packets, while 0x3145 leaves the method as the capability check set it.
    bootloaderVersion = static_cast<uint32_t>(propboot::readWord(ufwRest(reply)) & 0xFFFF);
    log("-> ufwcmd 10,: Bootloader version: " + propboot::hexText(bootloaderVersion));
    const bool remoteTakesPackets = cmdQueue->rqFirmware && cmdQueue->rqFirmware->isHsrUpdateEnabled();
    if (bootloaderVersion >= hsrOnlyBootloader) {
        // Overrides the capability check, even if the prop's word lacked the bit. If the remote
        // cannot send packets, a repeat would change nothing, so the run fails at once.
        hsr.exchange(true);
        log("-> ufwcmd 10,: Secondary HSR check: Hsr method is required");
        if (!remoteTakesPackets) {
            const std::string text = "Your remote control model is outdated and does not\n"
                                     "support the quick update method required.";
            log("-> ufwcmd 10,: " + text);
            failWithDetail(text);
            return;
        }
    }
    if (bootloaderVersion == 0) {
        repeatCommand(reply.command, "reading bootloader version failed" + exitText);
        return;
    }
    repeatCount = 0;
    const int kind = fwSelection;
    std::string image;
    std::string fileName;
    std::string title = "Updating application...";
    std::string endTitle = "The update of the application has been finished!";
    const auto& config = cmdQueue->firmwareConfig;
    // The order matters: the CPU id is asked first, then the bootloader version, and the
    // application is taken only if neither calls for a bootloader image.
    if (config && config->needOldZizovi(cpuId, kind)) {
        bootloaderMode = true;
        fileName = config->getOldZizoviFileName(kind);
        image = config->getOldZizoviFileData(kind);
    } else if (config && config->needZizovi(bootloaderVersion, kind)) {
        bootloaderMode = true;
        fileName = config->getZizoviFileName(bootloaderVersion, kind);
        image = config->getZizoviFileData(bootloaderVersion, kind);
    } else if (config) {
        fileName = config->getAppFileName(kind);
        image = config->getAppFileData(kind);
    }
    if (bootloaderMode) {
        title = "Uploading bootloader...";
        endTitle = "The upload of the bootloader has been finished!";
    }
    {
        // Both titles and the file name change under one lock, so a reader holding it never sees a
        // mix of the old and new choice.
        std::lock_guard lock(mutex);
        updateTitle = title;
        finishTitle = endTitle;
        fwFileName = fileName;
    }
    const std::string uid = getSlaveUidText();
    // Reached with an empty image when there is no configuration or it returned no data.
    if (image.empty()) {
        // A manual run too ends as the failure it is; the prop goes back to its application.
        endOfUpdateSlaveFw(true);
        finish(makeFailedText(endTitle, "ERROR Can't load firmware"), true);
        return;
    }
    loadSlaveFirmware(image);
    log("-> ufwcmd 10,: FW ready, load App Address -> ufwcmd 4," + uid);
    sendCommand("ufwcmd 4," + uid);
}

} // namespace ks
