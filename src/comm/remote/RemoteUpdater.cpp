/*
 * Runs a remote's own firmware update as a set of flags that the serial loop steps through.
 * setUpdateFw checks the input, locks the queue and leaves the lines with `startPending` set; the
 * next updateFwLoop call sends the restart command and, once `inBootMode` is set, uploads. A
 * classic remote gets through this in one call, while a new-type remote needs a later one, after
 * onBootPortReconnected. Outcomes are reported through finish, which lets one report per run out,
 * and endRun then frees the queue and `running`. The rest prepares a radio prop's image and builds
 * the texts for the screens.
 */
#include "comm/remote/RemoteUpdater.h"

#include "comm/AbstractSerial.h"
#include "comm/BootLoaderReplies.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "core/AppClock.h"
#include "fw/Log.h"
#include "utils/Base64.h"
#include "utils/SerialUtils.h"
#include "utils/Time.h"
#include "utils/UpdateTexts.h"
#include "utils/WorkerSet.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace ks {
namespace {

constexpr int centred = 2;

// A steady clock does not jump when the system time is changed, so a line's limit stays true. Its
// zero point is arbitrary: only differences between two readings mean something.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

RemoteUpdater::RemoteUpdater(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<RemoteCmdQueue> cmdQueue,
                             MasterIdSource masterId, RefreshSlaveFwCallback callbackRefreshSlaveFw,
                             std::function<void()> callbackNotResponding)
    : pauseFunction(utils::sleepMs), lineClock(steadySeconds), serial(std::move(serial)),
      cmdQueue(std::move(cmdQueue)), masterId(std::move(masterId)),
      callbackRefreshSlaveFw(std::move(callbackRefreshSlaveFw)), callbackNotResponding(std::move(callbackNotResponding))
{
}

// Without a queue or a firmware library the remote counts as classic, which decides both the way
// into the boot loader and the form of the reset command.
bool RemoteUpdater::isNewType() const
{
    return cmdQueue && cmdQueue->rqFirmware && cmdQueue->rqFirmware->remoteKind == RemoteType::New;
}

void RemoteUpdater::setUpdateFw(const std::string& fwText, const std::string& fileName, FinishCallback finish)
{
    // The exchange tests and claims the run in one step, so two starts cannot both get past it.
    if (running.exchange(true)) {
        // The run under way keeps its own report; this caller hears why nothing started.
        KS_LOG_W("Remote firmware update refused, one is already running");
        // Called directly, not through finish(), which would reach the callback of the run under
        // way and use up its single report.
        if (finish)
            finish(makeFailedText("Error, an update is already running", ""), true);
        return;
    }
    std::vector<std::string> lines = boot::splitFirmwareLines(fwText);
    {
        std::lock_guard lock(mutex);
        fwFileName = fileName;
        updateTitle = "Updating RQ remote...";
        finishTitle = "The update of the RQ remote has been finished!";
        callbackFinish = std::move(finish);
    }
    // Cleared before the checks below, because fail() goes through finish(), which stays silent
    // once `reported` is set.
    reported = false;
    portGone = false;
    std::string failure;
    if (lines.empty())
        failure = "Error, firmware file is empty";
    else if (!inBootMode && !boot::isPlainHexId(masterId ? masterId() : std::string()))
        failure = "Error, the RQ remote's id is not known";
    if (!failure.empty()) {
        // Nothing was changed: the queue stays unlocked and the progress as it was.
        fail(failure);
        running = false;
        return;
    }
    // Locked first, then cleared, so that no ordinary command slips in between the two.
    cmdQueue->lock();
    cmdQueue->clear();
    // Set before the hand-over: once the lines are visible, the serial thread may fail the run at
    // once, and its -1 must not be overwritten by this 0.
    fwProgress = 0;
    std::lock_guard lock(mutex);
    fwLines = std::move(lines);
    startPending = true;
}

void RemoteUpdater::updateFwLoop(const std::stop_token& stop)
{
    bool start = false;
    {
        std::lock_guard lock(mutex);
        start = std::exchange(startPending, false);
    }
    if (start && !startRun(serial))
        return;

    // A stop cuts the pause short but the flags still change; upload() then sees the stop before
    // it writes its first line.
    if (switchingToBoot) {
        utils::sleepUnlessStopped(stop, std::chrono::milliseconds(switchPauseMs));
        switchingToBoot = false;
        inBootMode = true;
    }
    if (waitingForBootPort) {
        if (appElapsedSeconds() - bootWaitStart.load() > bootPortLimit) {
            KS_LOG_I("The RQ remote's boot port did not show up");
            waitingForBootPort = false;
            fail("Error, the RQ remote did not restart in boot mode");
            endRun(0);
        }
        return;
    }
    if (!inBootMode)
        return;

    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex);
        // Copied so that the upload runs without `mutex`, which getUpdateText and onDisconnected
        // need meanwhile.
        lines = fwLines;
    }
    if (lines.empty()) {
        // The boot loader is running but no update was asked for: its output is thrown away,
        // though only while no command is queued.
        if (cmdQueue->isEmpty())
            serial->clearInput();
        return;
    }

    KS_LOG_I("Clear buffer");
    std::string leftover;
    // Old input must go before the first line is written, or a confirmation left in it would count
    // for that line. The bound keeps a port that never falls silent from holding the loop here.
    for (size_t taken = 0; taken < maxLeftoverBytes && serial->available() > 0; ++taken) {
        const std::string byte = serial->read();
        if (byte.empty())
            break;
        leftover += byte;
    }
    if (!leftover.empty())
        KS_LOG_I(utils::printableExcerpt(leftover, 200));
    KS_LOG_I("Lines size: " << lines.size());

    int repeats = 0;
    switch (upload(serial, lines, stop, repeats)) {
    case Step::Done: {
        // At 100 onDisconnected no longer reports a failure, so a port that drops because of the
        // reset does not spoil a finished update.
        fwProgress = 100;
        // The reset goes out whatever else happens now: every line is in.
        std::this_thread::sleep_for(std::chrono::milliseconds(resetPauseMs));
        KS_LOG_I("End of remote update reset device - r");
        serial->write(isNewType() ? "r\n" : "=r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(resetPauseMs));
        inBootMode = false;
        std::string title;
        {
            std::lock_guard lock(mutex);
            title = finishTitle;
        }
        // The callback runs before endRun clears `running`, so an update started from inside it is
        // refused.
        finish(makeSuccessText(title, "You can now unplug the RQ remote."), false);
        break;
    }
    case Step::Failed:
        break;
    case Step::Stopped:
        KS_LOG_I("Remote firmware upload stopped");
        // Covers a port lost while the progress was still 0, which onDisconnected leaves
        // unreported. If it did report, finish() drops this second one.
        if (portGone)
            fail("Error, remote is disconnected");
        break;
    }
    endRun(repeats);
}

