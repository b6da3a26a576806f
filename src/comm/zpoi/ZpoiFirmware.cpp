// The pixel prop's firmware update: "R55" restarts it into its boot loader, which comes back on
// a new port; each firmware line goes out with a CR and is confirmed by "O" alone, or refused by
// an answer holding an "E" and sent again.
#include "comm/AbstractSerial.h"
#include "comm/BootLoaderReplies.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/AppClock.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"
#include "utils/UpdateTexts.h"

#include <algorithm>
#include <optional>

namespace ks {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Bytes left over before the upload that are read and logged at most.
constexpr size_t maxLeftoverBytes = 64 * 1024;
// Bytes of one line's answer taken in one pass: a boot loader that keeps talking cannot hold it.
constexpr size_t maxReplyBytes = 4096;
// An answer that came without its line end is whole after this much silence.
constexpr std::chrono::milliseconds answerQuietGap{50};

} // namespace

bool ZpoiDevice::isUpdatingFw()
{
    return updatingFw;
}

void ZpoiDevice::onDisconnected()
{
    KS_LOG_I("Pixel prop disconnected: " << getPortName());
    // A boot loader restarts as soon as it has confirmed the last line: its port may be seen gone
    // before the upload worker has taken that confirmation. The worker tells how the run ended
    // (stopped with the device disconnected, it reports so); only a run without it is failed here.
    const int progress = fwProgress;
    if (fwRunning && progress >= 1 && progress <= 99 && runningWorkerCount() == 0)
        failFw("Error, device is disconnected");
}

void ZpoiDevice::update()
{
    if (!updatingFw || appElapsedSeconds() - bootWaitStart.load() <= bootPortLimit)
        return;
    if (!updatingFw.exchange(false))
        return;
    KS_LOG_I("Zpoi boot loader not found in time, update FW aborted: " << getPortName());
    failFw("Error, the device did not restart in boot mode");
    endFwRun();
}

void ZpoiDevice::setUpdateFw(const std::string& fwText, const std::string& fileName, FwFinishCallback callbackFinish)
{
    KS_LOG_I("Set update Zpoi FW");
    if (fwRunning) {
        // The run under way keeps its own report.
        if (callbackFinish)
            callbackFinish(makeFailedText("Error, device is busy", ""), true);
        return;
    }
    {
        std::lock_guard lock(fwMutex);
        fwCallback = std::move(callbackFinish);
        fwName = fileName;
    }
    fwReported = false;
    // The lock as well as the flag: a worker past its busy flag may still be talking to the prop.
    PortSession session = PortSession::enterNow(serial, portMutex, portLink);
    if (!session.claimed()) {
        failFw("Error, device is busy");
        return;
    }
    std::vector<std::string> lines = boot::splitFirmwareLines(fwText);
    if (lines.empty()) {
        failFw("Error, firmware file is empty");
        return;
    }
    fwProgress = 0;
    {
        std::lock_guard lock(fwMutex);
        fwLines = std::move(lines);
    }
    fwRunning = true;
    // The port stays busy through the restart: nothing else may talk to the prop until the upload
    // worker ends.
    session.keepBusy();
    if (inBootLoader) {
        // Its boot loader listens on this very port already: no restart, no new port to wait for.
        // The worker takes the port lock once this session lets it go.
        KS_LOG_I("Zpoi in its boot loader, update FW at once: " << getPortName());
        if (!startFwWorker()) {
            failFw("Error, device is disconnected");
            endFwRun();
        }
        return;
    }
    bootWaitStart = appElapsedSeconds();
    updatingFw = true;
    if (!send("R55\n"))
        KS_LOG_I("The prop did not take R55: " << getPortName());
}

