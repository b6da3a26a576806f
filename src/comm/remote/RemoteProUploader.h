#pragma once
// The Zuvevu Ziv's own file storage as the music panel works it: the file and bank lists, the
// file commands and the music upload in 672-byte "pfwr" blocks; and the update of its two chips:
// the Nordic chip line by line through its boot loader, the Cypress chip as an image file that the
// remote applies before it restarts. Every remote owns one.
//
// Threads: the panel and the update manager call the starts on the main thread; they only queue
// commands. Replies, the update's phase machine and the end callback run on the remote's serial
// thread; the port watch runs on the device list's polling thread. The table guards itself; the
// upload and update state (file, count, texts, phase, port watch) sits under `mutex`, and
// `progress` is atomic.
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteProFileSystem.h"
#include "comm/remote/RemoteProUploadFile.h"
#include "utils/FormatedText.h"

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
    using FinishCallback = std::function<void(FormatedText text, bool failed)>;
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

    // Both chips from the firmware library.
    void updateFirmware(FinishCallback callbackFinish);
    // One chip from a picked file: ".lhex" the Nordic chip, ".fwu" the Cypress chip.
    void updateFirmwareFromFile(FinishCallback callbackFinish, const std::filesystem::path& path);
    // The same with the file read already: `content` of the file named `path`.
    void updateFirmwareFromContent(FinishCallback callbackFinish, const std::filesystem::path& path,
                                   std::string content);
    // The update's phase machine, fed by the reply of every update command. Serial thread.
    void updateControl(RemoteCmdList reply);
    void sendUpdateCommand(const std::string& command, bool noEcho, int readAttempts);
    // Resets the update, unlocks the queue and reports the end.
    void endOfUpdate(const std::string& text, const std::string& detail, bool failed);
    // Takes the Nordic chip out of its boot loader first, then ends failed.
    void endOfUpdateNordicFailed(const std::string& text, const std::string& detail);
    // Releases the remote's storage and echo, then ends failed.
    void endOfUpdateFailed(const std::string& text, const std::string& detail);
    static FormatedText makeFailedMessage(const std::string& text, const std::string& detail);
    FormatedText getUpdateText();
    // "UFW" lines while the remote applies the Cypress image.
    void listenUpdateLine(const std::string& line);
    // An update runs (phase 1 or 2).
    bool isUpdating();
    std::string getUpdateStatusText();

    // The port watch after the remote restarted. Device list's polling thread.
    bool isWaitingForPort();
    // True when `port` is the one the restarted remote is waited on: it is reopened and the
    // update goes on.
    bool isReconnect(const std::string& port);

    std::shared_ptr<AbstractSerial> getSerial();
    void setSerial(std::shared_ptr<AbstractSerial> port);

    // Percent of the running update; -1 when none runs.
    std::atomic<int> progress{-1};
    std::atomic<bool> fileListRequested{false};
    RemoteProFileSystem fileSystem;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<FirmwareConfig> firmwareConfig;

    // The pause after "rst2boot" while the Nordic chip enters its boot loader.
    static constexpr int64_t bootSwitchPauseMs = 2000;
    // A boot loader that refuses the opening "=s" this often is given up on.
    static constexpr int maxOpenRetries = 20;
    // Seconds a restarted remote has to come back.
    static constexpr double portWaitLimit = 50.0;
    static constexpr int updateReadAttempts = 200;
    static constexpr int applyReadAttempts = 2000;

private:
    void nordicControl(const RemoteCmdList& reply);
    void cypressControl(const RemoteCmdList& reply);
    void closingCheck(const RemoteCmdList& reply);
    // Starts the Cypress image after the Nordic chip (library update).
    void startCypressAfterNordic();
    // The records of an update that expect no answer of interest.
    void queuePlain(const std::string& command, bool noEcho);
    void sendBlockCommand(uint64_t block);
    bool isBusy();
    // Ends a start that sent and locked nothing; the running state stays as it is.
    void refuseStart(const FinishCallback& finish, const std::string& text);
    // The update locks the queue and starts in `startPhase`; false when one already runs.
    bool beginUpdate(int startPhase, int mode, const std::string& statusText);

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

    std::shared_ptr<AbstractSerial> serial;
    bool waitingForPort = false;
    double waitStart = 0;
    std::string savedPortName;
    FinishCallback callbackFinish;
    std::string updateStatusText;
    std::vector<std::string> fwLines;
    int phase = 0;
    std::string failText;
    std::string failDetail;
    int updateMode = 0;
    std::string selectedFileName;
    int openRetries = 0;
};

} // namespace ks
