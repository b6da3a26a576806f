#pragma once
// A radio prop paired with a remote controller: what the remote last reported about it (address,
// signal, supply, temperature, group state), what was read from the prop itself (name, product
// code, firmware, banks and memory in `mainVariables`; factory parameters in `factorySettings`),
// and the flags the interface and the uploader set.
//
// Threads: reply lines and handlers run on the remote's serial thread; the device handles read
// the queries and set the flags on the main thread. Texts and the values read together are kept
// under `guard`, the one lock the remote's prop list shares with all its props; the flags a
// handle sets alone are atomic. Replies reach the prop through a weak reference, so a prop the
// list dropped while its commands were queued ignores their answers.
#include "comm/remote/RemoteCmdList.h"
#include "comm/remote/RqMainVariables.h"
#include "utils/HexUint.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class FirmwareConfig;
class RemoteCmdQueue;
class RemoteFactorySettings;
class RqFirmware;
struct DeviceInfoVersion;

// What a bank-list reply has told so far: filled line by line, stored in one step.
struct BankListParse {
    std::array<BankInfo, 4> banks;
    // -1 until a memory line names them.
    int totalMemory = -1;
    int freeMemory = -1;
    bool memorySeen = false;
    int otherUsedMemory = -1;
};

class SlaveDevice : public std::enable_shared_from_this<SlaveDevice> {
public:
    using Guard = std::recursive_mutex;

    // `guard` is the remote's lock; a prop made alone gets one of its own.
    SlaveDevice(const RemoteCmdLine& line, std::shared_ptr<FirmwareConfig> firmware,
                std::shared_ptr<RemoteCmdQueue> queue, std::shared_ptr<Guard> guard = nullptr);
    SlaveDevice(const SlaveDevice&) = delete;
    SlaveDevice& operator=(const SlaveDevice&) = delete;

    // One "GRP" line of the remote's group list; the short form reads the address only.
    void updateFromLine(const RemoteCmdLine& line, bool shortForm);
    // An active state is taken at once, an inactive one after three were ignored.
    void easeStatus(const std::string& status);

    bool isInGroup();
    bool isInGroupText(const std::string& status);
    void setInGroupMark();
    void setOutOfGroupMark();
    // A bit mask of the local address on a mode "G" remote, else "0x" and the radio address.
    std::string getCmdAddress() const;
    std::string getName() const;
    int getSignalLevel();
    std::string signalText();
    float getBatteryLevel() const;
    std::string getBufferSizeText() const;
    void setNewName(const std::string& name);
    bool takeChangedFlag();

    // Bank and memory lists.
    void loadBanks();
    void loadMemory();
    void parseBanks(const RemoteCmdList& reply);
    void parseBanksSlist(const RemoteCmdList& reply, BankListParse& parse);
    void parseBanksDcmdSd(const RemoteCmdList& reply, BankListParse& parse);
    // One bank or memory line, stored at once.
    void parseBankLine(const std::string& line);
    // One bank or memory line into `parse`; malformed lines change nothing.
    static void parseBankLine(const std::string& line, BankListParse& parse);

    // Information commands.
    void loadName();
    // Sends `newName` (control characters dropped) and reads the name back.
    void sendNewName();
    void loadProductId();
    void loadGinfo();
    void broadcastLoadListValues();
    void switchToBootloader();
    bool needLoadGinfo();
    // The firmware text of a "ginfo" "DT" value; `current` when the form tells none.
    static std::string firmwareTextOfDate(const std::string& date, const std::string& current);

    // Firmware status.
    std::pair<int, int> getLatestFirmwareVersion() const;
    bool isFirmwareOld() const;
    bool isStmFirmwareOld() const;
    std::pair<std::vector<int>, std::vector<int>> getLibraryStmVersion() const;
    // Both lists hold no negative number and `prop` comes first element by element (a proper
    // beginning counts as older).
    static bool isStmVersionOlder(const std::vector<int>& prop, const std::vector<int>& library);

