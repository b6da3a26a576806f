#pragma once
// The uploader of one remote controller: starts show transfers to its radio props, feeds the
// remote's replies into the current transfer (RemoteUploadContainer) and watches for a stalled
// one. Remotes with firmware before 20180814 get the whole upload queued at once instead.
//
// Threads: the entry operations run on the caller's thread (the upload workflow's polling on the
// main thread), the reply handler on the remote's serial thread, the watchdog in the remote's
// periodic update. `transferMutex` serialises all three on the container, so the watchdog never
// closes a transfer while a reply is being handled.
#include "comm/RemoteType.h"
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteUploadContainer.h"
#include "utils/FormatedText.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ks {

class DataCache;
class RemoteCmdQueue;
class SlaveDevice;
class SlaveList;

class RemoteUploader {
public:
    using Clock = std::function<double()>;
    using SlaveDeviceRef = std::shared_ptr<SlaveDevice>;
    using DataCacheRef = std::shared_ptr<DataCache>;

    // `clock`: application time in seconds; empty: the application clock (core/AppClock.h).
    RemoteUploader(std::shared_ptr<RemoteCmdQueue> cmdQueue, std::shared_ptr<SlaveList> slaveList, Clock clock = {});
    RemoteUploader(const RemoteUploader&) = delete;
    RemoteUploader& operator=(const RemoteUploader&) = delete;

    // The stall watchdog: 10 s of silence in the init phase, 2 s in the others.
    void update();
    // Every reply of a transfer command.
    void uploadingControl(RemoteCmdList reply);
    void quitUploading();
    // The remote is gone: a show upload under way ends as failed, told to its prop and on the
    // status line, and the uploader is free; a second-chip update ends as failed through its
    // report. Called after the serial loop has stopped.
    void onRemoteDisconnected();

    // A QSF show into bank 0..3 of a first-generation prop.
    void uploadQsfSequence(SlaveDeviceRef slave, int bank, DataCacheRef data);
    void prepareUploadQsf(int bank, DataCacheRef data, SlaveDeviceRef slave);
    // Remotes before 20180814: the whole upload as one run of queued commands.
    void legacyUploadQsf(int bank, DataCacheRef data, SlaveDeviceRef slave);
    // A compiled pixel show into bank 0..3 of a second-generation prop.
    void uploadZpoiSequence(SlaveDeviceRef slave, int bank, std::string name, DataCacheRef data);
    void prepareUploadZpoi(int bank, std::string name, DataCacheRef data, SlaveDeviceRef slave);
    // Erases bank 0..3 on the selected props; dropped while a transfer holds the queue.
    void eraseBank(unsigned bank);
    // The same on `props`. A prop whose list names no show file in the bank is asked nothing: an
    // erase needs the file's id.
    void eraseBank(unsigned bank, const std::vector<SlaveDeviceRef>& props);

    // Bytes per data command for a remote of this firmware and kind.
    static int blockSizeFor(int firmwareDate, RemoteType kind, bool binary);
    // Whether a pixel show travels as raw bytes.
    static bool binaryZpoiTransfer(int remoteDate, int propFirmware, RemoteType kind);
    // The second-chip update of a stage-light prop; the callback gets the end text and whether it
    // failed. Nothing for another prop or while an update or upload runs.
    void updateOtaFirmwareFile(SlaveDeviceRef slave, std::function<void(FormatedText, bool)> callback);
    // Percent of the running second-chip update; -1 when none runs.
    int getOtaProgress() const;
    FormatedText getOtaUpdatingText() const;
    // The finish sequence after the transfer: install, poll, erase, read the new version.
    void otaFinishControl(RemoteCmdList reply);
    void quitOtaFinish(FormatedText text, bool failed);
    static FormatedText makeOtaFailedText(const std::string& detail);
    static FormatedText makeOtaDoneText(const std::string& detail);
    // The current or last transfer.
    RemoteUploadContainerRef getContainer() const;

    std::atomic<bool> otaUpdating{false};
    std::atomic<bool> uploading{false};
    int bank = 0;
    std::function<void(RemoteCmdList)> callbackUploading;
    std::atomic<int> otaProgress{0};
    std::function<void(FormatedText, bool)> callbackOtaFinish;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    std::shared_ptr<SlaveList> slaveList;
    std::atomic<double> lastActivity{0};
    // "otaget" sends before the second-chip update gives up on the prop's completion.
    std::atomic<int> otaGetLimit{150};

    static constexpr int legacyFirmwareDate = 20180814;
    static constexpr int largeBlockFirmwareDate = 20210720;
    static constexpr int binaryFirmwareDate = 20250306;
    static constexpr double initIdleLimit = 10.0;
    static constexpr double idleLimit = 2.0;
    static constexpr int commandLimit = 10;
    static constexpr int64_t otaRunPauseMs = 200;
    static constexpr int64_t otaGetPauseMs = 50;

private:
    double now() const;
    int remoteDate() const;
    RemoteType remoteKind() const;
    // Busy flag, uploading, queue lock, the prop's flags and message, an empty queue.
    void takePort(SlaveDevice& slave);
    void startTransfer(RemoteUploadContainerRef next);
    void updateOtaProgress();
    void quitUploadingLocked();
    // Phases 9 to 12: before the second chip's file is written.
    void otaPrepareControl(RemoteUploadContainer& c, const RemoteCmdList& reply);
    // Ends a second-chip update before anything was written; `transferMutex` held.
    void quitOtaBeforeTransfer(const std::string& detail);
    // Frees the port and the queue and ends the second-chip update; returns its report callback.
    // `readMemory`: the prop's memory is read again. `transferMutex` held.
    std::function<void(FormatedText, bool)> releaseOtaLocked(bool readMemory);

    Clock clock;
    mutable std::recursive_mutex transferMutex;
    RemoteUploadContainerRef container;
};

using RemoteUploaderRef = std::shared_ptr<RemoteUploader>;

} // namespace ks
