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
//
// The same object runs a radio prop's firmware update relayed by the remote (a *run*): the
// prepare and entry calls on the main thread queue commands; every reply comes back on the serial
// thread into updateSlaveFw, which queues the next command before it returns, pausing that thread
// where the prop needs time. The queue is locked for the whole run and only the run's own commands
// go in. The prop's uid sits under `slaveMutex`; the flags the main thread sets are atomic; the
// other run fields under `runMutex`. A reply of a run that has ended (or of an earlier run) is
// dropped, and so is the rest of a handler whose run ended while it paused, so an abort stops the
// run for good.
#include "comm/remote/BootResetChecker.h"
#include "comm/remote/HsrFwContainer.h"
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/SlaveUidOperation.h"
#include "comm/remote/UpdaterBatchEntry.h"
#include "utils/HexUint.h"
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
class RemoteCmdQueue;

class RemoteUpdater {
public:
    using FinishCallback = std::function<void(FormatedText text, bool isError)>;
    // The remote's own radio id, as "rst2boot" names it.
    using MasterIdSource = std::function<std::string()>;
    // The remote's radio-prop list hears which prop's firmware to read again; `keepVersion` keeps
    // the version it had (every end but a tested image).
    using RefreshSlaveFwCallback = std::function<void(std::string uid, bool keepVersion)>;
    // Blocks the serial thread for the pauses of a radio-prop run.
    using PauseFunction = std::function<void(int64_t ms)>;

    // `serial` is the remote's port wrapper, shared with the remote and its queue; the queue tells
    // the remote's type and holds the firmware library.
    RemoteUpdater(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<RemoteCmdQueue> cmdQueue,
                  MasterIdSource masterId, RefreshSlaveFwCallback callbackRefreshSlaveFw,
                  std::function<void()> callbackNotResponding);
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
    // The remote's port is gone; a run under way, or one whose start is still pending, ends as
    // failed.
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
    void setBatchEntry(std::shared_ptr<UpdaterBatchEntry> entry);
    std::shared_ptr<UpdaterBatchEntry> getBatchEntry() const;
    void setCallbackCheckTarget(SlaveUidCheck check);
    SlaveUidCheck getCallbackCheckTarget() const;

    // A radio prop's image for both transfers: Base64 lines of `lineSize` bytes without "=" fill,
    // and the packet container. An empty image is reported as failed through the run's finish
    // callback; false then.
    bool loadSlaveFirmware(const std::string& image);

    // `error` with the advice to finish the update, as the failure page shows it.
    static FormatedText makeFailedText(const std::string& error, const std::string& detail);
    static FormatedText makeSuccessText(const std::string& title, const std::string& message);

    // Radio-prop run. Starts a run: fields reset, queue locked, the remote told to enter its
    // update mode ("ufwon"), in a batch first the prop told to enter its boot loader. Main thread.
    void prepareUpdateSlaveFw(FinishCallback callbackFinish, int fwSelection, bool keepUid);
    // Searches again and takes the image from the firmware library.
    void updateAndCheckBootloader(std::function<void()> callbackAfterBootloader);
    // The user's file: loaded, then the search again. An empty file ends the run.
    void selectSlaveFirmwareFile(const std::string& fwData, const std::string& fwFileName);
    // The prop restarted with its new boot loader: search again, now for the application.
    void updateAfterBootloader();
    // Queue unlocked, the prop back to its application (or off on a batch's last failed attempt),
    // update mode left, progress -1. Either thread.
    void endOfUpdateSlaveFw(bool isError);
    // One reply of the run; serial thread.
    void updateSlaveFw(RemoteCmdList reply);
    // Queues `command` with the run's reply handling, past the queue's lock.
    void sendCommand(const std::string& command);
    bool isUpdateModeOn() const { return updateModeOn; }
    bool readyAfterBootloader() const { return bootResetChecker.readyAfterBootloader(); }
    // The held prop's uid ("0x1a2b"); empty when none is held.
    std::string getSlaveUidText() const;
    // Invalid when no prop is held.
    utils::HexUint getSlaveUid() const;
    // The held prop dropped out of the search; the search waits for the user.
    bool isSignalLost() const { return signalLost; }
    // The prop this run sent the erase or the start of the write (its application may be gone,
    // and only a whole image gives it back); invalid when the run began to write none.
    utils::HexUint getAppWriteBegunFor() const;
    // The run's search stopped without connecting: it waits for the user (a file, Update, or
    // the prop back after a lost signal). Nothing is sent meanwhile.
    bool isWaitingForUser() const { return runActive && searchStopped; }
    // To the application log and the batch entry's log.
    void log(const std::string& text);
    // " - bad app size" and the like for the first code in `rest`; empty for none.
    static std::string getBootloaderErrorText(const std::string& rest);