bool RemoteUpdater::startRun(const std::shared_ptr<AbstractSerial>& port)
{
    if (inBootMode)
        return true;
    const std::string id = masterId ? masterId() : std::string();
    if (!boot::isPlainHexId(id)) {
        fail("Error, the RQ remote's id is not known");
        endRun(0);
        return false;
    }
    const std::string command = "rst2boot " + id + "\n";
    // A short write counts as a failure too, since a cut command would not restart the remote.
    if (port->write(command) != command.size()) {
        KS_LOG_I("Error write data");
        fail("Error, cannot write data");
        endRun(0);
        return false;
    }
    if (isNewType()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(portClosePauseMs));
        bootWaitStart = appElapsedSeconds();
        // Set, with its start time, before the port closes, so that the device list finds the flag
        // when it notices the port is gone.
        waitingForBootPort = true;
        port->close();
    } else {
        switchingToBoot = true;
    }
    return true;
}

RemoteUpdater::Step RemoteUpdater::upload(const std::shared_ptr<AbstractSerial>& port,
                                          const std::vector<std::string>& lines, const std::stop_token& stop,
                                          int& repeats)
{
    // The caller has ruled out an empty list, so there is no division by zero. With 200 lines the
    // step is 0.5: confirming index 50 shows 25, and the last, index 199, shows 99. The 100 comes
    // from updateFwLoop.
    const float step = 100.0f / static_cast<float>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (stop.stop_requested())
            return Step::Stopped;
        const int percent = static_cast<int>(step * static_cast<float>(i));
        const std::string text = lines[i] + "\r";
        // Straight to the port, past the traffic log: one entry per line would flood it.
        if (port->macWrite(text, 0) != text.size()) {
            KS_LOG_I("Error write data");
            fail("Error, cannot write data");
            return Step::Failed;
        }
        const double written = lineClock();
        const double limit = static_cast<double>(lineReplyLimitMs.load()) / 1000.0;
        bool confirmed = false;
        for (;;) {
            // The clock before the port: a reply waiting when the limit passes counts, however
            // long this thread was held up before it looked.
            const double waited = lineClock() - written;
            while (port->available() > 0) {
                const std::string reply = port->readLine();
                if (boot::isRemoteLineConfirmed(reply)) {
                    fwProgress = percent;
                    confirmed = true;
                } else {
                    // Anything but a confirmation is only counted. The line is not sent again, and
                    // the limit still runs from its write.
                    ++repeats;
                }
            }
            // Comes before the stop and limit checks, so a confirmed line is not lost to either.
            if (confirmed)
                break;
            if (stop.stop_requested())
                return Step::Stopped;
            if (waited > limit) {
                KS_LOG_I("End of limit for read OK, micross, upload failed");
                fail("Error, cannot read data");
                return Step::Failed;
            }
            // Blocks until the reply comes. A port that went ends the wait at once: closed, or hung
            // up (ready to read with nothing to read).
            const int ms = static_cast<int>(std::ceil((limit - waited) * 1000.0));
            // Rounded up and at least 1 ms, so that the loop does not spin on zero-length waits
            // just before the limit. With a limit of 0.1 s and 0.0304 s waited, 69.6 becomes 70
            // ms.
            const bool ready = port->waitForInput(std::max(ms, 1));
            if (ready ? port->available() == 0 : !port->isOpen()) {
                KS_LOG_I("The port is gone, upload failed");
                fail("Error, cannot read data");
                return Step::Failed;
            }
        }
    }
    return Step::Done;
}

