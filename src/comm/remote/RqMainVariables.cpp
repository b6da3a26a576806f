/*
 * Keeps the state of one prop behind a single mutex, with the memory figures in atomics beside it,
 * and works out from them whether an upload fits. Getters return copies, so a caller never holds a
 * reference into data another thread may change. The memory figures build on each other:
 * storeFreeMemory subtracts the free bytes and the occupied banks from the total, so the total and
 * the banks must be stored before it is called. isSpaceAvailable then uses the free figure and the
 * bank about to be replaced. Version text of the second chip is split into three numbers and kept
 * beside its raw form.
 */
#include "comm/remote/RqMainVariables.h"

#include "fw/Log.h"
#include "utils/SerialUtils.h"

#include <sstream>

namespace ks {
namespace {

std::string joinVersion(const std::vector<int>& numbers)
{
    std::ostringstream out;
    for (size_t i = 0; i < numbers.size(); ++i)
        out << (i ? "." : "") << numbers[i];
    return out.str();
}

// A decimal part as a whole; -1 for anything else.
int versionPart(const std::string& text)
{
    size_t used = 0;
    int value = utils::safeStoi(text, -1, &used, 10);
    // The whole piece must have been consumed: "12b" stops after two of three characters and gives
    // -1.
    return used == text.size() ? value : -1;
}

} // namespace

// Banks count from 0 in the code and from 1 for the user: bank 0 is shown as "Bank 1".
std::string DeviceMessage::sequenceTooLargeText(int bank)
{
    return "Sequence is too large for upload to Bank " + std::to_string(bank + 1);
}

// Clearing `taken` marks the text as not yet fetched, even when the same message was fetched
// before.
void DeviceMessage::setSequenceTooLarge(int bank)
{
    text = sequenceTooLargeText(bank);
    taken = false;
}

void DeviceMessage::clear()
{
    text.clear();
    taken = false;
}

std::string RqMainVariables::getName() const
{
    std::lock_guard lock(mutex);
    return name;
}

void RqMainVariables::setName(const std::string& text)
{
    std::lock_guard lock(mutex);
    name = text;
}

std::string RqMainVariables::getFirmwareText() const
{
    std::lock_guard lock(mutex);
    return firmwareText;
}

void RqMainVariables::setFirmwareText(const std::string& text)
{
    std::lock_guard lock(mutex);
    firmwareText = text;
}

std::string RqMainVariables::getProductId() const
{
    std::lock_guard lock(mutex);
    return productId;
}

void RqMainVariables::setProductId(const std::string& text)
{
    std::lock_guard lock(mutex);
    productId = text;
}

std::string RqMainVariables::getHardwareText() const
{
    std::lock_guard lock(mutex);
    return hardwareText;
}

void RqMainVariables::setHardwareText(const std::string& text)
{
    std::lock_guard lock(mutex);
    hardwareText = text;
}

std::string RqMainVariables::getStmFirmwareText() const
{
    std::lock_guard lock(mutex);
    return stmFirmwareText;
}

std::vector<int> RqMainVariables::getStmFirmwareVersion() const
{
    std::lock_guard lock(mutex);
    return stmFirmwareVersion;
}

std::array<BankInfo, 4> RqMainVariables::getBanks() const
{
    std::lock_guard lock(mutex);
    return banks;
}

BankInfo RqMainVariables::getBank(int index) const
{
    std::lock_guard lock(mutex);
    return index >= 0 && index < 4 ? banks[static_cast<size_t>(index)] : BankInfo{};
}

// An index outside 0..3 is ignored.
void RqMainVariables::setBank(int index, const BankInfo& bank)
{
    std::lock_guard lock(mutex);
    if (index >= 0 && index < 4)
        banks[static_cast<size_t>(index)] = bank;
}

void RqMainVariables::setBanks(const std::array<BankInfo, 4>& all)
{
    std::lock_guard lock(mutex);
    banks = all;
}

void RqMainVariables::resetBanks()
{
    std::lock_guard lock(mutex);
    banks.fill(BankInfo{});
}

std::vector<int> RqMainVariables::getBankSizes() const
{
    std::vector<int> sizes;
    {
        std::lock_guard lock(mutex);
        for (const auto& bank : banks)
            sizes.push_back(bank.size);
    }
    // Read after the mutex is released, so it may belong to a different update than the sizes
    // above. It is always the fifth entry.
    sizes.push_back(otherUsedMemory);
    return sizes;
}

// With a total of 1000, 300 free and banks of 200 and 100, the other used memory is 400. While
// either figure is negative the earlier result stays. Later bank changes do not recompute it.
void RqMainVariables::storeFreeMemory(int bytes)
{
    freeMemory = bytes;
    const int total = totalMemory;
    if (total < 0 || bytes < 0)
        return;
    int64_t inBanks = 0;
    {
        std::lock_guard lock(mutex);
        // An empty bank may carry the size -1, which would distort the sum.
        for (const auto& bank : banks)
            if (!bank.name.empty())
                inBanks += bank.size;
    }
    otherUsedMemory = static_cast<int>(static_cast<int64_t>(total) - bytes - inBanks);
}

// With 300 bytes free and a show of 200 in the bank, a show of 450 fits because 500 are available;
// with bank -1 it does not.
bool RqMainVariables::isSpaceAvailable(int showSize, int bank) const
{
    const int total = totalMemory;
    if (total < 0) {
        KS_LOG_I("Memory info not found");
        return true;
    }
    // 64 bits, so that adding the bank's size cannot overflow an int.
    int64_t available = freeMemory;
    // Only a real bank counts: another value must not read outside the list.
    if (bank >= 0 && bank < 4) {
        std::lock_guard lock(mutex);
        const auto& replaced = banks[static_cast<size_t>(bank)];
        if (!replaced.name.empty())
            available += replaced.size;
    }
    KS_LOG_I("Total: " << total << " B Available: " << available << " B Show size: " << showSize << " B");
    return available >= showSize;
}

// "1.4.12" gives {1, 4, 12}. The raw text is stored even when it is no valid version, with -1 in
// place of the parts that could not be read.
void RqMainVariables::loadOtaFirmware(const std::string& text)
{
    if (text.empty())
        return;
    std::vector<int> numbers = {-1, -1, -1};
    // Kept pieces, empty ones included: "1..3" is not a version.
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '.') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last piece has no dot after it, so the loop has not stored it yet.
    parts.push_back(part);
    // Any other number of pieces leaves all three at -1, while "1.x.3" loses only its middle part
    // and gives {1, -1, 3}.
    if (parts.size() == 3)
        for (size_t i = 0; i < 3; ++i)
            numbers[i] = versionPart(parts[i]);
    {
        std::lock_guard lock(mutex);
        stmFirmwareText = text;
        stmFirmwareVersion = numbers;
    }
    bool bad = false;
    for (int n : numbers)
        bad = bad || n < 0;
    if (bad)
        KS_LOG_E("Stage light STM firmware - invalid value: " << joinVersion(numbers) << " input string: " << text);
    else
        KS_LOG_I("Stage light STM firmware version: " << joinVersion(numbers));
}

} // namespace ks
