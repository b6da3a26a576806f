#pragma once
// A remote controller of the RQ line on USB serial, which relays commands by radio to the props
// paired with it. Everything said to it goes through its command queue; one serial loop thread
// per remote takes the records in order, writes each command, reads and parses its reply and
// calls the record's callbacks on that thread.
//
// Threads: any thread adds to `cmdQueue`; the serial thread alone writes and reads the port and
// runs every reply callback. The device list's polling thread creates the remote, calls
// initialize() and stop() after a drop; the destructor stops too. stop() closes the queue, ends
// the loop's pauses and reads at once (an idle wait within 10 ms) and joins the thread; the
// record being processed then reaches only a `callbackAlways` callback, as a no-response. The
// thread is the one worker of `serialWorker`. A command the port does not take (it is gone, or
// takes nothing for AbstractSerial::writeStallLimitMs) is not read for: it ends at once as a
// no-response, named by its own command like every no-response.
//
// The state the serial thread reads from the remote's replies (texts, mode, radio address,
// channels, collected addresses, `initialised`) is kept under `stateMutex` and read through the
// getters, so the main thread never sees half of a reply applied. The port is swapped under the
// same lock, and the serial loop takes its port from there for each record.
#include "comm/RemoteType.h"
#include "comm/SerialDevice.h"
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveList.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks {

class RemoteDevice : public SerialDevice {
public:
    // Starts the serial loop; queues nothing.
    RemoteDevice(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                 RemoteType remoteKind);
    ~RemoteDevice() override;

    // SerialDevice
    // The port name at construction, kept when the port closes or is swapped.
    std::string getName() override;
    bool isInitialized() override;
    // Queues "minfo" unless the port is closed or busy, the queue is paused, or one waits.
    void initialize() override;
    bool takeChangedFlag() override;
    // Ping request, one rename, status, upload watchdog. Main thread.
    void update() override;
    void playShow() override;
    void stopShow() override;
    // A new-type remote restarting into its boot loader, while its port is missing.
    bool isUpdatingFw() override;
    // A firmware update under way ends as failed.
    void onDisconnected() override;
    bool isWaitingForPort() override;
    bool isFirmwareOutOfDate() override;
    // Closes the queue for good, stops the loop and joins it. Never from the serial thread's
    // callbacks (the thread is then left to end by itself). A remote the device list dropped
    // then says which stops it never sent, and ends the show transfer it was running as failed.
    void stop() override;
    // Once "minfo" has been answered, and while the remote answers: not after a command of its
    // went unanswered.
    bool hasAnswered() override;
    // Asks the remote itself (never a prop over the radio) whether it is there, when it has been
    // idle and unheard for aliveCheckInterval: "minfo" on its own, or the whole handshake while
    // it does not count as answering. Nothing while the port is busy or the queue is paused or
    // holds anything. `now`: application time (appElapsedSeconds, as the replies are timed). The
    // device list's polling thread, between passes.
    void checkAlive(double now);

    // Handshake: reply handlers, on the serial thread.
    void loadMinfo(const RemoteCmdList& reply);
    void loadPinfo(const RemoteCmdList& reply);
    void loadGlist(const RemoteCmdList& reply);
    void loadHexId(const RemoteCmdList& reply);
    // The props' information requests, chosen by the firmware date and the mode letter.
    void loadSlavesInfo();
    // "radu-" makes a Zuvevu Ziv, "KSC-" a new remote; anything else keeps the kind.
    static void detectRemoteKind(RqFirmware& firmware, const std::string& hardwareText);
    // "dd/mm/yyyy ..." into the second-chip date; any other form changes nothing.
    static void parseBuildDate(RqFirmware& firmware, const std::string& text);
    // The date of a "DT" value; -1 for a form that tells none.
    static int parseFirmwareDate(const std::string& text);

    // Queries.
    std::string getRemoteStatusText();
    std::string getDisplayName(int number) const;
    std::string getListName() const;
    float getBatteryLevel() const;
    std::pair<int, int> getLatestFirmwareVersion() const;
    std::pair<int, int> getLatestProChipFirmware() const;
    bool isMainFirmwareOld() const;
    bool isSecondChipFirmwareOld() const;
    RemoteType getRemoteKind() const { return rqFirmware->remoteKind; }

    // Reads under `stateMutex`.
    std::string getHardwareText() const;
    std::string getStateText() const;
    std::string getHexId() const;
    uint32_t getGroupSize() const;
    uint32_t getGroupMask() const;
    float getBatteryVoltage() const;
    int getCurrentFrequency() const;
    int getPreviousFrequency() const;
    // "DA" values of the "GRP" lines of radio props read while `listenGroup` is set, in order:
    // the props being paired.
    std::vector<std::string> getGroupSlaveAddresses() const;
    void clearGroupSlaveAddresses();
    // The current port; the serial loop's for each record.
    std::shared_ptr<AbstractSerial> getSerial() const;

    // User commands; they only queue.
    void sendLivePlay(int bank, int power);
    void sendLiveProgram(int power);
    void sendRemotePlayerProgram(const std::string& args);
    void sendRemotePlayerRandom(const std::string& args);
    void sendRemotePlayerColor(const std::string& args);
    void sendBrightness(int value);
    void muteGroup();
    void stopLivePlayer();
    void stopAndPing(const std::string& address);
    void pingAll();
    void pingMarkedSlave();
    void groupOff();
    void groupOffAll();
    void groupAdd(bool newGroup);
    void groupStop();
    void groupRemove(const std::string& address);
    void formatSlaveMemory(const std::shared_ptr<SlaveDevice>& prop);
    void resetAndTurnOff();
    // "0" for the whole group, or the group's mask on a mode "G" remote.
    std::string groupText() const;

    // Radio channel, firmware-mode exit, boot port, direct command.
    void changeFrequency();
    // Queues one round that takes the remote out of its firmware-update mode; the pauses travel
    // with the records, so the caller is never held. Nothing while a round is pending.
    void checkStatusTurnOfUpfw();
    // The boot loader of a new-type remote came back on `port`: the remote's port wrapper takes it
    // over, so its queue, uploaders and updater go on with it, and the upload starts.
    void reconnectBootPort(std::shared_ptr<AbstractSerial> port);
    bool isReconnectPort(const std::string& name);
    // One command line from outside; its reply lines go to onDirectCommandReply. A text with a
    // control character is refused: it could carry further commands.
    void sendDirectCommand(const std::string& text);

    // The thread body: records in order until stopped. This and the three below run on the serial
    // thread only: nothing else may write to or read from the port while the loop runs.
    void serialLoop(std::stop_token stop);
    // Reads the reply of the command just written and parses it. Ends on the final line, after
    // the record's read passes, when the remote keeps talking past maxReplyBytes or a pass
    // outlasts maxPassMs (a no-response), or at once when the remote stops.
    RemoteCmdList readReply(const RemoteCmd& record);
    // Sends `record.followUp` until it is answered OK, at most followUpAttempts times.
    void sendFollowUp(const RemoteCmd& record);
    // `text` and a line feed; false when the port is gone or did not take all of it.
    bool writeCommand(const std::string& text);

    std::thread::id getSerialThreadId() const { return serialThreadId; }
    // No record waits and the last one's handlers have run. The queue is read first: the loop
    // raises its flag before it takes a record.
    bool isIdle() const { return cmdQueue->isEmpty() && !busy; }

    std::shared_ptr<RqFirmware> rqFirmware;
    // A prop was selected in the device list: the next update pings the selection.
    std::atomic<bool> pingRequested{false};
    // Group-add mode: the reader collects radio-prop addresses from "GRP" lines, and "glist" does
    // not follow "minfo" or "pinfo".
    std::atomic<bool> listenGroup{false};
    // Channel chosen in the service dialog: -1 "Auto", -2 "Custom" (customFrequency), else MHz.
    std::atomic<int> selectedFrequency{-1};
    std::atomic<int> customFrequency{2400};
    // The channels the service dialog offers.
    const std::vector<int> frequencies{2405, 2421, 2427, 2443, 2449, 2453, 2471, 2479, 2490};
    std::function<void(RemoteCmdList)> callbackLoadGlist;
    std::function<void()> setNotResponding;
    // Show transfers to the radio props.
    std::shared_ptr<RemoteUploader> uploader;
    // The Zuvevu Ziv's file storage and music upload; made for every kind.
    std::shared_ptr<RemoteProUploader> proUploader;
    // The firmware of the remote and of its props.
    std::shared_ptr<RemoteUpdater> updater;
    std::string portName;
    // The radio props paired with the remote, from its group lists.
    std::shared_ptr<SlaveList> slaveList;
    // Chosen by the service dialog's remote filter; main thread.
    std::atomic<bool> serviceFilterSelected{false};
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    // "minfo" or a live command went unanswered.
    std::atomic<bool> notResponding{false};
    // Some "minfo" was answered with the remote's information.
    std::atomic<bool> answered{false};
    // The loop runs while set; stop() clears it.
    std::atomic<bool> running{false};
    // Set by the handles' pause: initialize() does nothing meanwhile.
    std::atomic<bool> queuePaused{false};
    // Set by the remote's handle in the service list; names the remote.
    std::atomic<int> deviceNumber{0};
    // A remote that keeps sending without a pause is cut after this long in one read pass.
    // Generous: a loaded machine reads a long listing slowly, and a flood meets maxReplyBytes.
    std::atomic<int64_t> maxPassMs{10000};

    static constexpr int64_t passPauseMs = 10;
    static constexpr int64_t idlePauseMs = 10;
    // After a command the port did not take, instead of reading for a reply.
    static constexpr int64_t lostPortPauseMs = 100;
    static constexpr int followUpAttempts = 20;
    static constexpr int64_t followUpPauseMs = 50;
    // A remote that never stops talking must not hold the serial thread.
    static constexpr size_t maxReplyBytes = 64 * 1024;
    // Bytes of an unusable reply shown in the log.
    static constexpr size_t excerptBytes = 80;
    // The status line's word when a live command gets no answer (once until the remote answers),
    // or a button's command on the remote's page gets none.
    static constexpr const char* liveSilenceText = "The RQ Remote did not answer";
    // A button's command refused while an upload or update holds the remote.
    static constexpr const char* busyText = "Not sent: the RQ Remote is busy with an upload or update";
    // Those words for this remote: with several remotes connected they name it as the device
    // list does ("Remote control 2 did not answer").
    std::string notAnsweredText() const;
    std::string refusedText() const;
    // The remotes the device list holds, this one among them (the list's frame sets it).
    std::atomic<int> remotesConnected{1};
    // The first answered "minfo" after a silence waits this long before anything else is sent.
    static constexpr int64_t wakePauseMs = 2000;
    // A remote unheard this long (application seconds) is asked whether it is still there.
    static constexpr double aliveCheckInterval = 3.0;
    // The pauses of a firmware-mode exit round.
    static constexpr int64_t bootResetPauseMs = 1000;
    static constexpr int64_t upfwPauseMs = 500;
    // A round whose records were dropped (locked queue, exclusive add) no longer counts as
    // pending after this long.
    static constexpr std::chrono::milliseconds upfwRoundLimit{10000};

private:
    // A command of a button on the remote's page: a reply that never came (or came unusable) is
    // told on the status line, as an outcome; an answer goes to `onAnswer`.
    RemoteCmd askedOnScreen(std::string command, RemoteCmd::ReplyCallback onAnswer = {});
    // Sends it, `exclusive` (dropping the information requests waiting) or after what waits:
    // while an upload or update holds the queue, or a show upload waits for one of its props, it
    // is refused, and the status line says so, as an outcome.
    void sendAskedOnScreen(RemoteCmd& record, bool exclusive = true);
    // A show upload waits for one of this remote's props, or writes into one.
    bool showUploadWaits() const;
    // One record from write to lock release.
    void process(RemoteCmd& record);
    // Callbacks, pause, retry and follow-up of a read reply, or the no-response handling.
    void handleReply(const RemoteCmd& record, RemoteCmdList reply);
    void releaseLocks();
    void collectGroupAddress(const std::string& line);
    // Waits `ms`; false at once when the remote stops.
    bool pauseMs(int64_t ms);
    bool portHasBytes(AbstractSerial* port);
    void onFrequencySet(const RemoteCmdList& reply);
    void onFrequencyChecked(const RemoteCmdList& reply);
    // The prop the list's selection points at for a ping; empty when none.
    std::string pingAddress();

    mutable std::mutex stateMutex;
    std::string hardwareText;
    uint32_t groupSize = 0;
    uint32_t groupMask = 0;
    std::string stateText;
    float batteryVoltage = 0;
    std::string hexId;
    std::vector<std::string> groupSlaveAddresses;
    int currentFrequency = -1;
    int previousFrequency = -1;
    bool initialised = false;
    std::string lastStatusText;
    // The status line told that a live command got no answer; cleared by the next answer.
    std::atomic<bool> liveSilenceTold{false};
    // Application time of the remote's last reply, taken as it comes.
    std::atomic<double> lastAnswerTime{0.0};
    // When checkAlive last asked; the polling thread's own.
    double lastAliveCheck = -1.0e9;
    // A remote that answered after a silence: the flag goes at once, the handshake follows.
    void noteAnswer(const RemoteCmd& record);
    // The remote's state from a "minfo" reply; false when it holds none.
    bool applyMinfo(const RemoteCmdList& reply);
    // A firmware-mode exit round is queued and its last record not yet answered.
    std::atomic<bool> upfwRoundPending{false};
    std::atomic<int64_t> upfwRoundStartMs{0};

    // The serial thread's stop token; read on that thread only.
    std::stop_token loopStop;
    std::atomic<std::thread::id> serialThreadId{};
    // The loop holds a record; see isIdle.
    std::atomic<bool> busy{false};
    // Last: started when everything above exists.
    utils::WorkerSet serialWorker;
};

using RemoteDeviceRef = std::shared_ptr<RemoteDevice>;

} // namespace ks