    // -1 idle; 0 at the start; the percentage of the last line confirmed; 100 after the last.
    std::atomic<int> fwProgress{-1};
    // The remote runs its boot loader and takes firmware lines.
    std::atomic<bool> inBootMode{false};
    // A classic remote was told to restart into its boot loader.
    std::atomic<bool> switchingToBoot{false};
    // A new-type remote was told to restart and its port closed: the device list looks for the
    // boot loader's port and keeps the remote meanwhile.
    std::atomic<bool> waitingForBootPort{false};
    // "Device not found" replies counted while a batch runs, -1 otherwise.
    std::atomic<int> searchCounter{-1};
    static constexpr int searchLimit = 10;
    // The remote took "ufwon" and has not yet confirmed "ufwoff".
    std::atomic<bool> updateModeOn{false};
    // The remote's own pause by default; tests step time instead.
    PauseFunction pauseFunction;
    // Seconds of a steady clock by which each line's reply is timed; tests hold it to stand for
    // a thread held up while the reply comes in.
    std::function<double()> lineClock;

    // "goff" goes out once and up to this many times more; the run then goes on anyway.
    static constexpr int maxBootSwitchRepeats = 5;
    // A failing step is tried once and repeated up to this many times.
    static constexpr int maxRepeats = 10;

    // The radio prop's image: loaded on the main thread before the update's first command is
    // queued, used by the serial thread afterwards (the queue hands it over).
    static constexpr size_t lineSize = 192;
    std::vector<std::string> slaveLines;
    HsrFwContainer hsrFw;

    // Pauses of a radio-prop run.
    static constexpr int64_t searchPauseMs = 500;
    static constexpr int64_t sendAwayPauseMs = 2000;
    static constexpr int64_t bootSwitchPauseMs = 200;
    static constexpr int64_t bootSwitchAfterMs = 100;
    static constexpr int64_t erasePauseMs = 500;
    static constexpr int64_t hsrPauseMs = 500;
    static constexpr int64_t shortPauseMs = 100;
    static constexpr int64_t linePauseMs = 70;
    // Before each repeat of the test and its result: the repeats span a few seconds.
    static constexpr int64_t testRepeatPauseMs = 300;

    // The classic remote's time to start its boot loader.
    static constexpr int64_t switchPauseMs = 3000;
    // After "rst2boot" before a new-type remote's port closes.
    static constexpr int64_t portClosePauseMs = 100;
    static constexpr int64_t resetPauseMs = 100;
    // Each line's "OK" is due within this of its write; set before a run (tests on a loaded
    // machine give the simulator more).
    static constexpr std::chrono::milliseconds lineReplyLimit{100};
    std::atomic<int64_t> lineReplyLimitMs{lineReplyLimit.count()};
    // Read passes a radio-prop run's command waits for its reply before the run ends as "remote
    // not responding".
    std::atomic<int> replyPasses{RemoteCmd::defaultReadAttempts};
    // Application seconds a new-type remote has to come back in its boot loader.
    static constexpr double bootPortLimit = 30.0;
    // Bytes left over before an upload that are read and logged at most.
    static constexpr size_t maxLeftoverBytes = 64 * 1024;

private:
    enum class Step { Done, Failed, Stopped };

