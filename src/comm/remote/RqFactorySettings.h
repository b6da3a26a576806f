#pragma once
// The factory parameters of one RQ prop as texts: the set loaded from the prop and the edited
// copy the configurator changes, with typed views of both (decimal or "0x" integers, 16-bit
// halves, bytes, floats, the user string, the light-segment keys), the parameters that differ
// for writing back, configuration-file text, and the product date and run time. Two transports
// reach the prop: USB (UsbFactorySettings) and the remote controller.
//
// Threads: a transport fills the two sets on the thread that runs it (single values arrive there
// at any time) while the configurator reads and edits them on the main thread, so every access
// to them holds `paramsMutex`; `paramsLoaded` tells that a full load completed. `messages` has its
// own mutex.
#include "comm/ConfigMessageQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class RqMainVariables;

class RqFactorySettings {
public:
    using ParamMap = std::map<std::string, std::string>;

    virtual ~RqFactorySettings() = default;
    RqFactorySettings(const RqFactorySettings&) = delete;
    RqFactorySettings& operator=(const RqFactorySettings&) = delete;

    // Transport operations.
    virtual void loadConfigInDevice() = 0;
    virtual void loadParam(std::string key) = 0;
    virtual void loadConfig(std::function<void()> onDone) = 0;
    virtual void applyChanges(std::function<void()> onDone) = 0;
    virtual void loadUptimeCounter() = 0;
    virtual bool isUsb() { return false; }
    virtual bool isRemote() { return false; }
    // Light-segment layout (decimal values) when true, legacy layout ("0x" words) when false.
    virtual bool hasSegmentParams() { return true; }
    virtual void writeProductDate(int year, int month, int day) = 0;

    // "0x..." anywhere: hexadecimal, else decimal; the low 32 bits, -1 for what cannot be read.
    static int parseIntText(const std::string& text);
    // "ls<seg>-<name>" and "ls<seg>-<name>.<sub>".
    static std::string lsParamName(int seg, const std::string& name);
    static std::string lsSubParamName(int seg, int sub, const std::string& name);
    // Unchanged when it holds "0x", else the decimal number as "0x" and eight upper-case digits.
    static std::string toHexText(const std::string& text);
    // "a, b, c and 2 more": the first three keys named, the rest counted.
    static std::string keyListText(const std::vector<std::string>& keys);
    // The keys of `expected` that `read` lacks or holds with another value.
    static std::vector<std::string> differingKeys(const ParamMap& expected, const ParamMap& read);

    // Accessors; `edited` chooses the edited set over the loaded one. A value reading -1 counts
    // as absent.
    std::string getParamText(const std::string& key, bool edited = true) const;
    // Copies of the whole sets.
    ParamMap getLoadedParams() const;
    ParamMap getEditedParams() const;
    int getParamInt(const std::string& key, bool edited = true) const;
    int getParamLow16(const std::string& key, bool edited = true) const;
    int getParamHigh16(const std::string& key, bool edited = true) const;
    int getParamByte(const std::string& key, int n, bool edited = true) const;
    // Bytes 3..0 of the value as four characters; four NULs when absent.
    std::string getParamChars(const std::string& key, bool edited = true) const;
    // In the loaded set.
    bool hasParam(const std::string& key) const;
    std::string getUserString(bool edited = true) const;
    float getVmin(bool edited = true) const;
    float getVmax(bool edited = true) const;
    int getBufferSize(bool edited = true) const;
    int getLsSize(int seg) const;
    int getLsCfgByte(int seg) const;
    int getLsVmn(int seg, int sub) const;
    int getLsVmf(int seg, int sub) const;
    int getLsVmt(int seg, int sub) const;
    int getLsCount() const;
    int getLsSubCount(int seg) const;

    // Setters write only keys the edited set already holds.
    void setParamText(const std::string& key, const std::string& text);
    void setParamTexts(const ParamMap& values);
    void setParam(const std::string& key, int value);
    void setParamInt(const std::string& key, int value);
    void setParamLow16(const std::string& key, int v);
    void setParamHigh16(const std::string& key, int v);
    void setParamByte(const std::string& key, int n, int v);
    void setBrcfg(int v);
    void setW2Sleep(bool on);
    void setLsType(int seg, int v);
    void setLsSize(int seg, int v);
    void setLsCfgByte(int seg, int v);
    void setLsVmn(int seg, int sub, int v);
    void setLsVmf(int seg, int sub, int v);
    void setLsVmt(int seg, int sub, int v);

    // Whole sets.
    void clear();
    // Both texts non-empty; a key already present keeps its value.
    void insertParam(const std::string& key, const std::string& value);
    void loadFromLines(const std::vector<std::pair<std::string, std::string>>& pairs);
    void importParams(const std::string& text);
    std::string exportParams() const;
    ParamMap getChangedParams() const;
    // Brings the values of `params` (either set) into the form of the layout.
    void normalizeParams(ParamMap& params);

    // Product date and run time. The setters run on the transport's thread; the windows read
    // the texts through the getters, which copy them under `textsMutex`.
    static std::string parseProductDateCommand(int year, int month, int day);
    void setProductDate(const std::string& text);
    void setRunTime(const std::string& text);
    // "Run time: not available" once the counter was asked for in vain `uptimeAttempts` times.
    std::string getRunTimeText() const;
    std::string getRunTimePanelText() const;
    std::string getProductDateText() const;
    bool isProductDateNotSet() const;

    // The run-time counter as a page asks for it: an answer that gives no value is asked for again
    // at most every `uptimeRetrySeconds` and `uptimeAttempts` times in all; a value resets the
    // count. `now`: the application clock. Any thread.
    bool isUptimeRequestDue(double now) const;
    void noteUptimeRequest(double now);
    bool isUptimeUnavailable() const;
    static constexpr double uptimeRetrySeconds = 3.0;
    static constexpr int uptimeAttempts = 3;

    std::shared_ptr<ConfigMessageQueue> messages;
    std::shared_ptr<RqMainVariables> mainVariables;
    std::atomic<int> uptimeSeconds{-1};
    std::string runTimePanelText = "Run time: ";
    std::string runTimeText = "Run time: ";
    std::string productDateText = "Product date:";
    bool productDateNotSet = false;
    // Set by the serial thread when the device has prepared its list; read by the window.
    std::atomic<bool> configLoadedInDevice{false};
    std::atomic<bool> paramsLoaded{false};
    // The loaded set is what the device reported at its last read: false until a read succeeded
    // and after a read failed (the values shown are then only what an earlier read gave, and no
    // apply is worked out against them).
    std::atomic<bool> paramsConfirmed{false};
    // What the status says to an apply while the values are not confirmed.
    static constexpr const char* unconfirmedApplyText = "Nothing applied: load from the device first";

protected:
    explicit RqFactorySettings(std::shared_ptr<RqMainVariables> mainVariables);

private:
    // Under `paramsMutex`.
    const ParamMap& mapOf(bool edited) const { return edited ? editedParams : loadedParams; }
    void insertUnlocked(const std::string& key, const std::string& value);

    std::atomic<int> uptimeRequests{0};
    std::atomic<double> lastUptimeRequest{0.0};
    // Guards the run-time and product-date texts and the not-set mark.
    mutable std::mutex textsMutex;
    // Recursive: normalizing a set asks the layout, which reads the loaded set.
    mutable std::recursive_mutex paramsMutex;
    ParamMap loadedParams;
    ParamMap editedParams;
};

} // namespace ks
