/*
 * Works the remote's file storage through queued commands and runs the music upload as a chain of
 * replies. List, erase, format and bank commands finish by reading the lists again, so the table
 * follows the remote. An upload locks and clears the queue, then uploadControl answers each reply
 * with the next command until the blocks run out or one fails. endUpload undoes the setup and
 * unlocks the queue. The upload's file, count and status text are shared between threads under the
 * mutex.
 */
#include "comm/remote/RemoteProUploader.h"

#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "core/AppClock.h"
#include "core/ViewState.h"

#include "fw/Log.h"

namespace ks {

namespace {

// Guards the chooser, which is one for all uploaders and so cannot use a member mutex.
std::mutex chooserMutex;
RemoteProUploader::OpenFileChooser openFileChooser;

bool isCommandSafe(const std::string& name)
{
    for (char c : name)
        if (c == ',' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Needs a blockCount above 0, which both callers ensure. The fraction is cut off: 2 of 3 blocks
// give 66.
int percentOf(uint64_t count, uint64_t blockCount)
{
    return static_cast<int>(100.0f / static_cast<float>(blockCount) * static_cast<float>(count));
}

} // namespace

RemoteProUploader::RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue_, std::shared_ptr<AbstractSerial> serial_,
                                     std::shared_ptr<FirmwareConfig> firmwareConfig_, HexIdSource hexId_)
    : queue(std::move(queue_)), firmwareConfig(std::move(firmwareConfig_)), hexId(std::move(hexId_)),
      serial(std::move(serial_))
{
}

void RemoteProUploader::setOpenFileChooser(OpenFileChooser chooser)
{
    std::lock_guard lock(chooserMutex);
    openFileChooser = std::move(chooser);
}

void RemoteProUploader::fileList()
{
    // The callback holds a bare this, so the uploader must outlive its queued commands; the same
    // goes for the other callbacks here.
    queue->addAlwaysWithAttempts("pflist", [this](RemoteCmdList reply) {
        fileSystem.loadFileList(reply);
        // The banks are asked for only once the file list has been loaded.
        bankList();
    }, 100);
}

void RemoteProUploader::bankList()
{
    queue->addAlwaysWithAttempts("pslist", [this](RemoteCmdList reply) {
        fileSystem.loadBankList(reply);
        fileSystem.print();
    }, 100);
}

// Empty both when nothing is selected and when the name is refused; callers then send nothing. The
// name is not repaired, since a changed name would point to another file.
std::string RemoteProUploader::selectedCommandName()
{
    std::string name = fileSystem.getSelectedFilename();
    if (!isCommandSafe(name)) {
        KS_LOG_W("File name not sent to the remote: it holds a separator or control character: " << name);
        return {};
    }
    return name;
}

void RemoteProUploader::eraseFile()
{
    const std::string name = selectedCommandName();
    if (name.empty())
        return;
    queue->addAlwaysWithAttempts("pfrem " + name, [this](RemoteCmdList) { fileList(); }, 100);
}

void RemoteProUploader::formatMemory()
{
    queue->addAlwaysWithAttempts("pfmt", [this](RemoteCmdList) { fileList(); }, 100);
}

void RemoteProUploader::mapFile(int bank)
{
    const std::string name = selectedCommandName();
    if (name.empty())
        return;
    // Bank 2 and "a.mp3" give "psset 2,a.mp3"; unlinkFile sends the same command without a name to
    // clear the bank.
    queue->addAlwaysWithAttempts("psset " + std::to_string(bank) + "," + name, [this](RemoteCmdList reply) {
        {
            std::lock_guard lock(mutex);
            uploadStatusText = reply.ok ? "" : "The audio file is corrupted";
        }
        bankList();
    }, 400);
}

void RemoteProUploader::unlinkFile(int bank)
{
    queue->addAlwaysWithAttempts("psset " + std::to_string(bank), [this](RemoteCmdList) { bankList(); }, 100);
}

void RemoteProUploader::requestFileList()
{
    fileList();
    fileListRequested = true;
}

void RemoteProUploader::uploadFile()
{
    OpenFileChooser chooser;
    {
        std::lock_guard lock(chooserMutex);
        // Copied so that the dialog, which may stay open for long, runs without the mutex held.
        chooser = openFileChooser;
    }
    if (!chooser || isUploading() || isUpdating() || queue->locked)
        return;
    const std::filesystem::path path =
        chooser(musicDir, fileSystem.audioOnly ? std::vector<std::string>{"mp3"} : std::vector<std::string>{});
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (path.empty() || !std::filesystem::exists(path, error))
        return;
    musicDir = path.parent_path();
    auto chosen = std::make_shared<RemoteProUploadFile>(path);
    if (chosen->data.empty())
        return;
    {
        std::lock_guard lock(mutex);
        // Another start may have won while the dialog was open.
        if (file || phase != 0)
            return;
        count = 0;
        // From here on isUploading is true and a second start is turned away.
        file = std::move(chosen);
    }
    queue->lock();
    // Drops what was still waiting, so older commands do not mix with the blocks.
    queue->clear();
    sendCommand("mecho 0", false);
}

void RemoteProUploader::sendCommand(const std::string& command, bool noEcho)
{
    RemoteCmd record(command);
    record.noEcho = noEcho;
    record.setReplyCallbackAlways([this](RemoteCmdList reply) { uploadControl(std::move(reply)); });
    queue->addUniqueRaw(record);
}

// Steps are "mecho 0", "plck m", then one "pfwr" per block. The next block goes out only after the
// last one was answered, so they stay in order. Replies to endUpload's commands match no step and
// are dropped.
void RemoteProUploader::uploadControl(RemoteCmdList reply)
{
    if (reply.isCommand("mecho 0")) {
        sendCommand("plck m", true);
        std::lock_guard lock(mutex);
        startTime = appElapsedSeconds();
        return;
    }
    if (reply.isCommand("plck m")) {
        std::string command;
        {
            std::lock_guard lock(mutex);
            if (!file)
                return;
            command = file->getWriteCommand(count);
        }
        sendCommand(command, true);
        return;
    }
    if (!reply.isCommand("pfwr "))
        return;
    // One refused block ends the whole upload; it is not sent again.
    if (!reply.ok) {
        endUpload("Uploading ERROR");
        return;
    }
    std::string next;
    {
        std::lock_guard lock(mutex);
        if (!file)
            return;
        // The count is both the blocks confirmed and the index of the next one. With two blocks,
        // the first reply makes it 1, shows 50% and sends block 1; the second makes it 2 and ends
        // the upload.
        ++count;
        if (count < file->blockCount) {
            uploadStatusText = "Uploading " + std::to_string(percentOf(count, file->blockCount)) + "%";
            next = file->getWriteCommand(count);
        }
    }
    // A built command is never empty, so an empty one means that no block is left.
    if (next.empty()) {
        endUpload("Uploading DONE");
        endDebugTimer("UPLOADING FILE DONE");
        return;
    }
    sendCommand(next, true);
}

void RemoteProUploader::endUpload(const std::string& statusText)
{
    // Both commands are queued before the unlock, ahead of the new file list request.
    sendCommand("pulck", true);
    sendCommand("mecho 1", true);
    {
        std::lock_guard lock(mutex);
        uploadStatusText = statusText;
        // Makes isUploading false and lets a new upload start.
        file.reset();
        count = 0;
    }
    queue->unlock();
    fileList();
}

void RemoteProUploader::endDebugTimer(const std::string& label)
{
    double since = 0;
    {
        std::lock_guard lock(mutex);
        since = appElapsedSeconds() - startTime;
    }
    KS_LOG_I(label << " time: " << since);
}

int RemoteProUploader::getProgressPercent()
{
    std::lock_guard lock(mutex);
    if (!file || file->blockCount == 0)
        return 0;
    return percentOf(count, file->blockCount);
}

std::string RemoteProUploader::getUploadStatusText()
{
    std::lock_guard lock(mutex);
    return uploadStatusText;
}

// A firmware update keeps its image in the same field, so this is true while that is held too.
bool RemoteProUploader::isUploading()
{
    std::lock_guard lock(mutex);
    return file != nullptr;
}

} // namespace ks