    // Radio-prop run steps, serial thread.
    void onUpdateModeReply(const RemoteCmdList& reply);
    void onBootSwitchReply(const RemoteCmdList& reply);
    void queueBootSwitch(int64_t delayAfterMs);
    void onSearchReply(const RemoteCmdList& reply);
    void waitOrPoll();
    // One search at a time: a search is sent unless one is under way, which then goes on with
    // what the caller changed instead of stopping to wait.
    void startSearch();
    // The search's reply decides: search again (true) or stop; a call that came meanwhile makes it
    // search again.
    void continueSearch(bool again);
    void endSearch();
    void onSendAwayReply();
    void onConnectReply(const RemoteCmdList& reply, const std::string& exitText);
    void onCapabilityReply(const RemoteCmdList& reply);
    void onCpuIdReply(const RemoteCmdList& reply, const std::string& exitText);
    void onBootloaderReply(const RemoteCmdList& reply, const std::string& exitText);
    void onAddressReply(const RemoteCmdList& reply, const std::string& exitText);
    void onEraseReply(const RemoteCmdList& reply, const std::string& exitText);
    void onStartReply(const RemoteCmdList& reply, const std::string& exitText);
    void onLineReply(const RemoteCmdList& reply);
    void onHsrStatusReply(const RemoteCmdList& reply, const std::string& exitText);
    void onPacketReply(const RemoteCmdList& reply);
    void onTestReply(const RemoteCmdList& reply, const std::string& exitText);
    void onResultReply(const RemoteCmdList& reply, const std::string& exitText);
    void afterBootUpdater();
    // One more try of a failing step; the run ends with `detail` after maxRepeats repeats.
    void repeatCommand(const std::string& command, const std::string& detail);
    void failWithDetail(const std::string& detail);
    // Past the limit the run ends; true then.
    bool isSearchLimitExceeded();
    void countSearch();
    void setSlaveUid(const utils::HexUint& uid);
    void clearSlaveUid();
    // The write began for the held prop (true), or no write of this run is left unfinished.
    void markAppWriteBegun(bool begun);
    bool hasSlaveUid() const;
    std::string getFinishTitle() const;
    // The start command: "ufwcmd 3," with the size for the packet transfer.
    std::string startCommand() const;
    std::string lineCommand() const;
    bool isBatch() const { return getBatchEntry() != nullptr; }
    // Pauses the serial thread; a reply handler lets go of `runMutex` meanwhile. False when the
    // handler's run ended or another began during the pause: the handler stops there.
    bool pause(int64_t ms) const;
    std::string masterIdText() const { return masterId ? masterId() : std::string(); }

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
    std::shared_ptr<UpdaterBatchEntry> batchEntry;
    SlaveUidCheck callbackCheckTarget;
    std::function<void()> callbackAfterBootloader;
    RefreshSlaveFwCallback callbackRefreshSlaveFw;
    std::function<void()> callbackNotResponding;

    // Holds `runMutex` for a run's entry call or reply handler, unless this thread already holds
    // it (a handler that ends the run or loads an image).
    class RunLock {
    public:
        explicit RunLock(const RemoteUpdater& updater);
        ~RunLock();
        RunLock(const RunLock&) = delete;
        RunLock& operator=(const RunLock&) = delete;

    private:
        const RemoteUpdater& updater;
        const RemoteUpdater* previous = nullptr;
        bool owns = false;
    };
    // A run's fields (the image, the line and address, the CPU id...) change only under it: the
    // main thread's entry calls take it, and a reply handler holds it except while it pauses. A
    // Cancel and a new start therefore fall only into a handler's pauses, after which the handler
    // sees that its run is over and stops; it never reaches the next run's image or report.
    mutable std::mutex runMutex;
    // The run whose reply the serial thread is handling; under `runMutex`.
    int handlerRun = 0;

    // The radio-prop run.
    mutable std::mutex slaveMutex;
    utils::HexUint slaveUid;
    BootResetChecker bootResetChecker;
    // Replies carry the number of the run that sent them; only the active run's are handled.
    std::atomic<int> runNumber{0};
    std::atomic<bool> runActive{false};
    std::mutex searchMutex;
    // A "ufwcmd 0,0" is queued or its reply being handled.
    bool searchRunning = false;
    // An entry call came while the search ran.
    bool searchWake = false;
    // The search ended in a wait for the user; cleared when it starts again or the run ends.
    std::atomic<bool> searchStopped{false};
    std::atomic<bool> autoFirmware{false};
    // `slaveLines` and `hsrFw` hold an image: set after they are filled, so the serial thread that
    // reads the flag sees them whole.
    std::atomic<bool> imageLoaded{false};
    std::atomic<bool> signalLost{false};
    std::atomic<bool> hsrCheckPending{true};
    std::atomic<bool> hsr{false};
    std::atomic<int> fwSelection{-1};
    uint32_t cpuId = 0;
    uint32_t bootloaderVersion = 0;
    bool bootloaderMode = false;
    int repeatCount = 0;
    uint32_t appAddress = 0;
    size_t lineIndex = 0;
    // The run's image passed its test: only then does the prop's list take the library's version
    // for it until it is read again. A run stopped or failed leaves the version as it was.
    std::atomic<bool> imageTested{false};
    // The held prop's uid, set as the erase or the start of the write goes out; cleared by a
    // passed test and by the next run's start. Under slaveMutex.
    utils::HexUint appWriteBegunFor;
    std::atomic<bool> running{false};
    std::atomic<bool> reported{false};
    // The device list dropped the remote (its port went) during the run.
    std::atomic<bool> portGone{false};
    // Application time the new-type remote's port was closed.
    std::atomic<double> bootWaitStart{0.0};
};

} // namespace ks
