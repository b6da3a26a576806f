#pragma once
// The factory parameters of an RQ2 device over its own USB port: one command and its whole
// answer at a time ("clf", "cld", "cp", "cr", "cw", "csf", "cu", "trt", "trp", "tst", "tsp").
// Loads run on the calling thread: the polling thread inside the device's start-up exchange, or
// the configurator's, which enters the port's session first and is refused while another holds it. An apply runs on a worker of its own that holds the device's port for the
// whole of its writes and the verifying reload; the device stops and joins it before it goes.
#include "comm/remote/RqFactorySettings.h"
#include "comm/rq2/Rq2Port.h"
#include "utils/WorkerSet.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

class UsbFactorySettings : public RqFactorySettings {
public:
    UsbFactorySettings(std::shared_ptr<Rq2Port> port, std::shared_ptr<RqMainVariables> mainVariables);
    // Stops and joins the apply.
    ~UsbFactorySettings() override;

    void loadConfigInDevice() override;
    void loadParam(std::string key) override;
    void loadConfig(std::function<void()> onDone) override;
    // Refused with a status line while the port is busy.
    void applyChanges(std::function<void()> onDone) override;
    void loadUptimeCounter() override;
    bool isUsb() override { return true; }
    void writeProductDate(int year, int month, int day) override;
    void loadProductDate();
    // Ends a running apply at its next write and waits for it; none starts afterwards.
    void stop();
    // Applies started and not yet ended.
    size_t runningApplyCount() const { return workers.runningCount(); }

    // The edited set as it was when the last apply started.
    ParamMap expectedParams;
    // Every write, save and activation of the last apply was answered "OK"; its worker's.
    bool writesAcknowledged = true;
    // The keys whose write the device refused or left unanswered in the last apply; its worker's.
    std::vector<std::string> refusedWrites;
    std::shared_ptr<Rq2Port> port;

private:
    std::vector<std::string> exchange(const std::string& command);
    // The load itself, on a thread that holds the port.
    void loadInSession(std::function<void()> onDone);
    void tApplyChanges(const std::stop_token& stop, std::function<void()> onDone);

    // What the refused session of a set without a port is made on.
    std::mutex noPortMutex;
    PortLink noPortLink;
    // Last: joined before anything above goes.
    utils::WorkerSet workers;
};

} // namespace ks
