#pragma once
// A second-generation RQ prop plugged in by USB serial: identified by its reply to "v", it is
// initialised once on the device list's polling thread (name, product code, factory parameters,
// banks, memory), then renamed, started, stopped, pinged, erased, formatted and given shows.
//
// Threads: every exchange on the port holds the port's lock and busy flag (`Rq2Port`). Entries on
// the main thread never wait for them: play, stop, "p", erase, format and uploads claim the busy
// flag and run on a worker of `workers`, refused while the port is busy; rename and the start-up
// exchange enter at once or not at all. Workers report through `outcome` (progress, upload mark,
// message); the main thread reads it through the handle. `stop` ends and joins every worker, the
// factory settings' apply included, and the destructor calls it.
#include "comm/OperationOutcome.h"
#include "comm/SerialDevice.h"
#include "comm/remote/RqMainVariables.h"
#include "comm/rq2/Rq2Port.h"
#include "comm/rq2/UsbFactorySettings.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

class DataCache;

class Rq2Device : public SerialDevice {
public:
    Rq2Device(std::shared_ptr<AbstractSerial> serial, const std::string& versionReply,
              std::shared_ptr<FirmwareConfig> firmwareConfig);
    ~Rq2Device() override;

    // SerialDevice
    bool isInitialized() override;
    // Skipped while the port is busy; the next discovery pass tries again.
    void initialize() override;
    // Initialized, but some bank is not known (its list did not come): the next pass reads again.
    bool needsBankReading();
    bool takeChangedFlag() override;
    void playShow() override;
    void stopShow() override;
    bool isFirmwareOutOfDate() override;
    void stop() override;

    void parseVersionReply(const std::string& reply);
    void loadName();
    void loadConfigData();
    // Refused, with nothing sent, while the port is busy.
    void rename(const std::string& name);
    // Starts "p" unless the port is busy; returns the busy flag as found.
    bool sendPCommandAsync();
    // Reads the run-time counter on a worker while it is unknown and the port is free; false when
    // nothing started. A device that does not answer is not asked again on its own.
    bool loadUptimeAsync();
    void setWaiting();

    // Banks and memory.
    void loadBanks();
    // On a worker; refused while the port is busy.
    void eraseBank(int bank);
    void formatMemory();

    // Starts the transfer of the cache's show into `bank` (0..3) and returns at once.
    void uploadZpoiSequence(int bank, std::string name, const std::shared_ptr<DataCache>& cache);
    // The same with the show bytes themselves.
    void uploadSequence(int bank, std::string name, std::string data);
    // Sends the blocks, each after the device confirmed the one before; why it stopped, or empty
    // when every block was confirmed.
    std::string writeBlocksOfData(const std::vector<std::string>& blocks);

    // Message of the last operation; taking it marks it read, a deselect then empties it.
    std::string getLastMessage() const { return outcome.getMessage(); }
    std::string takeLastMessage() { return outcome.takeMessage(); }
    void clearReadMessage() { outcome.clearReadMessage(); }

    size_t workerCount() const { return workers.count(); }
    size_t runningWorkerCount() const { return workers.runningCount() + factorySettings->runningApplyCount(); }

    // How the running or last operation goes.
    OperationOutcome outcome{[this] { changedFlag = true; }, this};
    std::atomic<int>& progress = outcome.progress;
    std::atomic<bool>& busy = outcome.uploading;
    std::atomic<int> uploadBank{0};
    std::atomic<int> uploadSize{0};
    std::atomic<bool> uploadSelected{false};
    std::atomic<bool> newDevice{true};
    std::atomic<bool> uploadFinished{true};
    std::shared_ptr<RqMainVariables> mainVariables;
    std::shared_ptr<Rq2Port> port;
    std::shared_ptr<UsbFactorySettings> factorySettings;
    std::string hardwareText;
    std::atomic<bool> selected{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> initialized{false};
    std::atomic<double> uploadStartTime{0.0};

    // The longest a block waits for its "OK": 2000 pauses of 0.5 ms.
    static constexpr int blockWaitPauses = 2000;
    static constexpr int maxLinesPerBlock = 1000;

private:
    // Starts `body` on a worker inside a claimed session; false when the port is busy or the
    // device stops.
    bool startWorker(const std::string& operation, bool upload, std::function<void(const std::stop_token&)> body);
    // One command and its reply lines; nothing once the link is lost or the worker is to stop.
    std::vector<std::string> exchange(const std::string& command);
    void eraseBankNow(int bank);
    void failUpload(int bank, const std::string& reason);
    void tUpload(const std::stop_token& stop, int bankNumber, std::string name, std::string data, bool binary);
    std::string transferBinary(int bankNumber, const std::string& name, const std::string& data);
    std::string transferHex(int bankNumber, const std::string& name, const std::string& data);
    // Waits for the device's answer to a block; why it is missing, or empty.
    std::string waitForBlockOk(size_t block);

    // Last: stopped and joined before anything above goes.
    utils::WorkerSet workers;
};

using Rq2DeviceRef = std::shared_ptr<Rq2Device>;

} // namespace ks
