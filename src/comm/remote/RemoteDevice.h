#pragma once
// A remote controller of the RQ line on USB serial, which relays commands by radio to the props
// paired with it. Everything said to it goes through its command queue; one serial loop thread
// per remote takes the records in order, writes each command, reads and parses its reply and
// calls the record's callbacks on that thread.
//
// Threads: any thread adds to `cmdQueue`; the serial thread alone writes and reads the port and
// runs every reply callback. The device list's polling thread creates the remote and calls stop()
// after a drop; the destructor stops too. stop() empties the queue, ends the loop's pauses and
// reads at once (an idle wait within 10 ms) and joins the thread; the record being processed then
// reaches only a `callbackAlways` callback, as a no-response. The thread is the one worker of
// `serialWorker`.
#include "comm/RemoteType.h"
#include "comm/SerialDevice.h"
#include "comm/remote/RemoteCmd.h"
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveList.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class RemoteDevice : public SerialDevice {
public:
    // Starts the serial loop; queues nothing.
    RemoteDevice(std::shared_ptr<AbstractSerial> serial, std::shared_ptr<FirmwareConfig> firmwareConfig,
                 RemoteType remoteKind);
    ~RemoteDevice() override;

    // SerialDevice
    // The port name at construction, kept when the port closes.
    std::string getName() override;
    // Clears the queue, stops the loop and joins it. Never from the serial thread's callbacks
    // (the thread is then left to end by itself).
    void stop() override;

    // The thread body: records in order until stopped. This and the three below run on the serial
    // thread only: nothing else may write to or read from the port while the loop runs.
    void serialLoop(std::stop_token stop);
    // Reads the reply of the command just written and parses it. Ends on the final line, after
    // the record's read passes, when the remote keeps talking past maxReplyBytes or a pass
    // outlasts maxPassTime (a no-response), or at once when the remote stops.
    RemoteCmdList readReply(const RemoteCmd& record);
    // Sends `record.followUp` until it is answered OK, at most followUpAttempts times.
    void sendFollowUp(const RemoteCmd& record);
    // `text` and a line feed.
    void writeCommand(const std::string& text);

    // "DA" values of the "GRP" lines of radio props read while `listenGroup` is set, in order.
    std::vector<std::string> getGroupSlaveAddresses() const;
    void clearGroupSlaveAddresses();
    std::thread::id getSerialThreadId() const { return serialThreadId; }

    std::shared_ptr<RqFirmware> rqFirmware;
    // While set, the reader collects radio-prop addresses from "GRP" lines.
    std::atomic<bool> listenGroup{false};
    std::string portName;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    // The radio props paired with the remote, from its group lists.
    std::shared_ptr<SlaveList> slaveList;
    // Show transfers to the radio props.
    std::shared_ptr<RemoteUploader> uploader;
    // "minfo" went unanswered.
    std::atomic<bool> notResponding{false};
    // The loop runs while set; stop() clears it.
    std::atomic<bool> running{false};

    static constexpr int64_t passPauseMs = 10;
    static constexpr int64_t idlePauseMs = 10;
    static constexpr int followUpAttempts = 20;
    static constexpr int64_t followUpPauseMs = 50;
    // A remote that never stops talking must not hold the serial thread.
    static constexpr size_t maxReplyBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds maxPassTime{1000};
    // Bytes of an unusable reply shown in the log.
    static constexpr size_t excerptBytes = 80;

private:
    // One record from write to lock release.
    void process(RemoteCmd& record);
    // Callbacks, pause, retry and follow-up of a read reply, or the no-response handling.
    void handleReply(const RemoteCmd& record, RemoteCmdList reply);
    void releaseLocks();
    void collectGroupAddress(const std::string& line);
    // Waits `ms`; false at once when the remote stops.
    bool pauseMs(int64_t ms);
    bool portHasBytes();

    mutable std::mutex groupMutex;
    std::vector<std::string> groupSlaveAddresses;

    // The serial thread's stop token; read on that thread only.
    std::stop_token loopStop;
    std::atomic<std::thread::id> serialThreadId{};
    // Last: started when everything above exists.
    utils::WorkerSet serialWorker;
};

using RemoteDeviceRef = std::shared_ptr<RemoteDevice>;

} // namespace ks
