#pragma once
// What the application knows about one RQ prop, whether it is plugged in by USB (an RQ2 device)
// or reached through the remote: name, firmware, product code, the four banks and the memory,
// and the space check made before every upload. `DeviceMessage` is the message a device leaves
// for the user when an upload does not start.
//
// Threads: the owner's loaders write it on the device list's polling thread, on upload workers
// and on the main thread; the main thread reads it for display. Texts and banks are read and
// written under `mutex` through the accessors; the numbers are atomic.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

struct BankInfo {
    // Empty: the bank holds no show.
    std::string name;
    // The show file's id as the prop reports it (hexadecimal digits); an erase needs one.
    std::string uid;
    int size = -1;
    // The last number of the prop's bank line; kept, not used.
    int fourthNumber = -1;
    // Not told: the list was not read again after a write that may have changed the bank.
    bool unknown = false;
};

struct DeviceMessage {
    std::string text;
    // The interface has fetched it.
    bool taken = false;

    // "Sequence is too large for upload to Bank <bank + 1>".
    static std::string sequenceTooLargeText(int bank);
    void setSequenceTooLarge(int bank);
    void clear();
};

class RqMainVariables {
public:
    RqMainVariables() = default;
    RqMainVariables(const RqMainVariables&) = delete;
    RqMainVariables& operator=(const RqMainVariables&) = delete;

    std::string getName() const;
    void setName(const std::string& text);
    std::string getFirmwareText() const;
    void setFirmwareText(const std::string& text);
    std::string getProductId() const;
    void setProductId(const std::string& text);
    std::string getHardwareText() const;
    void setHardwareText(const std::string& text);
    std::string getStmFirmwareText() const;
    std::vector<int> getStmFirmwareVersion() const;

    std::array<BankInfo, 4> getBanks() const;
    // Out of range: an empty record.
    BankInfo getBank(int index) const;
    void setBank(int index, const BankInfo& bank);
    void setBanks(const std::array<BankInfo, 4>& all);
    void resetBanks();
    // The four bank sizes followed by `otherUsedMemory`: what the memory bar shows.
    std::vector<int> getBankSizes() const;
    // Stores the free memory and, with both figures known, the memory the banks do not account for.
    void storeFreeMemory(int bytes);

    // Whether a show of `showSize` bytes fits, counting the space of the show it replaces in
    // `bank` (0..3; -1 for none). Passes while the memory is unknown.
    bool isSpaceAvailable(int showSize, int bank) const;
    // The stage-light prop's second-chip version "a.b.c"; an empty text changes nothing.
    void loadOtaFirmware(const std::string& text);

    std::atomic<int> firmwareVersion{-1};
    std::atomic<int> totalMemory{-1};
    std::atomic<int> freeMemory{-1};
    std::atomic<int> otherUsedMemory{-1};

    mutable std::mutex mutex;

private:
    std::string name;
    std::string firmwareText;
    std::string productId;
    std::string hardwareText;
    std::string stmFirmwareText;
    std::vector<int> stmFirmwareVersion = {-1, -1, -1};
    std::array<BankInfo, 4> banks;
};

} // namespace ks
