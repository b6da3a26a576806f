// The Zuvevu Ziv's firmware update: the starts, the phase machine of both chips and the ends.
#include "comm/remote/RemoteProUploader.h"

#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteProFirmwareText.h"
#include "core/AppClock.h"
#include "utils/SerialUtils.h"
#include "utils/UpdateTexts.h"

#include "fw/Log.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace ks {

namespace {

const char* const finishedText = "The update of the RQ zuvevu Ziv has been finished!";
const char* const readyText = "Device is ready to use.";

std::string commandDetail(const std::string& command)
{
    return "command: \"" + command + "\"";
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A file that cannot be opened gives an empty text, which the callers refuse just like an empty
// file.
std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

// The part of `share` that is reached: with a share of 50, 100 of 200 lines give 25.
int percent(float share, uint64_t total, uint64_t done)
{
    return static_cast<int>(share / static_cast<float>(total) * static_cast<float>(done));
}

} // namespace

// Claims the uploader for one update. The phase is tested and set under the same lock, so of two
// starts only one gets true. Phase 1 writes the first chip's lines and phase 2 the second chip's
// blocks; mode 0 does both from the configured files, mode 1 only the first and mode 2 only the
// second from a chosen file.
bool RemoteProUploader::beginUpdate(int startPhase, int mode, const std::string& statusText)
{
    {
        std::lock_guard lock(mutex);
        if (phase != 0)
            return false;
        updateStatusText = statusText;
        count = 0;
        openRetries = 0;
        waitingForPort = false;
        phase = startPhase;
        updateMode = mode;
    }
    progress = 0;
    // Has to happen before the caller queues its first command, since clear would remove that too.
    queue->lock();
    queue->clear();
    return true;
}

// Starts the update of both chips. Only the first chip's file is checked here; the second one is
// looked up when phase 1 has ended.
void RemoteProUploader::updateFirmware(FinishCallback finish)
{
    if (isBusy()) {
        refuseStart(finish, "Error, the remote is busy");
        return;
    }
    const std::string text = firmwareConfig ? firmwareConfig->getRemoteProNordicFileData() : std::string();
    const std::vector<std::string> lines = nordicFirmwareLines(text);
    if (lines.empty()) {
        // Tells a file without any text from one whose text yields no usable lines.
        refuseStart(finish, utils::split(text, "\r\n").empty() ? "Error, firmware file is empty" : "Error, firmware file");
        return;
    }
    {
        std::lock_guard lock(mutex);
        callbackFinish = std::move(finish);
        selectedFileName.clear();
        fwLines = lines;
    }
    if (beginUpdate(1, 0, "Switching to boot mode..."))
        sendUpdateCommand("plck f", false, updateReadAttempts);
}

void RemoteProUploader::updateFirmwareFromFile(FinishCallback finish, const std::filesystem::path& path)
{
    // The extension is compared as written, so ".LHEX" is not read and ends in the refusal.
    const std::string extension = path.extension().string();
    // Only the files it takes are read.
    updateFirmwareFromContent(std::move(finish), path,
                              extension == ".lhex" || extension == ".fwu" ? readWhole(path) : std::string());
}

// The extension chooses the chip: ".lhex" enters phase 1, ".fwu" goes straight to phase 2. Any
// other extension, or content that yields no lines or data, falls through to the refusal at the
// end.
void RemoteProUploader::updateFirmwareFromContent(FinishCallback finish, const std::filesystem::path& path,
                                                  std::string content)
{
    if (isBusy()) {
        refuseStart(finish, "Error, the remote is busy");
        return;
    }
    {
        std::lock_guard lock(mutex);
        callbackFinish = finish;
        selectedFileName = path.has_extension() ? path.filename().string() : std::string();
    }
    const std::string extension = path.extension().string();
    if (extension == ".lhex") {
        const std::vector<std::string> lines = nordicFirmwareLines(content);
        if (!lines.empty()) {
            {
                std::lock_guard lock(mutex);
                fwLines = lines;
            }
            if (beginUpdate(1, 1, "Switching to boot mode..."))
                sendUpdateCommand("plck f", false, updateReadAttempts);
            return;
        }
    } else if (extension == ".fwu") {
        auto image = std::make_shared<RemoteProUploadFile>(path, std::move(content));
        if (!image->data.empty()) {
            {
                std::lock_guard lock(mutex);
                file = std::move(image);
            }
            if (beginUpdate(2, 2, "Update file:\n" + quoted(path.filename().string()))) {
                // Both set-up commands go ahead of block 0 in the queue. They have no callback;
                // the reply to the block is what drives the phase on.
                queuePlain("mecho 0", false);
                queuePlain("plck f", true);
                sendBlockCommand(0);
                // Taken only now because sendBlockCommand locks the same mutex itself.
                std::lock_guard lock(mutex);
                startTime = appElapsedSeconds();
            }
            return;
        }
    }
    refuseStart(finish, "Error, firmware file");
}

bool RemoteProUploader::isBusy()
{
    // Another procedure (a show upload, the remote's own update) may hold the queue: starting
    // would clear its records, and a refusal must not unlock it.
    return isUpdating() || isUploading() || queue->locked;
}

// Reports straight to the callback it is given and touches neither the phase nor the queue, so
// whatever is running carries on.
void RemoteProUploader::refuseStart(const FinishCallback& finish, const std::string& text)
{
    KS_LOG_W("Zuvevu Ziv update not started: " << text);
    if (finish)
        finish(makeFailedMessage(text, ""), true);
}

// Queues a command whose reply goes to updateControl. The callback is set for failed replies as
// well, because the phase handlers must see them to retry or to end the update. The record refers
// to this uploader, which therefore has to outlive it.
void RemoteProUploader::sendUpdateCommand(const std::string& command, bool noEcho, int readAttempts)
{
    RemoteCmd record(command);
    record.noEcho = noEcho;
    record.readAttempts = readAttempts;
    record.setReplyCallbackAlways([this](RemoteCmdList reply) { updateControl(std::move(reply)); });
    queue->addUniqueRaw(record);
}

// For commands whose reply decides nothing: without a callback the phase machine does not notice
// them.
void RemoteProUploader::queuePlain(const std::string& command, bool noEcho)
{
    RemoteCmd record(command);
    record.noEcho = noEcho;
    queue->addUniqueRaw(record);
}

// Builds the command under the lock and queues it after releasing it. Once the update has ended
// there is no file, and the chain stops here.
void RemoteProUploader::sendBlockCommand(uint64_t block)
{
    std::string command;
    {
        std::lock_guard lock(mutex);
        if (!file)
            return;
        command = file->getWriteCommand(block);
    }
    sendUpdateCommand(command, true, updateReadAttempts);
}

// Sends each reply to the handler of the current phase. The phase is copied out first because the
// handlers take the lock themselves. In phase 0 the reply is ignored, so one that comes after the
// end changes nothing.
void RemoteProUploader::updateControl(RemoteCmdList reply)
{
    int current = 0;
    {
        std::lock_guard lock(mutex);
        current = phase;
    }
    if (current == 1)
        nordicControl(reply);
    else if (current == 2)
        cypressControl(reply);
}

// Each reply queues the next command: "plck f", "rst2boot", "=s" to open, the firmware lines,
// "=t", "=s" again for the result, then "=r". After "=r" mode 1 is finished, while mode 0 goes on
// with the second chip.
void RemoteProUploader::nordicControl(const RemoteCmdList& reply)
{
    if (reply.isCommand("plck f")) {
        sendUpdateCommand("rst2boot " + hexId(), false, updateReadAttempts);
        return;
    }
    if (reply.isCommand("rst2boot")) {
        // Gives the chip time to enter its boot mode before the first "=s". The wait blocks the
        // thread that handles the replies, so nothing else is answered meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(bootSwitchPauseMs));
        sendUpdateCommand("=s", false, updateReadAttempts);
        return;
    }
    if (reply.isCommand("=s")) {
        // "=s" is used twice, and count tells which use this is: 0 before any line was sent, more
        // when the written lines are to be checked.
        uint64_t sent = 0;
        {
            std::lock_guard lock(mutex);
            sent = count;
        }
        if (sent == 0) {
            if (!reply.ok) {
                bool retry = false;
                {
                    std::lock_guard lock(mutex);
                    // Allows maxOpenRetries repeats after the first attempt, since the chip may
                    // not answer at once.
                    retry = ++openRetries <= maxOpenRetries;
                }
                if (retry)
                    sendUpdateCommand("=s", false, updateReadAttempts);
                else
                    endOfUpdateNordicFailed("Error verifying data", commandDetail("=s"));
                return;
            }
            // Built by hand instead of through sendUpdateCommand because the first line alone
            // needs a delay after it.
            RemoteCmd first("");
            {
                std::lock_guard lock(mutex);
                const std::string name = updateMode == 1 ? selectedFileName
                                         : firmwareConfig    ? firmwareConfig->getRemoteProNordicFileName()
                                                             : std::string("firmware not found");
                updateStatusText = "Update file:\n" + quoted(name);
                if (fwLines.empty())
                    return;
                first.command = fwLines[0];
                // From here on count is the index of the next line to send, and a value above 0
                // makes the next "=s" a check.
                count = 1;
                startTime = appElapsedSeconds();
            }
            first.readAttempts = updateReadAttempts;
            first.delayAfterMs = 50;
            first.setReplyCallbackAlways([this](RemoteCmdList answer) { updateControl(std::move(answer)); });
            queue->addUniqueRaw(first);
            return;
        }
        const std::string answer = bootCheckCode(reply.reply);
        if (!reply.ok || answer.empty()) {
            endOfUpdateNordicFailed("Error verifying data", commandDetail("=s"));
            return;
        }
        // Tests that the code begins with "90"; whatever follows is not looked at. Any other code
        // ends the update as failed.
        if (answer.rfind("90", 0) == 0)
            sendUpdateCommand("=r", false, updateReadAttempts);
        else
            endOfUpdateNordicFailed("Error verifying data, " + commandDetail("=s"), "code: " + quoted(answer));
        return;
    }
    if (reply.isCommand(":")) {
        if (!reply.ok) {
            endOfUpdateNordicFailed("Error write data", "");
            return;
        }
        std::string next;
        {
            std::lock_guard lock(mutex);
            if (count < fwLines.size()) {
                progress = percent(updateMode == 0 ? 50.0f : 100.0f, fwLines.size(), count);
                next = fwLines[count];
                ++count;
            }
        }
        // An empty text means that all lines are sent, so "=t" closes the transfer. The line list
        // must therefore hold no empty line, or the transfer would end early.
        sendUpdateCommand(next.empty() ? "=t" : next, false, updateReadAttempts);
        return;
    }
    if (reply.isCommand("=t")) {
        if (reply.ok)
            sendUpdateCommand("=s", false, updateReadAttempts);
        else
            endOfUpdateNordicFailed("Error verifying data", commandDetail("=t"));
        return;
    }
    if (reply.isCommand("=r")) {
        if (!reply.ok) {
            // It is the reset itself that failed, so this takes the general ending, which does not
            // queue another "=r" as the one for the first chip does.
            endOfUpdateFailed("Error reset nordic chip", commandDetail("=r"));
            return;
        }
        int mode = 0;
        {
            std::lock_guard lock(mutex);
            mode = updateMode;
        }
        if (mode == 1) {
            queuePlain("pulck", false);
            endDebugTimer("UPLOADING NORDIC FW DONE");
            endOfUpdate(finishedText, readyText, false);
        } else {
            startCypressAfterNordic();
        }
    }
}

// Carries a mode 0 update over to the second chip. The file is checked before anything is
// switched, and a missing or empty one ends the whole update as failed although the first chip is
// already written.
void RemoteProUploader::startCypressAfterNordic()
{
    std::error_code error;
    // The configured path is looked up only now, so firmwareConfig has to remain valid through
    // phase 1.
    const std::filesystem::path path =
        firmwareConfig ? firmwareConfig->getRemoteProCypressFilePath() : std::filesystem::path();
    if (path.empty() || !std::filesystem::exists(path, error)) {
        endOfUpdateFailed("Error, Cypress firmware not found", "");
        return;
    }
    auto image = std::make_shared<RemoteProUploadFile>(path);
    if (image->data.empty()) {
        endOfUpdateFailed("Error, Cypress firmware file is empty", "");
        return;
    }
    {
        std::lock_guard lock(mutex);
        file = std::move(image);
        updateStatusText = "Uploading file:\n" + quoted(firmwareConfig->getRemoteProCypressFileName());
        // count now starts over as a number of blocks. It and the phase must be set before block 0
        // is queued, or its reply would go to nordicControl.
        count = 0;
        phase = 2;
    }
    queuePlain("pulck", false);
    queuePlain("mecho 0", false);
    queuePlain("plck f", true);
    sendBlockCommand(0);
    endDebugTimer("UPLOADING NORDIC FW DONE");
    std::lock_guard lock(mutex);
    startTime = appElapsedSeconds();
}

// Writes the image block by block, then applies it with "pufw". Each good "pfwr" reply confirms
// one block.
void RemoteProUploader::cypressControl(const RemoteCmdList& reply)
{
    if (reply.isCommand("pfwr ")) {
        if (!reply.ok) {
            endOfUpdateFailed("Error write file", commandDetail("pfwr"));
            return;
        }
        bool last = false;
        std::string storedName;
        {
            std::lock_guard lock(mutex);
            if (!file)
                return;
            // The number of confirmed blocks is also the index of the next one: after the reply to
            // block 0 it is 1, and block 1 follows.
            ++count;
            // Mode 0 continues from the 50 reached by the first chip: 40 of 80 blocks show 20 + 50
            // = 70. In mode 2 the same point shows 45. Both stop at 90 and leave the rest to the
            // applying step.
            progress = updateMode == 0 ? percent(40.0f, file->blockCount, count) + 50
                                       : percent(90.0f, file->blockCount, count);
            last = count >= file->blockCount;
            if (last)
                updateStatusText = "Updating device...";
            storedName = file->name;
        }
        if (!last) {
            uint64_t next = 0;
            {
                std::lock_guard lock(mutex);
                next = count;
            }
            sendBlockCommand(next);
            return;
        }
        // Set before "pufw" is queued, so that no progress line printed while the image is applied
        // gets missed.
        queue->callbackListenLines = [this](const std::string& line) { listenUpdateLine(line); };
        sendUpdateCommand("pufw " + storedName, true, applyReadAttempts);
        endDebugTimer("UPLOADING CYPRESS FW DONE");
        return;
    }
    if (reply.isCommand("pufw ")) {
        // Comes before the check of the result, so the listener is removed after a failure too.
        queue->disableListenLines();
        if (!reply.ok) {
            endOfUpdateFailed("Error update device", commandDetail("pufw"));
            return;
        }
        std::lock_guard lock(mutex);
        updateStatusText = "Resetting device...";
        // A good reply is not the end yet: the phase stays 2, so isUpdating remains true while the
        // device restarts.
        waitingForPort = true;
        return;
    }
    // Replies to any other command in this phase belong to the check after the restart.
    closingCheck(reply);
}

// Lines that carry no progress leave the bar where it is.
void RemoteProUploader::listenUpdateLine(const std::string& line)
{
    if (const auto percent = imageApplyProgress(line))
        progress = *percent;
}

// The common end of success and failure. All state is reset before the callback runs, and the
// callback is called from a copy outside the lock, so it can ask isUpdating or start another
// update without blocking on the mutex.
void RemoteProUploader::endOfUpdate(const std::string& text, const std::string& detail, bool failed)
{
    queue->unlock();
    FinishCallback finish;
    {
        std::lock_guard lock(mutex);
        fwLines.clear();
        file.reset();
        count = 0;
        phase = 0;
        waitingForPort = false;
        finish = callbackFinish;
    }
    progress = -1;
    if (!finish)
        return;
    if (failed)
        finish(makeFailedMessage(text, detail), true);
    else
        finish(utils::buildSuccessText(text, detail), false);
}

// Resets the chip first and reports afterwards. The texts wait in failText and failDetail until
// the reply comes, and the phase stays set until then, so no new update can start in between.
void RemoteProUploader::endOfUpdateNordicFailed(const std::string& text, const std::string& detail)
{
    {
        std::lock_guard lock(mutex);
        failText = text;
        failDetail = detail;
    }
    RemoteCmd reset("=r");
    // This "=r" has its own callback: through nordicControl a good reply would count as success
    // and finish or continue the update. It also runs when the reset fails, so the update ends
    // either way.
    reset.setReplyCallbackAlways([this](RemoteCmdList) {
        std::string endText, endDetail;
        {
            std::lock_guard lock(mutex);
            endText = failText;
            endDetail = failDetail;
        }
        endOfUpdate(endText, endDetail, true);
    });
    queue->addUniqueRaw(reset);
    queuePlain("pulck", true);
}

// Ends the update without a chip reset. The two commands undo "plck f" and "mecho 0" and are
// queued before endOfUpdate releases the queue.
void RemoteProUploader::endOfUpdateFailed(const std::string& text, const std::string& detail)
{
    queuePlain("pulck", true);
    queuePlain("mecho 1", true);
    // Left locked, the remote would drop every later command of the application.
    endOfUpdate(text, detail, true);
}

FormatedText RemoteProUploader::makeFailedMessage(const std::string& text, const std::string& detail)
{
    return utils::buildFailedText(text, detail);
}

FormatedText RemoteProUploader::getUpdateText()
{
    FormatedText text;
    text.addText("Updating RQ zuvevu Ziv...", 2);
    text.addGap(210.0f);
    text.addText(getUpdateStatusText(), 2);
    return text;
}

std::string RemoteProUploader::getUpdateStatusText()
{
    std::lock_guard lock(mutex);
    return updateStatusText;
}

// True from the claim in beginUpdate until endOfUpdate, including the wait for the device to come
// back.
bool RemoteProUploader::isUpdating()
{
    std::lock_guard lock(mutex);
    return phase != 0;
}

} // namespace ks
