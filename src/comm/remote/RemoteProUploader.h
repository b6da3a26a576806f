#pragma once
// The Zuvevu Ziv's own file storage as the music panel works it: the file and bank lists, the
// file commands and the music upload in 672-byte "pfwr" blocks. Every remote owns one.
//
// Threads: the panel calls the operations on the main thread; they only queue commands. Replies
// arrive on the remote's serial thread. The table guards itself; the upload state (file, count,
// status text, start time) sits under `mutex`.
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteProFileSystem.h"
#include "comm/remote/RemoteProUploadFile.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

class AbstractSerial;
class FirmwareConfig;
class RemoteCmdQueue;

class RemoteProUploader {
public:
    using HexIdSource = std::function<std::string()>;
    // The open-file dialog: start folder and extensions (no dot) in, chosen path or "" out.
    using OpenFileChooser = std::function<std::filesystem::path(const std::filesystem::path&,
                                                                const std::vector<std::string>&)>;

    RemoteProUploader(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<AbstractSerial> serial,
                      std::shared_ptr<FirmwareConfig> firmwareConfig, HexIdSource hexId);
    RemoteProUploader(const RemoteProUploader&) = delete;
    RemoteProUploader& operator=(const RemoteProUploader&) = delete;

    // The application installs its dialog at start-up; without one uploadFile does nothing.
    static void setOpenFileChooser(OpenFileChooser chooser);

    void fileList();
    void bankList();
    void eraseFile();
    void formatMemory();
    void mapFile(int bank);
    void unlinkFile(int bank);
    void requestFileList();

    // Asks for a file in the music folder and starts its upload. Refused while one runs.
    void uploadFile();
    void sendCommand(const std::string& command, bool noEcho);
    void uploadControl(RemoteCmdList reply);
    void endDebugTimer(const std::string& label);
    int getProgressPercent();
    std::string getUploadStatusText();
    bool isUploading();

    std::atomic<bool> fileListRequested{false};
    RemoteProFileSystem fileSystem;
    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<FirmwareConfig> firmwareConfig;

private:
    // The selected file's name when it can go into a command: no "," and no control character.
    std::string selectedCommandName();
    // "pulck", "mecho 1", the status text, the queue unlocked, the list read again.
    void endUpload(const std::string& statusText);

    HexIdSource hexId;
    std::mutex mutex;
    std::string uploadStatusText;
    std::shared_ptr<RemoteProUploadFile> file;
    uint64_t count = 0;
    double startTime = 0;
};

} // namespace ks
