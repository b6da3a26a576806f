#pragma once
// The factory parameters of a radio prop, read and written through its remote: every exchange is
// "dcmd <address>,<device command>" on the remote's command queue, and each reply queues the next
// step. A full load reads the run time and product date, has the prop prepare its list ("fc0",
// "clf" or "cld") and reads it ("cp") until two reads agree; an apply writes each changed key
// ("cw"), saves ("csf"), activates ("cu") and verifies by a full load. Older remotes read single
// values as raw configuration records (legacyLoadParam).
//
// Threads: the configurator starts loads and applies on the main thread, the remote's pass on
// the serial thread; every reply is handled on the serial thread, one at a time. Queued replies
// hold a weak reference: a set dropped with its prop ends its chain quietly. Status lines go to
// `messages`, which has its own mutex.
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RqFactorySettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class RemoteCmdQueue;

// One 6-byte record of an older prop's configuration dump.
struct LegacyConfigRecord {
    uint16_t type = 0;
    std::vector<uint8_t> data;
};

class RemoteFactorySettings : public RqFactorySettings, public std::enable_shared_from_this<RemoteFactorySettings> {
public:
    using AddressProvider = std::function<std::string()>;

    RemoteFactorySettings(std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<RqMainVariables> mainVariables,
                          AddressProvider addressProvider);

    void loadConfigInDevice() override;
    void loadParam(std::string key) override;
    void loadConfig(std::function<void()> onDone) override;
    void applyChanges(std::function<void()> onDone) override;
    void loadUptimeCounter() override;
    bool isRemote() override { return true; }
    bool hasSegmentParams() override;
    void writeProductDate(int year, int month, int day) override;

    // "ustr", "vmin", "vmax" and, with needBufferSize, "buf-sz" are in the loaded set.
    bool isConfigComplete(bool needBufferSize) const;
    // Queues `command` as it stands; its "CFG" reply stores "ustr" or "vmin" and "vmax".
    void legacyLoadParam(const std::string& command);
    // Base64 text cut into 6-byte records; a shorter tail is dropped.
    static std::vector<LegacyConfigRecord> parseLegacyRecords(const std::string& text);
    // The (key, value) pairs a run of records carries; empty for any other run.
    static std::vector<std::pair<std::string, std::string>> legacyParams(const std::vector<LegacyConfigRecord>& records);
    std::string deviceCommand(const std::string& cmd) const;
    // 55 or 161 lines until the prop announced a count, then exactly that count.
    bool isParamCountValid(size_t count) const;
    // The reply of every command of the load and the apply.
    void commandControl(const RemoteCmdList& reply);

    std::function<void(RemoteCmdList)> callbackCommandControl;
    bool loadInProgress = false;
    std::function<void()> callbackDone;
    std::vector<std::vector<std::string>> paramReads;
    ParamMap expectedParams;
    int applyRetries = 0;
    int maxApplyRetries = 5;
    int expectedLineCount = -1;
    std::vector<std::pair<std::string, std::string>> paramsToWrite;
    int maxRetries = 10;
    int retries = 0;
    int writeIndex = 0;
    std::shared_ptr<RemoteCmdQueue> queue;
    AddressProvider addressProvider;
    // Set by the main thread when a date write starts, cleared by the serial thread on its reply.
    std::atomic<bool> productDatePending{false};

    static constexpr int paramReadAttempts = 200;
    static constexpr int writeAttempts = 100;

private:
    // A callback that reaches this set while it lives.
    std::function<void(RemoteCmdList)> weakly(void (RemoteFactorySettings::*handler)(const RemoteCmdList&));
    void onConfigInDevice(const RemoteCmdList& reply);
    void onParamRead(const RemoteCmdList& reply);
    void onWrite(const RemoteCmdList& reply);
    void onSingleParam(const RemoteCmdList& reply);
    void onUptime(const RemoteCmdList& reply);
    void onLegacyRecords(const RemoteCmdList& reply);
    void retryParamRead();
    void loadFailed();
    void storeLoadedParams(const RemoteCmdList& reply);
    void writeNextParam();
    void queueReadList();
    void queueCommand(const std::string& cmd, int readAttempts);
    void finish();
};

} // namespace ks
