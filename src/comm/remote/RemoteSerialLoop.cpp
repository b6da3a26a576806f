// The remote's serial loop: write each queued command, read its reply, hand it to the record.
#include "comm/AbstractSerial.h"
#include "comm/remote/RemoteDevice.h"
#include "core/AppClock.h"
#include "core/StatusMessages.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"

namespace ks {
namespace {

using Clock = std::chrono::steady_clock;

// The line without its terminator; a remote that ends lines with LF alone reads the same.
std::string withoutLineEnd(const std::string& line)
{
    size_t end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    return line.substr(0, end);
}

bool isFinalLine(const std::string& line)
{
    return line.rfind("CMD>", 0) == 0 || line.rfind("CFG>", 0) == 0;
}

} // namespace

void RemoteDevice::serialLoop(std::stop_token stop)
{
    loopStop = std::move(stop);
    serialThreadId = std::this_thread::get_id();
    while (running && !loopStop.stop_requested()) {
        // Set before the record leaves the queue, so that an empty queue and a clear flag
        // together mean every reply handler has run.
        busy = true;
        std::optional<RemoteCmd> record = cmdQueue->popFront();
        if (!record) {
            busy = false;
            // The firmware update runs here, between records: during an update the queue is
            // locked and empty, and the upload holds the loop until it ends. A new record ends
            // the wait; a stop is seen within one wait.
            updater->updateFwLoop(loopStop);
            cmdQueue->waitForRecord(std::chrono::milliseconds(idlePauseMs));
            continue;
        }
        process(*record);
    }
}

bool RemoteDevice::writeCommand(const std::string& text)
{
    const std::string line = text + "\n";
    const auto port = getSerial();
    return port && port->write(line) == line.size();
}

void RemoteDevice::process(RemoteCmd& record)
{
    const bool written = (record.leadIn.empty() || writeCommand(record.leadIn)) && writeCommand(record.command);
    // Nothing answers a command that never went out. The pause keeps a procedure that asks again
    // at once from spinning on a port that is gone.
    pauseMs(written ? record.delayBeforeReadMs : lostPortPauseMs);
    if (!record.noReply) {
        RemoteCmdList reply = written ? readReply(record) : RemoteCmdList(record.command, "", record.noEcho);
        if (running) {
            handleReply(record, std::move(reply));
        } else if (record.callbackAlways) {
            // Stopped mid-command: whoever waits for the outcome learns it never came.
            record.dispatch(RemoteCmdList(record.command, "", record.noEcho));
        }
    }
    if (record.releaseLock)
        releaseLocks();
}

void RemoteDevice::handleReply(const RemoteCmd& record, RemoteCmdList reply)
{
    if (!reply.returned && !reply.noResponse) {
        // Neither an answer nor silence (lines of another command, an echo that did not match):
        // a procedure waiting on it must still hear that it failed.
        KS_LOG_I(utils::getThreadPrefix() << "COM <<< " << record.command << " unusable reply: "
                                          << utils::printableExcerpt(reply.reply, excerptBytes));
        reply.noResponse = true;
    }
    if (reply.returned) {
        liveSilenceTold = false;
        noteAnswer(record);
        record.dispatch(reply);
        pauseMs(record.delayAfterMs);
        if (record.retryOnError1 && reply.error == "Error 1") {
            if (record.error1Retries < RemoteCmd::maxError1Retries) {
                RemoteCmd again = record;
                ++again.error1Retries;
                cmdQueue->pushFront(again);
                pauseMs(10);
            } else {
                KS_LOG_I(utils::getThreadPrefix() << "COM <<< " << record.command << " still Error 1 after "
                                                  << record.error1Retries << " retries, given up");
            }
        }
        sendFollowUp(record);
    }
    if (reply.noResponse) {
        // A fragment of the echo (a port that died mid-line) must not rename the command: the
        // callbacks tell their commands apart by it, and one that matches none would leave its
        // procedure waiting for good.
        reply.command = record.command;
        KS_LOG_I(utils::getThreadPrefix() << "COM <<< " << record.command << " NOT RESPONDING!");
        // A transfer holding the remote keeps asking through its own retries and watchdog, but
        // the screens must not show a silent remote as answering meanwhile.
        if (record.command == "minfo" || (uploader && uploader->uploading))
            notResponding.exchange(true);
        if (record.live.isLive()) {
            // The user pressed something that did not reach the props: say so once, and show the
            // remote as not answering until it answers again.
            notResponding.exchange(true);
            if (!liveSilenceTold.exchange(true))
                pushStatusResult(notAnsweredText());
            // Asked at once whether it is back, rather than at the next discovery pass.
            initialize();
        }
        if (record.callbackAlways)
            record.dispatch(reply);
    }
}

void RemoteDevice::noteAnswer(const RemoteCmd& record)
{
    lastAnswerTime = appElapsedSeconds();
    // "minfo" brings the remote back through its own handler, with the pause after a silence.
    if (record.command == "minfo")
        return;
    // Any answer, a live command's too: the remote counts again at once, and its props are read
    // again, as they may have changed while it was silent.
    if (notResponding.exchange(false))
        initialize();
}

void RemoteDevice::releaseLocks()
{
    if (auto port = getSerial())
        port->busy.exchange(false);
    if (uploader)
        uploader->uploading = false;
    cmdQueue->unlock();
}

void RemoteDevice::sendFollowUp(const RemoteCmd& record)
{
    if (record.followUp.empty())
        return;
    for (int attempt = 1; attempt <= followUpAttempts; ++attempt) {
        const RemoteCmd followUp(record.followUp);
        if (!writeCommand(followUp.command)) {
            KS_LOG_I(utils::getThreadPrefix() << "COM >>> " << record.followUp << " not sent, the port is gone");
            return;
        }
        if (readReply(followUp).ok || !running)
            return;
        if (attempt < followUpAttempts && !pauseMs(followUpPauseMs))
            return;
    }
    KS_LOG_I(utils::getThreadPrefix() << "COM <<< " << record.followUp << " not confirmed after "
                                      << followUpAttempts << " attempts");
}

bool RemoteDevice::portHasBytes(AbstractSerial* port)
{
    return port && port->available() > 0;
}

RemoteCmdList RemoteDevice::readReply(const RemoteCmd& record)
{
    // A swapped port takes over from the next record on.
    const std::shared_ptr<AbstractSerial> port = getSerial();
    std::string command = record.command;
    std::string collected;
    bool echo = false;
    bool end = false;
    // Everything read for this reply, lines before the echo included, for the flood limit.
    size_t taken = 0;
    std::string head;
    bool flooded = false;
    // A line whose end has not arrived yet is finished by the next read.
    std::string partial;

    auto handleLine = [&](const std::string& line) {
        updater->testBootResponse(record.command, line);
        cmdQueue->callbackListenLines(line);
        const std::string trimmed = withoutLineEnd(line);
        if (listenGroup)
            collectGroupAddress(trimmed);
        if (!echo && !record.noEcho) {
            if (trimmed == command) {
                echo = true;
            } else if (command.size() >= 3 && !trimmed.empty() && command.find(trimmed) != std::string::npos) {
                // The remote echoed only part of the command.
                echo = true;
                command = trimmed;
            } else {
                return;
            }
        }
        collected += line;
        if (isFinalLine(line))
            end = true;
    };

    for (int pass = 0; pass < record.readAttempts && running && !end && !flooded; ++pass) {
        const auto passStart = Clock::now();
        while (!end && running && portHasBytes(port.get())) {
            const std::string chunk = port->readLine();
            if (chunk.empty())
                break;
            taken += chunk.size();
            if (head.size() < excerptBytes)
                head += chunk.substr(0, excerptBytes - head.size());
            partial += chunk;
            if (partial.back() == '\n') {
                handleLine(partial);
                partial.clear();
            }
            // Only a reply still under way is a flood: a whole one stands, however long its pass
            // took on a machine that left the thread waiting.
            const auto passTime = Clock::now() - passStart;
            if (!end && (taken > maxReplyBytes || passTime > std::chrono::milliseconds(maxPassMs.load()))) {
                flooded = true;
                break;
            }
        }
        // A finished reply is handed over at once; the pause is for a remote still answering.
        if (!end)
            pauseMs(passPauseMs);
    }
    if (flooded) {
        KS_LOG_I(utils::getThreadPrefix() << "COM <<< " << record.command << " the remote keeps sending, reply cut after "
                                          << taken << " bytes: " << utils::printableExcerpt(head, excerptBytes));
        return RemoteCmdList(record.command, "", record.noEcho);
    }
    if (!partial.empty() && running)
        handleLine(partial);
    return RemoteCmdList(command, collected, record.noEcho);
}

} // namespace ks