void ZpoiDevice::updateFw(std::shared_ptr<AbstractSerial> bootPort)
{
    if (!bootPort || !updatingFw.exchange(false)) {
        KS_LOG_I("Zpoi boot port not taken, no update waits for it");
        return;
    }
    // The wrapper everyone holds takes the new port, so the main thread and the device list never
    // see the device's port change under them.
    serial->adopt(*bootPort);
    serial->busy = true;
    {
        // Known by the port it is on: the one it left may go to another prop.
        std::lock_guard lock(textMutex);
        portName = serial->getPortName();
    }
    inBootLoader = true;
    KS_LOG_I("Update Zpoi FW");
    if (!startFwWorker()) {
        failFw("Error, device is disconnected");
        endFwRun();
    }
}

bool ZpoiDevice::startFwWorker()
{
    ++fwWorkersActive;
    // Counted out once tUpdateFw has returned or thrown, its port lock released with it.
    const bool started = workers.start([this](std::stop_token stop) {
        struct CountOut {
            std::atomic<int>& count;
            ~CountOut() { --count; }
        } countOut{fwWorkersActive};
        tUpdateFw(stop);
    });
    if (!started)
        --fwWorkersActive;
    return started;
}

void ZpoiDevice::abortBootPortWait()
{
    if (!updatingFw.exchange(false))
        return;
    failFw("Error, the device did not restart in boot mode");
    endFwRun();
}

bool ZpoiDevice::cancelBootPortWait()
{
    if (!updatingFw.exchange(false))
        return false;
    KS_LOG_I("Zpoi FW update stopped before its boot loader came: " << getPortName());
    // Nothing was written: no report, and no progress shown.
    fwReported = true;
    fwProgress = -1;
    endFwRun();
    return true;
}

