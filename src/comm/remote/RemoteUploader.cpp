// The transfer's reply handler, its end and the stall watchdog.
#include "comm/remote/RemoteUploader.h"

#include "comm/AbstractSerial.h"
#include "comm/SerialDevice.h"
#include "comm/UploadTally.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "core/AppClock.h"
#include "core/StatusMessages.h"
#include "fw/Log.h"
#include "utils/Time.h"

#include <sstream>

namespace ks {

RemoteUploader::RemoteUploader(std::shared_ptr<RemoteCmdQueue> cmdQueue, std::shared_ptr<SlaveList> slaveList,
                               Clock clock)
    : cmdQueue(std::move(cmdQueue)), slaveList(std::move(slaveList)), clock(std::move(clock))
{
    // Captures the bare `this`, and queued commands keep copies of it, so the uploader has to
    // outlive every command that can still be answered.
    callbackUploading = [this](RemoteCmdList reply) { uploadingControl(std::move(reply)); };
}

double RemoteUploader::now() const
{
    return clock ? clock() : appElapsedSeconds();
}

// Without firmware data the result is -1, which lies below any real date, so date comparisons
// treat such a remote as an old one.
int RemoteUploader::remoteDate() const
{
    return cmdQueue && cmdQueue->rqFirmware ? cmdQueue->rqFirmware->firmwareDate.load() : -1;
}

RemoteType RemoteUploader::remoteKind() const
{
    return cmdQueue && cmdQueue->rqFirmware ? cmdQueue->rqFirmware->remoteKind.load() : RemoteType::Classic;
}

RemoteUploadContainerRef RemoteUploader::getContainer() const
{
    // The lock covers only the copying of the pointer. The caller shares ownership afterwards, but
    // the fields behind it still change under transferMutex.
    std::lock_guard lock(transferMutex);
    return container;
}

// Sending the file is the first half of the second-chip update, so 80 percent of the transfer
// shows as 40. Reads the container without locking; the caller must hold transferMutex.
void RemoteUploader::updateOtaProgress()
{
    if (otaUpdating && container && container->slave)
        otaProgress = container->slave->uploadProgress / 2;
}

// Steps the transfer on by one reply. The phase tells which command was answered; each branch
// sends the next one, repeats it, or notes a failure and goes on to the bank list. The mutex is
// held throughout, which is why the transfer is ended through quitUploadingLocked().
void RemoteUploader::uploadingControl(RemoteCmdList reply)
{
    std::lock_guard lock(transferMutex);
    if (!container)
        return;
    auto& c = *container;
    c.stats << "Queue size: " << (cmdQueue ? cmdQueue->size() : 0) << "\n" << reply.command << "\n"
            << "Status: " << (reply.returned ? " is Done  " : "") << (reply.ok ? " is OK  " : " is NOT OK  ")
            << (reply.noResponse ? " Not Responding " : "") << "\n";
    for (const auto& line : reply.lines)
        c.stats << line.raw << "\n";
    c.stats << "\n";
    // Failed replies count as activity too: the watchdog looks for silence, while errors are
    // limited by the repeat counts.
    lastActivity = now();

    switch (c.phase.load()) {
    case InitUpload:
        if (reply.ok) {
            c.sendHexBlock(0);
            c.createFileTime = now() - c.startTime;
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            // A file that could not be announced skips the block, close and erase steps. The bank
            // list is still read, and the message keeps the transfer counted as failed.
            c.message = "ERROR: Can't write data";
            c.sendLoadBanks();
        }
        break;
    case UploadingData:
        if (reply.ok) {
            // The remote names the byte offset it wants next. After block 128 an R of 256 moves
            // on, an R of 128 asks for the same block again, and one at or past the end makes
            // sendHexBlock() close the file.
            const int next = reply.getLine("HRQ").getValueInt("R", 0);
            if (next >= 0) {
                c.sendHexBlock(next);
                updateOtaProgress();
                c.addBlockToStatistics(next);
            } else {
                c.checkFile();
            }
        } else {
            c.checkFile();
        }
        break;
    case CloseFile:
        if (reply.ok) {
            if (remoteKind() == RemoteType::Pro)
                utils::sleepMs(RemoteUploadContainer::closePauseMs);
            // A failed transfer leaves the bank's old show in place.
            if (c.message.empty() && c.needEraseBank())
                c.sendEraseOldShow();
            else
                c.sendLoadBanks();
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            // A stall the watchdog closed is the first failure; it stays the news.
            if (c.message.empty())
                c.message = "ERROR: Can't map bank";
            c.sendLoadBanks();
        }
        break;
    case CheckFile:
        if (reply.ok) {
            const RemoteCmdLine hrq = reply.getLine("HRQ");
            const int next = hrq.getValueInt("R", 0);
            const int stored = hrq.getValueInt("S", 0);
            // Fewer bytes reserved than announced, say S = 600 for a file of 1000, cannot hold the
            // file, so the transfer is closed as failed instead of being resumed.
            if (stored >= 0 && static_cast<uint64_t>(stored) < c.totalBytes) {
                c.forceCloseFile();
                // Setting this after the close was queued is early enough: the reply to the close
                // cannot be handled until this handler releases transferMutex.
                c.message = "ERROR: Bad memory allocation\n\nTry Format memory button.";
            } else if (next >= 0) {
                c.sendHexBlock(next);
                updateOtaProgress();
                ++c.checkFileCalls;
            } else {
                c.checkFile();
            }
        } else {
            c.checkFile();
        }
        break;
    case EraseOldShow:
        // An erase that keeps failing does not fail the transfer; the bank list read next decides
        // whether the show arrived.
        if (reply.ok || !c.sendCommandAgain(commandLimit, true))
            c.sendLoadBanks();
        break;
    case LoadBanks:
        if (reply.ok) {
            c.checkBanksReply(reply);
            c.sendLoadMemory(LoadMemory);
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            // The step that failed first is the news, and what the bank holds is no longer known.
            c.setSlaveMessage(c.message.empty() ? "ERROR: Can't load banks" : c.message);
            c.markBankUnknown();
            quitUploadingLocked();
        }
        break;
    case LoadMemory:
        if (reply.ok) {
            c.loadMemoryReply(reply);
            quitUploadingLocked();
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            // Goes to the prop only and leaves the container's message alone: the bank list has
            // been read by now, so a confirmed show still counts as uploaded.
            c.setSlaveMessage("ERROR: Can't load memory size");
            quitUploadingLocked();
        }
        break;
    case OtaCheckFileList:
    case OtaEraseFile:
    case OtaLoadMemory:
        otaPrepareControl(c, reply);
        break;
    default:
        break;
    }
}

void RemoteUploader::quitUploading()
{
    std::lock_guard lock(transferMutex);
    quitUploadingLocked();
}

// The caller must hold transferMutex. A transfer with a bank gives the remote back here; one
// without a bank is the second-chip file, whose run goes on after the transfer.
void RemoteUploader::quitUploadingLocked()
{
    if (!container)
        return;
    if (auto& slave = container->slave) {
        slave->uploadPending = false;
        slave->uploading = false;
        slave->uploadProgress = -1;
    }
    if (container->bank != -1) {
        KS_LOG_I("End of upload");
        // Written before the release, so whoever sees the remote free also sees the outcome.
        container->writeStatistics();
        // Retired before the queue is unlocked, so a late reply cannot reach a transfer that
        // starts as soon as the port is free.
        container->retire();
        if (cmdQueue && cmdQueue->serial)
            cmdQueue->serial->busy.exchange(false);
        uploading = false;
        if (cmdQueue)
            cmdQueue->unlock();
    } else {
        // The second-chip update keeps the port for its finish sequence, which reports the outcome
        // whatever became of the transfer.
        uploading = false;
        KS_LOG_I("End of upload");
        container->writeStatistics();
        if (otaUpdating) {
            KS_LOG_I("OTA finish sequence, change controll callback");
            // Must come before the command below, because sendCommand() copies the callback when
            // it queues. The handler running now is such a copy, so replacing the member does not
            // disturb it.
            container->callback = [this](RemoteCmdList reply) { otaFinishControl(std::move(reply)); };
            container->sendOtaCheckFileList();
        }
    }
}

// Ends whatever was running in one of three ways: the second-chip update, a transfer with a
// container, or an upload of the older remotes that is known only by the props marked as
// uploading.
void RemoteUploader::onRemoteDisconnected()
{
    std::unique_lock lock(transferMutex);
    if (otaUpdating) {
        // The loop that would carry its next command has stopped: without this end the second
        // chip's run, and the manager waiting for its report, would never finish.
        KS_LOG_I("Second-chip update failed: " << disconnectedReason);
        if (container && container->slave) {
            container->slave->uploadPending = false;
            container->slave->uploading = false;
            container->slave->uploadProgress = -1;
        }
        uploading = false;
        auto callback = releaseOtaLocked(false);
        // Unlocked before the report, so the callback can call into the uploader again without
        // waiting for a mutex its own thread holds.
        lock.unlock();
        if (callback)
            callback(makeOtaFailedText("Error, remote is disconnected"), true);
        return;
    }
    if (!uploading)
        return;
    const std::string text = "Upload to Bank " + std::to_string(bank + 1) + " failed: " + disconnectedReason;
    KS_LOG_I(text);
    // The transfer's prop, or the one the older remotes' queued upload was writing: told before
    // the remote is free, as every upload's end is.
    bool told = false;
    if (container && container->slave && container->slave->uploading) {
        // The whole status text is stored as the message. It starts with the container's
        // failurePrefix() when the bank is the same, so writeStatistics() does not tell the
        // outcome a second time.
        container->message = text;
        container->setSlaveMessage(text);
        tellUploadOutcome(container->slave.get(), false, text);
        told = true;
        quitUploadingLocked();
    } else {
        if (slaveList)
            for (const auto& slave : slaveList->getSlaves(false))
                if (slave->uploading) {
                    slave->setLastMessage(text);
                    tellUploadOutcome(slave.get(), false, text);
                    told = true;
                    slave->uploadPending = false;
                    slave->uploading = false;
                    slave->uploadProgress = -1;
                }
        // The same release as at the end of a normal transfer, done by hand because
        // quitUploadingLocked() works on the container and this upload has none in use.
        if (cmdQueue && cmdQueue->serial)
            cmdQueue->serial->busy.exchange(false);
        uploading = false;
        if (cmdQueue)
            cmdQueue->unlock();
    }
    // No prop was marked as uploading, so no outcome has been told for one; the text goes to the
    // status line instead of being lost.
    if (!told)
        pushStatusResult(text);
}

// The stall watchdog, meant to be called again and again. It acts in two stages: silence while the
// file is being written first tries to close it, and silence in a later phase gives the transfer
// up.
void RemoteUploader::update()
{
    if (!uploading)
        return;
    if (remoteDate() < legacyFirmwareDate)
        return;
    // A reply being handled is a sign of life: look again next time.
    std::unique_lock lock(transferMutex, std::try_to_lock);
    // `uploading` is checked again because the transfer may have ended between the first look and
    // the lock.
    if (!lock.owns_lock() || !uploading || !container)
        return;
    auto& c = *container;
    const int phase = c.phase;
    const double idle = now() - lastActivity;
    const double limit = phase == InitUpload ? initIdleLimit : idleLimit;
    if (!(idle > limit))
        return;
    const std::string phaseText = "Upload phase: " + uploadPhaseText(phase);
    std::ostringstream idleText;
    idleText << " idle time: " << idle;
    const std::string tail = "\n\nTry Reset remote button.";
    // In these phases the file has not been closed yet. The forced close moves the phase to
    // CloseFile, so a second silence takes the other branch and quits.
    if (phase == InitUpload || phase == UploadingData || phase == CheckFile) {
        const std::string line = "WATCHDOG try close file " + phaseText + idleText.str();
        c.stats << "\n" << line << "\n";
        KS_LOG_I(line);
        // Gives the close command an idle time of its own; with the old value the very next call
        // would find the limit passed and quit.
        lastActivity = now();
        c.message = std::string(phase == InitUpload ? "WATCHDOG: Init Upload show interrupted\n"
                                                    : "WATCHDOG: Uploading show interrupted\n") +
                    phaseText + tail;
        // No pause on the caller's thread: the transfer has been silent for seconds already.
        c.forceCloseFile(false);
    } else {
        // A failure before this one stays the news.
        if (c.message.empty())
            c.message = "WATCHDOG: Interrupted!\n" + phaseText + tail;
        c.setSlaveMessage(c.message);
        // Past the transfer, before the bank list was read again: the bank may have changed.
        if (phase != LoadMemory)
            c.markBankUnknown();
        const std::string line = "WATCHDOG quit uploading " + phaseText + idleText.str();
        c.stats << "\n" << line << "\n";
        KS_LOG_I(line);
        quitUploadingLocked();
    }
}

// Counterpart of the release in quitUploadingLocked(): busy mark, uploading flag and queue lock
// are set here and taken back there. The queue is emptied so that commands left from before do not
// run between those of the transfer.
void RemoteUploader::takePort(SlaveDevice& slave)
{
    if (cmdQueue && cmdQueue->serial)
        cmdQueue->serial->busy.exchange(true);
    uploading = true;
    if (cmdQueue)
        cmdQueue->lock();
    slave.uploading = true;
    slave.setLastMessage("");
    if (cmdQueue)
        cmdQueue->clear();
    // The idle time starts now, so silence from before the upload does not count against it.
    lastActivity = now();
}

// `next` must not be null, as it is used at once. The old container is retired before it is
// replaced, so replies to its commands no longer reach the handler and cannot be taken for answers
// to the new transfer.
void RemoteUploader::startTransfer(RemoteUploadContainerRef next)
{
    std::lock_guard lock(transferMutex);
    if (container)
        container->retire();
    container = std::move(next);
    container->sendInitCommand();
}

} // namespace ks
