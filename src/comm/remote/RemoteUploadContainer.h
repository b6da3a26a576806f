#pragma once
// One file transfer to a radio prop through the remote's hex-write command "hswr": the file is
// announced, written block by block at the offsets the remote asks for, closed and checked; then
// the bank's old show is erased and the prop's bank list and memory are read again. The
// container queues the commands and keeps the statistics; RemoteUploader feeds it the replies.
//
// Threads: the uploader serialises every use of a container under its transfer lock (the serial
// thread's reply handler, the main thread's watchdog and the entry operations).
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdList.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ks {

class RemoteCmdQueue;
class SlaveDevice;

enum UploadPhase : int {
    InitUpload = 0,
    UploadingData = 1,
    CloseFile = 2,
    CheckFile = 3,
    EraseOldShow = 5,
    LoadBanks = 7,
    LoadMemory = 8,
    OtaCheckFileList = 9,
    OtaEraseFile = 10,
    OtaLoadMemory = 11,
    OtaFormatMemory = 12,
    OtaRun = 13,
    OtaGet = 14,
    OtaLoadGinfo = 15,
};

// "Uploading Data" and the like; empty for the phases the watchdog does not name.
std::string uploadPhaseText(int phase);

class RemoteUploadContainer {
public:
    using Clock = std::function<double()>;

    RemoteUploadContainer(std::shared_ptr<SlaveDevice> slave, std::shared_ptr<RemoteCmdQueue> cmdQueue,
                          std::function<void(RemoteCmdList)> callback, int bank, std::string fileId,
                          std::string showName, std::string data, std::string fileType, int blockSize, bool binary,
                          Clock clock = {});

    // Queues `text`; its reply reaches `callback` only while this transfer is still the uploader's.
    void sendCommand(const std::string& text);
    // The transfer is over or replaced: a reply that comes late for one of its commands reaches
    // nobody, rather than the transfer to another prop that runs by then.
    void retire();
    // Queues `lastCommand` again unless `limit` sends are reached; false when it gives up.
    bool sendCommandAgain(int limit, bool log);
    void sendInitCommand();
    // The block at `offset`, or the close command when the offset is at or past the end.
    void sendHexBlock(int offset);
    // Hex text, or a frame 7F, length (2 bytes, high first), bytes, sum2, sum1; empty past the end.
    std::string getBlock(int offset) const;
    void addBlockToStatistics(int offset);
    void checkFile();
    // `pause`: the 100 ms before the close (skipped when the watchdog closes from the main thread).
    void forceCloseFile(bool pause = true);
    bool needEraseBank() const;
    void sendEraseOldShow();
    void sendLoadBanks();
    void checkBanksReply(const RemoteCmdList& reply);
    void sendLoadMemory(int phase);
    void loadMemoryReply(const RemoteCmdList& reply);
    void setSlaveMessage(const std::string& text);
    // The bank's list entry becomes unknown (the list was not read again after the transfer).
    void markBankUnknown();
    // The second-chip update of stage-light props.
    void sendOtaCheckFileList();
    void sendOtaErasePrevious();
    void sendOtaRun();
    void sendOtaGet();
    void sendOtaLoadGinfo();
    // The prop's file list names the firmware file (its name and identifier anywhere in it).
    static bool hasOtaFile(const RemoteCmdList& reply);
    // Appends the statistics, logs them, and puts the outcome of a show transfer on the status
    // line: its time when it succeeded, what failed when it did not.
    void writeStatistics();
    // "Upload to Bank <n> failed: " and the first line of `message` without its "ERROR: " or
    // "WATCHDOG: " word; a transfer that ended without a message failed its bank check.
    std::string failureText() const;
    std::string failurePrefix() const;
    // The transfer ended without error and the prop lists the show in its bank.
    bool succeeded() const;
    std::string getStatistics() const { return stats.str(); }

    // The raw frame of `chunk` as getBlock sends it.
    static std::string frame(const std::string& chunk);

    std::ostringstream stats;
    double startTime = 0;
    double createFileTime = 0;
    double dataEndTime = 0;
    double totalTime = 0;
    int lastBlockIndex = -1;
    int repeatCount = 0;
    int repeatRun = 0;
    int maxRepeatRun = 0;
    int checkFileCalls = 0;
    std::vector<std::string> requestedBlocks;
    std::atomic<int> phase{InitUpload};
    std::shared_ptr<SlaveDevice> slave;
    uint64_t totalBytes = 0;
    RemoteCmd lastCommand{""};
    std::string fileId;
    std::string showName;
    int bank = -1;
    std::string totalBytesText;
    std::string message;
    std::string fileType;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    std::function<void(RemoteCmdList)> callback;
    // Shared with the queued commands' reply handlers; cleared by retire().
    std::shared_ptr<std::atomic<bool>> current = std::make_shared<std::atomic<bool>>(true);
    std::string data;
    bool binary = false;
    std::string blockPrefix = "o";
    int blockSize = 128;
    int lastSentBlock = 0;
    int retryCount = 0;
    int maxCheckFile = 10;
    int checkCount = 0;
    // The bank list read after the transfer names a show in the target bank.
    bool bankConfirmed = false;

    static constexpr int64_t closePauseMs = 100;

private:
    double now() const;
    std::string address() const;

    Clock clock;
};

// The stage-light second chip's firmware file on the prop.
inline constexpr const char* otaFileId = "1234567F";
inline constexpr const char* otaFileName = "otaFw";
inline constexpr int otaBlockSize = 800;

using RemoteUploadContainerRef = std::shared_ptr<RemoteUploadContainer>;

} // namespace ks
