// Bank list, memory, bank erase and memory format of an RQ2 device.
#include "comm/AbstractSerial.h"
#include "comm/rq2/Rq2Device.h"
#include "comm/rq2/Rq2Replies.h"
#include "fw/Log.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace ks {

bool Rq2Device::needsBankReading()
{
    // A local copy, so both iterators below belong to the same array.
    const auto banks = mainVariables->getBanks();
    return initialized && std::any_of(banks.begin(), banks.end(), [](const BankInfo& bank) { return bank.unknown; });
}

void Rq2Device::loadBanks()
{
    auto lines = exchange("sd");
    // All four in one step, from this device's own list; a list that did not come leaves every
    // bank unknown, never empty.
    std::array<BankInfo, 4> banks{};
    // The closing OK line is removed before parsing. Lines that do not parse are skipped, leaving
    // their bank at its default, and a parsed index must lie in 0..3 to fit the array.
    if (rq2::endsWithOk(lines)) {
        lines.pop_back();
        for (const auto& line : lines)
            if (auto bank = rq2::parseBankLine(line))
                banks[static_cast<size_t>(bank->first)] = bank->second;
    } else {
        for (auto& bank : banks)
            bank.unknown = true;
    }
    mainVariables->setBanks(banks);
    // Without a usable number the earlier total stays; free memory is asked for only once a total
    // is known.
    if (auto total = rq2::numberReply(exchange("fsem"), -1))
        mainVariables->totalMemory = *total;
    if (mainVariables->totalMemory >= 0)
        if (auto free = rq2::numberReply(exchange("fse"), 0))
            mainVariables->storeFreeMemory(*free);
    std::ostringstream sizes;
    for (int size : mainVariables->getBankSizes())
        sizes << size << " ";
    KS_LOG_I("Bank sizes: " << sizes.str());
    changedFlag = true;
}

// Runs on the worker that eraseBank starts, inside its port session. Banks count from 0 here but
// from 1 in the command, so bank 2 sends "sm 3 0". A bank without a uid sends nothing, since "fd"
// needs one.
void Rq2Device::eraseBankNow(int bank)
{
    if (bank < 0 || bank > 3)
        return;
    const std::string uid = mainVariables->getBank(bank).uid;
    if (uid.empty())
        return;
    exchange("sm " + std::to_string(bank + 1) + " 0");
    exchange("fd " + uid);
    loadBanks();
}

void Rq2Device::eraseBank(int bank)
{
    // Cleared before the start is tried, so a refused erase also empties the old message.
    outcome.clearMessage();
    if (!startWorker("Erase", false, [this, bank](const std::stop_token&) { eraseBankNow(bank); }))
        KS_LOG_I("Erase refused, the device is busy: " << getName());
}

void Rq2Device::formatMemory()
{
    outcome.clearMessage();
    const bool started = startWorker("Format", false, [this](const std::stop_token&) {
        exchange("fDe");
        // The banks are read back from the device instead of being assumed empty.
        loadBanks();
    });
    if (!started)
        KS_LOG_I("Format refused, the device is busy: " << getName());
}

} // namespace ks