void ZpoiDevice::tUpdateFw(const std::stop_token& stop)
{
    std::unique_lock lock(portMutex);
    KS_LOG_I(utils::getThreadPrefix() << "Update Zpoi FW thread begin");
    std::vector<std::string> lines;
    {
        std::lock_guard fwLock(fwMutex);
        lines = fwLines;
    }
    if (lines.empty()) {
        endFwRun();
        return;
    }

    KS_LOG_I("Clear buffer");
    std::string leftover;
    for (size_t taken = 0; taken < maxLeftoverBytes && serial->available() > 0; ++taken) {
        const std::string byte = serial->read();
        if (byte.empty())
            break;
        leftover += byte;
    }
    if (!leftover.empty())
        KS_LOG_I(utils::printableExcerpt(leftover, 200));
    KS_LOG_I("Lines size: " << lines.size());

    int errors = 0;
    boot::ZpoiAnswerReader reader;
    const float step = 100.0f / static_cast<float>(lines.size());
    // The way the run ended: empty for success, else the error for the report ("" while stopped).
    std::optional<std::string> failure;
    for (size_t i = 0; i < lines.size() && !failure; ++i) {
        const int percent = static_cast<int>(step * static_cast<float>(i));
        const std::string text = lines[i] + "\r";
        for (int resends = 0;; ++resends) {
            if (stop.stop_requested()) {
                failure = "";
                break;
            }
            if (resends > maxLineResends) {
                KS_LOG_I("The boot loader refused a line " << resends << " times");
                failure = "Error, the device refused the firmware";
                break;
            }
            // Straight to the port, past the traffic log.
            if (serial->macWrite(text, 0) != text.size()) {
                failure = "Error, cannot write data";
                break;
            }
            const auto written = SteadyClock::now();
            // A piece of an answer left before this line was sent answers nothing of it.
            reader.clear();
            std::string reply;
            auto lastByte = written;
            boot::ZpoiAnswer answer = boot::ZpoiAnswer::None;
            while (answer == boot::ZpoiAnswer::None) {
                if (serial->available() > 0) {
                    std::string chunk;
                    while (answer == boot::ZpoiAnswer::None && chunk.size() < maxReplyBytes &&
                           serial->available() > 0) {
                        const std::string byte = serial->read();
                        if (byte.empty())
                            break;
                        chunk += byte;
                        answer = reader.take(byte[0]);
                    }
                    // The LF of an answer's CR LF is read with it: nothing of the answer is left on
                    // the port once the last line is taken.
                    if (answer != boot::ZpoiAnswer::None && chunk.back() == '\r' && serial->available() > 0)
                        chunk += serial->read();
                    if (reply.size() < maxReplyBytes)
                        reply += chunk;
                    lastByte = SteadyClock::now();
                    KS_LOG_I("upload response << " << utils::markLineEnds(utils::printableExcerpt(reply, 200)));
                    continue;
                }
                const auto now = SteadyClock::now();
                // An answer without its line end is whole once the boot loader has gone quiet.
                if (reader.isOpen() && now - lastByte >= answerQuietGap) {
                    answer = reader.end();
                    continue;
                }
                const auto left = fwLineLimit - (now - written);
                if (left <= SteadyClock::duration::zero()) {
                    answer = reader.end();
                    break;
                }
                // Stopped, what the boot loader said so far still counts: its port may have gone
                // right after its last confirmation.
                if (stop.stop_requested()) {
                    answer = reader.end();
                    break;
                }
                const auto wait = reader.isOpen() ? std::min(left, answerQuietGap - (now - lastByte)) : left;
                // A port that went ends the wait at once: closed, or hung up (ready to read with
                // nothing to read).
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
                const bool ready = serial->waitForInput(static_cast<int>(std::max<int64_t>(ms, 1)));
                if (ready ? serial->available() == 0 : !serial->isOpen()) {
                    // The read that follows a hang-up tells it: the port counts as failed before
                    // the run reports its end, so that nothing takes the prop for still there.
                    if (ready && !serial->hasFailed())
                        serial->read();
                    // What came before the port went is all of the answer.
                    answer = reader.end();
                    break;
                }
            }
            if (answer == boot::ZpoiAnswer::Confirmed) {
                fwProgress = percent;
                KS_LOG_I(percent << "%");
                updateFlag = true;
                break;
            }
            if (answer == boot::ZpoiAnswer::Refused) {
                KS_LOG_I("ERORR");
                ++errors;
                continue;
            }
            if (stop.stop_requested()) {
                failure = "";
                break;
            }
            KS_LOG_I("End of limit for read OK, errors: " << errors);
            failure = serial->hasFailed() ? "Error, device is disconnected" : "Error, cannot read data";
            break;
        }
    }
    if (!failure) {
        fwProgress = 100;
        inBootLoader = false;
        finishFw(makeSuccessText("The update of the firmware has been finished!",
                                 "Now you can disconnect your ZPOI device."),
                 false);
        KS_LOG_I("Upload done, errors: " << errors);
    } else if (!failure->empty()) {
        failFw(*failure);
    } else {
        KS_LOG_I("Zpoi FW upload stopped");
        if (disconnected)
            failFw("Error, device is disconnected");
    }
    endFwRun();
}

void ZpoiDevice::endFwRun()
{
    serial->busy = false;
    fwRunning = false;
}

void ZpoiDevice::finishFw(const FormatedText& text, bool isError)
{
    if (fwReported.exchange(true))
        return;
    FwFinishCallback callback;
    {
        std::lock_guard lock(fwMutex);
        callback = fwCallback;
    }
    if (callback)
        callback(text, isError);
}

void ZpoiDevice::failFw(const std::string& error)
{
    finishFw(makeFailedText(error, ""), true);
}

FormatedText ZpoiDevice::getUpdateText() const
{
    std::lock_guard lock(fwMutex);
    return utils::makeUpdateFileText("Updating ZPOI chip...", fwName);
}

FormatedText ZpoiDevice::makeFailedText(const std::string& error, const std::string& detail)
{
    return utils::buildFailedText(error, detail);
}

FormatedText ZpoiDevice::makeSuccessText(const std::string& title, const std::string& message)
{
    return utils::buildSuccessText(title, message);
}

} // namespace ks