// `running` is cleared last. Were it cleared earlier, a new setUpdateFw could get in and have its
// lines wiped and its queue unlocked here.
void RemoteUpdater::endRun(int repeats)
{
    fwProgress = -1;
    KS_LOG_I("Upload FW done, lines repeated: " << repeats);
    {
        std::lock_guard lock(mutex);
        fwLines.clear();
        // A start that arrives just after updateFwLoop looked at the flag, with the boot loader
        // already running, is uploaded in that same call; without this it would be taken up a
        // second time.
        startPending = false;
    }
    cmdQueue->unlock();
    running = false;
}

// The serial thread and the device list's thread may both report an end; the exchange lets the
// first one through. The callback is copied and called without `mutex`, so it may call back into
// methods that take it.
void RemoteUpdater::finish(const FormatedText& text, bool isError)
{
    if (reported.exchange(true))
        return;
    FinishCallback callback;
    {
        std::lock_guard lock(mutex);
        callback = callbackFinish;
    }
    if (callback)
        callback(text, isError);
}

void RemoteUpdater::fail(const std::string& error)
{
    finish(makeFailedText(error, ""), true);
}

// Each line of a "minfo" reply sets or clears the boot mode, so the last line read decides.
void RemoteUpdater::testBootResponse(const std::string& command, const std::string& line)
{
    if (command != "minfo")
        return;
    if (boot::isRemoteBootLine(line)) {
        KS_LOG_I("!!!RQ remote is in boot mode, prepared for FW update");
        inBootMode.exchange(true);
        switchingToBoot.exchange(false);
        return;
    }
    inBootMode.exchange(false);
}

void RemoteUpdater::onDisconnected()
{
    if (!running)
        return;
    portGone = true;
    bool pending = false;
    {
        std::lock_guard lock(mutex);
        pending = startPending;
    }
    // A start the worker has not taken yet never runs: the worker stops with its dropped device.
    const int progress = fwProgress;
    // Progress 0 is left out because a new-type remote's port is closed on purpose at that point;
    // the boot port limit or the stopped upload reports a real loss.
    if (pending || (progress >= 1 && progress <= 99))
        fail("Error, remote is disconnected");
}

void RemoteUpdater::onBootPortReconnected()
{
    waitingForBootPort.exchange(false);
    inBootMode.exchange(true);
}

void RemoteUpdater::setBatchEntry(std::shared_ptr<UpdaterBatchEntry> entry)
{
    std::lock_guard lock(mutex);
    batchEntry = std::move(entry);
}

// The returned pointer keeps the entry alive for the caller even if the batch replaces it
// meanwhile.
std::shared_ptr<UpdaterBatchEntry> RemoteUpdater::getBatchEntry() const
{
    std::lock_guard lock(mutex);
    return batchEntry;
}

void RemoteUpdater::setCallbackCheckTarget(SlaveUidCheck check)
{
    std::lock_guard lock(mutex);
    callbackCheckTarget = std::move(check);
}

// Returns a copy, so the check is called without `mutex` held.
SlaveUidCheck RemoteUpdater::getCallbackCheckTarget() const
{
    std::lock_guard lock(mutex);
    return callbackCheckTarget;
}

bool RemoteUpdater::loadSlaveFirmware(const std::string& image)
{
    RunLock runLock(*this);
    // Cleared before the old image is touched, so the flag does not vouch for a half-filled one.
    imageLoaded = false;
    slaveLines.clear();
    slaveLines.reserve(image.size() / lineSize + 1);
    // An image of 500 bytes gives three lines, of 192, 192 and 116 bytes. As 192 is divisible by
    // 3, a full line encodes to exactly 256 characters and only the last can lack its fill.
    for (size_t at = 0; at < image.size(); at += lineSize)
        slaveLines.push_back(utils::encodeBase64(image.substr(at, lineSize), false));
    KS_LOG_I("Base 64 container size: " << slaveLines.size());
    hsrFw.set(image);
    if (slaveLines.empty() || hsrFw.getData().empty()) {
        imageLoaded = false;
        fail("Error, firmware file is empty");
        return false;
    }
    imageLoaded = true;
    return true;
}

FormatedText RemoteUpdater::getUpdateText() const
{
    std::string title;
    std::string file;
    {
        std::lock_guard lock(mutex);
        title = updateTitle;
        file = fwFileName;
    }
    if (switchingToBoot) {
        FormatedText text;
        text.addText(title, centred);
        text.addGap(210.0f);
        text.addText("Switching to boot mode...", centred);
        return text;
    }
    return utils::makeUpdateFileText(title, file);
}

FormatedText RemoteUpdater::makeFailedText(const std::string& error, const std::string& detail)
{
    return utils::buildFailedText(error, detail + "\n\nTo use the device again, the process must finish "
                                                  "successfully.\nMove the RQ remote closer and click Retry.");
}

FormatedText RemoteUpdater::makeSuccessText(const std::string& title, const std::string& message)
{
    return utils::buildSuccessText(title, message);
}

} // namespace ks
