// The second-chip update of stage-light props: the firmware file is written to the prop like a
// show, then the prop installs it while the remote polls its progress.
#include "comm/remote/RemoteUploader.h"

#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/remote/SlaveDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Time.h"
#include "utils/UpdateTexts.h"

namespace ks {

namespace {

const char* const otaTitle = "The update of the STM chip has been finished!";

} // namespace

// The failure text comes from RemoteProUploader and the success text from utils, both under the
// same title, so the detail has to tell the user what happened.
FormatedText RemoteUploader::makeOtaFailedText(const std::string& detail)
{
    return RemoteProUploader::makeFailedMessage(otaTitle, detail);
}

FormatedText RemoteUploader::makeOtaDoneText(const std::string& detail)
{
    return utils::buildSuccessText(otaTitle, detail);
}

int RemoteUploader::getOtaProgress() const
{
    // Zero is a valid percentage at the start of an update, so the idle state needs a value
    // outside 0 to 100.
    return otaUpdating ? otaProgress.load() : -1;
}

FormatedText RemoteUploader::getOtaUpdatingText() const
{
    // Mixing the pointer with nullptr makes the conditional yield a temporary; binding it to a
    // const reference keeps it alive to the end of the function.
    const auto& firmware = cmdQueue ? cmdQueue->firmwareConfig : nullptr;
    return utils::makeUpdateFileText("Updating STM chip...", firmware ? firmware->getRq1LightStmFileName() : "");
}

// Starts the update by asking the prop for its file list; otaPrepareControl() carries on from the
// replies. A null prop or one that is no stage light returns without calling the callback, while a
// busy remote or an empty firmware file is reported through it as failed.
void RemoteUploader::updateOtaFirmwareFile(SlaveDeviceRef slave, std::function<void(FormatedText, bool)> callback)
{
    KS_LOG_I("RemoteUploader UPLOAD OTA FIRMWARE FILE");
    if (!slave)
        return;
    slave->waiting = false;
    if (!isStageLight(slave->mainVariables->getProductId(), slave->mainVariables->getHardwareText())) {
        KS_LOG_I("Device is not rq1 light");
        return;
    }
    if (otaUpdating || uploading || (cmdQueue && cmdQueue->locked)) {
        // Taking the port would clear the records of the procedure that holds it.
        KS_LOG_W("Second-chip update refused: the remote is busy with another transfer");
        if (callback)
            callback(makeOtaFailedText("The remote is busy with another transfer"), true);
        return;
    }
    KS_LOG_I("Device is rq1 light, prepare upload OTA fw");
    const auto& firmware = cmdQueue ? cmdQueue->firmwareConfig : nullptr;
    std::string data = firmware ? firmware->getRq1LightStmFileData() : std::string();
    // Nothing to write would end in the prop installing whatever it last held.
    if (data.empty()) {
        if (callback)
            callback(makeOtaFailedText("The STM firmware file is missing or empty"), true);
        return;
    }
    // The callback is stored only after the refusals above, so a refused call cannot replace the
    // callback of the update that is running.
    std::lock_guard lock(transferMutex);
    callbackOtaFinish = std::move(callback);
    otaUpdating = true;
    otaProgress = 0;
    takePort(*slave);
    // Others may still hold the previous container through getContainer(), so it is retired before
    // the member is pointed at a new one.
    if (container)
        container->retire();
    // The -1 stands where show uploads pass their bank, and the true where they pass the binary
    // flag: the file data goes in as it is, not as hex text.
    container = std::make_shared<RemoteUploadContainer>(slave, cmdQueue, callbackUploading, -1, otaFileId, otaFileName,
                                                        std::move(data), "i", otaBlockSize, true, clock);
    container->startTime = now();
    container->sendOtaCheckFileList();
}

// Walks the steps before the file is written: look for an old file, erase it if there is one, read
// the memory, check the space, send the init command. A failed reply first goes to
// sendCommandAgain(), which repeats the command and returns false once it gives up. Without a list
// or memory reply the upload is closed; a failed erase does not stop it.
void RemoteUploader::otaPrepareControl(RemoteUploadContainer& c, const RemoteCmdList& reply)
{
    switch (c.phase.load()) {
    case OtaCheckFileList:
        if (reply.ok) {
            if (RemoteUploadContainer::hasOtaFile(reply)) {
                KS_LOG_I("Erase previous ota file");
                c.sendOtaErasePrevious();
            } else {
                KS_LOG_I("Load memory");
                c.sendLoadMemory(OtaLoadMemory);
            }
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            KS_LOG_I("ERROR: Can't load file list");
            quitUploadingLocked();
        }
        break;
    case OtaEraseFile:
        if (reply.ok) {
            KS_LOG_I("Previous ota file erased");
            c.sendLoadMemory(OtaLoadMemory);
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            // An old file that stays behind is not fatal: the space check after the memory reply
            // decides whether the new one still fits.
            KS_LOG_E("ERROR: Can't erase previous ota file");
            c.sendLoadMemory(OtaLoadMemory);
        }
        break;
    case OtaLoadMemory:
        if (reply.ok) {
            c.loadMemoryReply(reply);
            if (c.slave && !c.slave->mainVariables->isSpaceAvailable(static_cast<int>(c.totalBytes), -1)) {
                // Formatting would erase every show on the prop: the user decides that, not the update.
                quitOtaBeforeTransfer("Not enough memory on the device for the STM firmware.\n"
                                      "Free some memory and try again.");
                return;
            }
            KS_LOG_I("Start upload ota file");
            c.sendInitCommand();
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            KS_LOG_I("ERROR: Can't load memory");
            quitUploadingLocked();
        }
        break;
    default:
        break;
    }
}

// Clears the prop's upload flags and `uploading` first, because quitOtaFinish() touches neither.
// It locks `transferMutex` again, which works on the same thread since the mutex is recursive.
void RemoteUploader::quitOtaBeforeTransfer(const std::string& detail)
{
    if (container && container->slave) {
        container->slave->uploadPending = false;
        container->slave->uploading = false;
        container->slave->uploadProgress = -1;
    }
    uploading = false;
    quitOtaFinish(makeOtaFailedText(detail), true);
}

// Walks the steps after the file is written. Two phases are shared with otaPrepareControl() but
// mean something else here: the listed file must now be present, and erasing it is the cleanup
// after the install.
void RemoteUploader::otaFinishControl(RemoteCmdList reply)
{
    std::lock_guard lock(transferMutex);
    // releaseOtaLocked() clears otaUpdating, so a reply that arrives after the end of the update
    // is dropped here.
    if (!container || !otaUpdating)
        return;
    auto& c = *container;
    lastActivity = now();
    switch (c.phase.load()) {
    case OtaCheckFileList:
        if (reply.ok) {
            if (RemoteUploadContainer::hasOtaFile(reply)) {
                KS_LOG_I("STM Firmware file found, send otarun");
                c.sendOtaRun();
            } else {
                quitOtaFinish(makeOtaFailedText("STM Firmware file not found"), true);
            }
        } else if (!c.sendCommandAgain(commandLimit, true)) {
            quitOtaFinish(makeOtaFailedText("Cant load filesystem"), true);
        }
        break;
    case OtaRun:
        // The answer is compared as text, so only the exact "0x0" moves on to polling; any other
        // answer is followed by a pause and another attempt.
        if (reply.ok && reply.getLine("OTA").rest == "0x0") {
            c.sendOtaGet();
            break;
        }
        utils::sleepMs(otaRunPauseMs);
        if (!c.sendCommandAgain(commandLimit, true))
            quitOtaFinish(makeOtaFailedText("Update STM failed!"), true);
        break;
    case OtaGet:
        if (reply.ok) {
            const uint64_t value = utils::safeStoul(reply.getLine("OTA").rest, 0, nullptr, 16);
            // Bits 1 to 7 of the value, half of its low byte, are added to 50, so the install
            // fills the second half of the bar. 0x7032 gives 50 + 25 = 75, and the final 0x7064
            // gives 50 + 50 = 100.
            otaProgress = 50 + static_cast<int>((value >> 1) & 0x7f);
            if (value == 0x7064) {
                KS_LOG_I("OTA update done");
                c.sendOtaErasePrevious();
                break;
            }
        }
        utils::sleepMs(otaGetPauseMs);
        // Failed replies and replies that are not final both use up this limit. With the default
        // of 150 sends and 50 ms each, the pauses alone add up to about 7.5 s.
        if (!c.sendCommandAgain(otaGetLimit, false)) {
            KS_LOG_I("Cmd otaget, any error: " << reply.reply);
            quitOtaFinish(makeOtaFailedText("Cmd otaget, any error: " + reply.reply), true);
        }
        break;
    // The chip has already reported completion, so a failed cleanup is only logged and the version
    // is read either way.
    case OtaEraseFile:
        KS_LOG_I((reply.ok ? "OTA file erased successful." : "OTA file erase failed."));
        c.sendOtaLoadGinfo();
        break;
    case OtaLoadGinfo: {
        const RemoteCmdLine info = reply.getLine("INF");
        KS_LOG_I("ginfo: " << info.rest);
        if (c.slave)
            c.slave->mainVariables->loadOtaFirmware(info.getValue("SV"));
        quitOtaFinish(makeOtaDoneText("STM update done"), false);
        break;
    }
    default:
        break;
    }
}

// Hands the callback back instead of calling it, so that the caller chooses when to run it. The
// memory is read again only after the port and the queue are free.
std::function<void(FormatedText, bool)> RemoteUploader::releaseOtaLocked(bool readMemory)
{
    if (cmdQueue && cmdQueue->serial)
        cmdQueue->serial->busy.exchange(false);
    if (cmdQueue)
        cmdQueue->unlock();
    if (readMemory && container && container->slave)
        container->slave->loadMemory();
    KS_LOG_I("End of OTA update");
    otaUpdating = false;
    otaProgress = 0;
    return callbackOtaFinish;
}

void RemoteUploader::quitOtaFinish(FormatedText text, bool failed)
{
    // The inner scope drops this function's own lock before the callback runs. When the call comes
    // from otaFinishControl(), the thread still holds the outer lock.
    std::function<void(FormatedText, bool)> callback;
    {
        std::lock_guard lock(transferMutex);
        callback = releaseOtaLocked(true);
    }
    if (callback)
        callback(std::move(text), failed);
}

} // namespace ks
