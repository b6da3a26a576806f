#pragma once
// The updater of a remote's own firmware (classic and new-type remotes; the Zuvevu Ziv has its
// own): the remote restarts into its boot loader, which takes the firmware file line by line, each
// line answered "OK", and a reset ends it. A classic remote's boot loader answers on the same port
// after a pause; a new-type remote's comes back on a new port that the device list hands over
// (RemoteDevice::reconnectBootPort). Every remote owns one for its lifetime.
//
// Threads: setUpdateFw, getUpdateText and getFwProgress on the main thread. updateFwLoop and
// testBootResponse on the remote's serial thread, which alone writes, reads and closes the port
// during an update: the start only hands the lines over. onDisconnected and the boot port's
// arrival on the device list's polling thread. The flags and the progress are atomic; the lines,
// the texts and the finish callback sit under `mutex`. A run reports its end exactly once, also
// when the remote goes while it runs. The batch hand-over (the list entry, the uid check) is set
// on the main thread and read on the serial thread, under `mutex` too.
#include "comm/remote/HsrFwContainer.h"
#include "comm/remote/SlaveUidOperation.h"
#include "utils/FormatedText.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

class AbstractSerial;
class DeviceForUpdate;
class RemoteCmdQueue;

class RemoteUpdater {
public:
    using FinishCallback = std::function<void(FormatedText text, bool isError)>;
    // The remote's own radio id, as "rst2boot" names it.
    using MasterIdSource = std::function<std::string()>;

    // `serial` is the remote's port wrapper, shared with the remote and its queue; the queue tells
    // the remote's type.
    RemoteUpdater(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<RemoteCmdQueue> cmdQueue,
                  MasterIdSource masterId);
    RemoteUpdater(const RemoteUpdater&) = delete;
    RemoteUpdater& operator=(const RemoteUpdater&) = delete;

    // Starts an update with the file's text: the queue is locked and cleared, and the serial loop
    // takes the run up at its next idle step. An empty file, a missing or unusable remote id or a
    // run already under way is reported at once and changes nothing.
    void setUpdateFw(const std::string& fwText, const std::string& fwFileName, FinishCallback callbackFinish);
    // The serial loop's idle step: the restart into the boot loader, the switch pause, the bound on
    // a new-type remote's boot port, input discarding in the boot loader and the whole upload.
    void updateFwLoop(const std::stop_token& stop);
    // Every raw line read for a command (line end included); "minfo" answered "BO", "E1", "E2" or
    // "E4" is the boot loader.
    void testBootResponse(const std::string& command, const std::string& line);
    // The remote's port is gone; a run under way ends as failed.
    void onDisconnected();
    // The boot loader's port is in place: the upload starts at the next idle step.
    void onBootPortReconnected();

    FormatedText getUpdateText() const;
    int getFwProgress() const { return fwProgress; }
    bool isWaitingForBootPort() const { return waitingForBootPort; }
    bool isInBootMode() const { return inBootMode; }
    // A run is under way: from the start to its finish report.
    bool isRunning() const { return running; }

    // The batch update's hand-over: the radio-prop entry being updated and the list's uid check;
    // both empty outside a batch.
    void setBatchEntry(std::shared_ptr<DeviceForUpdate> entry);
    std::shared_ptr<DeviceForUpdate> getBatchEntry() const;
    void setCallbackCheckTarget(SlaveUidCheck check);
    SlaveUidCheck getCallbackCheckTarget() const;

    // A radio prop's image for both transfers: Base64 lines of `lineSize` bytes without "=" fill,
    // and the packet container. An empty image is reported as failed through the run's finish
    // callback; false then.
    bool loadSlaveFirmware(const std::string& image);

    // `error` with the advice to finish the update, as the failure page shows it.
    static FormatedText makeFailedText(const std::string& error, const std::string& detail);
    static FormatedText makeSuccessText(const std::string& title, const std::string& message);

    // -1 idle; 0 at the start; the percentage of the last line confirmed; 100 after the last.
    std::atomic<int> fwProgress{-1};
    // The remote runs its boot loader and takes firmware lines.
    std::atomic<bool> inBootMode{false};
    // A classic remote was told to restart into its boot loader.
    std::atomic<bool> switchingToBoot{false};
    // A new-type remote was told to restart and its port closed: the device list looks for the
    // boot loader's port and keeps the remote meanwhile.
    std::atomic<bool> waitingForBootPort{false};
    // 0 while a batch runs, -1 otherwise.
    std::atomic<int> searchCounter{-1};

    // The radio prop's image: loaded on the main thread before the update's first command is
    // queued, used by the serial thread afterwards (the queue hands it over).
    static constexpr size_t lineSize = 192;
    std::vector<std::string> slaveLines;
    HsrFwContainer hsrFw;

    // The classic remote's time to start its boot loader.
    static constexpr int64_t switchPauseMs = 3000;
    // After "rst2boot" before a new-type remote's port closes.
    static constexpr int64_t portClosePauseMs = 100;
    static constexpr int64_t resetPauseMs = 100;
    // Each line's "OK" is due within this of its write; set before a run (tests on a loaded
    // machine give the simulator more).
    static constexpr std::chrono::milliseconds lineReplyLimit{100};
    std::atomic<int64_t> lineReplyLimitMs{lineReplyLimit.count()};
    // Application seconds a new-type remote has to come back in its boot loader.
    static constexpr double bootPortLimit = 30.0;
    // Bytes left over before an upload that are read and logged at most.
    static constexpr size_t maxLeftoverBytes = 64 * 1024;

private:
    enum class Step { Done, Failed, Stopped };

    // Sends "rst2boot" (unless the boot loader already runs); false when the run ended.
    bool startRun(const std::shared_ptr<AbstractSerial>& port);
    Step upload(const std::shared_ptr<AbstractSerial>& port, const std::vector<std::string>& lines,
                const std::stop_token& stop, int& repeats);
    // The end report of the run, once.
    void finish(const FormatedText& text, bool isError);
    void fail(const std::string& error);
    // Progress back to -1, lines gone, queue unlocked.
    void endRun(int repeats);
    bool isNewType() const;

    std::shared_ptr<AbstractSerial> serial;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    MasterIdSource masterId;

    mutable std::mutex mutex;
    FinishCallback callbackFinish;
    std::vector<std::string> fwLines;
    std::string fwFileName;
    std::string updateTitle;
    std::string finishTitle;
    // setUpdateFw handed lines over and the serial loop has not started the run yet.
    bool startPending = false;
    std::shared_ptr<DeviceForUpdate> batchEntry;
    SlaveUidCheck callbackCheckTarget;
    std::atomic<bool> running{false};
    std::atomic<bool> reported{false};
    // The device list dropped the remote (its port went) during the run.
    std::atomic<bool> portGone{false};
    // Application time the new-type remote's port was closed.
    std::atomic<double> bootWaitStart{0.0};
};

} // namespace ks