    // Reads under the guard.
    utils::HexUint getUid() const;
    int getId() const;
    std::string getStatus() const;
    std::string getGinfoHardware() const;
    // The firmware date that picks the bank-list command (the remote's, yyyymmdd; -1 unknown).
    int firmwareDate() const { return remoteDate(); }
    // The remote's firmware is older than what relays this prop's bank list, memory and show
    // files as the props take them today: only a firmware update of the remote helps.
    bool needsNewerRemote() const;
    static constexpr int propsRemoteDate = 20180814;
    static constexpr const char* remoteTooOldText =
        "The RQ Remote's firmware is too old for this prop: update it in Tools > Firmware Update.";
    // The first letter of the hardware text the remote reported; empty until it did.
    std::string kindLetter() const;
    void clearGinfoHardware();
    std::string getNewName() const;
    bool isRenamePending() const;
    DeviceMessage getLastMessage() const;
    // A new message for the user, not yet taken.
    void setLastMessage(const std::string& text);
    // The message's text, marking it taken.
    std::string takeLastMessage();
    void clearLastMessageIfTaken();
    int getCheckEraseBank() const;
    int getCheckUploadBank() const;
    void setUploadCheck(int bank, const std::string& failText);
    float getVoltage() const;
    float getTemperature() const;
    int getMissedCount() const;
    bool isSeenInGroup() const;

    // Upload callbacks the uploader hands to its commands.
    std::function<void(RemoteCmdList, int)> callbackAfterErasing;
    std::function<void(int)> callbackProgress;
    std::function<void()> callbackInitUpload;
    std::function<void(RemoteCmdList, int, std::string)> callbackLegacyEndUpload;

    std::shared_ptr<RqFirmware> rqFirmware;
    std::atomic<bool> zpoiProduct{false};
    std::shared_ptr<RqMainVariables> mainVariables;
    std::shared_ptr<RemoteFactorySettings> factorySettings;
    std::atomic<bool> uploadSelected{false};
    std::atomic<bool> newDevice{true};
    std::atomic<bool> autoSelectPending{true};
    std::atomic<bool> waiting{false};
    std::atomic<bool> uploading{false};
    std::atomic<bool> banksLoaded{false};
    std::atomic<int> uploadProgress{-1};
    std::atomic<int> uploadSize{0};
    std::atomic<bool> uploadPending{false};
    std::atomic<bool> marked{false};
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<FirmwareConfig> firmwareConfig;
    std::atomic<bool> selected{false};
    std::atomic<bool> changed{false};
    std::shared_ptr<Guard> guard;

    static constexpr const char* activeStatus = "IG---+";
    static constexpr const char* inactiveStatus = "IG---x";
    static constexpr int64_t namePauseMs = 100;

private:
    // The address the factory settings ask for; outlives the prop with them.
    struct Address;

    int remoteDate() const;
    std::string remoteMode() const;
    bool isInGroupLocked(const std::string& status);
    // A reply callback that reaches this prop while it lives.
    std::function<void(RemoteCmdList)> weakly(void (SlaveDevice::*handler)(const RemoteCmdList&));
    void onName(const RemoteCmdList& reply);
    void onProductId(const RemoteCmdList& reply);
    void onGinfo(const RemoteCmdList& reply);
    void onOwnListLine(const RemoteCmdList& reply);
    void onTotalMemory(const RemoteCmdList& reply);
    void onFreeMemory(const RemoteCmdList& reply);
    void storeBankList(const BankListParse& parse);

    std::shared_ptr<Address> address;
    int rssiMasterToSlave = -1;
    int rssiSlaveToMaster = -1;
    float voltage = 0;
    float batteryPercent = -1;
    float temperature = 0;
    std::string mStatus = inactiveStatus;
    int statusCounter = 0;
    int missedCount = 0;
    std::string ginfoHardware;
    std::string newName;
    bool renamePending = false;
    int checkEraseBank = -1;
    int checkUploadBank = -1;
    std::string uploadFailText;
    DeviceMessage lastMessage;
    bool seenInGroup = false;
    int lastProgress = -1;
    std::string lastStatus;
    std::string lastGinfoHardware;
};

using SlaveDeviceRef = std::shared_ptr<SlaveDevice>;

} // namespace ks
