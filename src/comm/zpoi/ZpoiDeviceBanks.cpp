// What is in the prop: bank names, memory, and on file-system props the stored files and the
// banks whose shows use them. Runs on the thread that owns the port.
#include "comm/AbstractSerial.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Thread.h"
#include "utils/Time.h"

#include <algorithm>
#include <climits>

namespace ks {

int ZpoiDevice::clampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int ZpoiDevice::clampToInt(uint64_t value)
{
    return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

std::string ZpoiDevice::getBankName(int index)
{
    std::lock_guard lock(bankMutex);
    if (index < 0 || static_cast<size_t>(index) >= bankNames.size())
        return {};
    return bankNames[index];
}

std::vector<std::string> ZpoiDevice::getBankNames()
{
    std::lock_guard lock(bankMutex);
    return bankNames;
}

bool ZpoiDevice::isBankKnown(int index)
{
    std::lock_guard lock(bankMutex);
    return index >= 0 && static_cast<size_t>(index) < bankKnown.size() && bankKnown[index];
}

bool ZpoiDevice::areBanksKnown()
{
    std::lock_guard lock(bankMutex);
    return std::all_of(bankKnown.begin(), bankKnown.end(), [](bool known) { return known; });
}

std::vector<int> ZpoiDevice::getBankUsage()
{
    std::lock_guard lock(bankMutex);
    return bankUsage;
}

std::vector<int> ZpoiDevice::getMemoryUsage()
{
    std::vector<int> usage = getBankUsage();
    if (zpoi2) {
        // The prop's numbers are any 32-bit values; their difference may not fit one.
        int64_t rest = static_cast<int64_t>(totalMemory) - freeMemory;
        for (int value : usage)
            rest -= value;
        usage.push_back(clampToInt(rest));
    }
    return usage;
}

void ZpoiDevice::clearBankNames()
{
    std::lock_guard lock(bankMutex);
    bankNames.assign(4, std::string());
    bankKnown.assign(4, false);
}

void ZpoiDevice::clearBanks()
{
    std::lock_guard lock(bankMutex);
    bankNames.assign(4, std::string());
    bankKnown.assign(4, false);
    bankUsage.assign(4, -1);
}

void ZpoiDevice::loadBanksZpoi2()
{
    if (getLedCount() < 1 || portLost())
        return;
    debugLogger << "\n### " << utils::getTimeText() << " Load file list\n";
    send("d\n");
    utils::sleepMs(50);
    std::vector<std::string> lines;
    readLines(lines, 200);
    fileSystem.parseFileList(lines, debugLogger.out());

    // Names and what is known of them change together: a bank the list did not tell reads as
    // unknown, never as empty.
    std::vector<std::string> names(4);
    for (const auto& [key, file] : fileSystem.files) {
        if (!file->isShow())
            continue;
        int index = static_cast<int>(file->uid & 0xF) - 1;
        if (index >= 0 && index <= 3 && fileSystem.banksTold[static_cast<size_t>(index)])
            names[static_cast<size_t>(index)] = file->name;
    }
    {
        std::lock_guard lock(bankMutex);
        bankNames = std::move(names);
        bankKnown.assign(fileSystem.banksTold.begin(), fileSystem.banksTold.end());
    }

    debugLogger << "\n### " << utils::getTimeText() << " Load uploaded show uids\n";
    std::string messages;
    for (const auto& [key, file] : fileSystem.files) {
        if (!file->isShow())
            continue;
        uint32_t number = file->uid & 0xF;
        if (number < 1 || number > 4) {
            messages += "Wrong show number  - " + std::to_string(number) + "\n";
            continue;
        }
        bool loaded = false;
        for (int attempt = 0; attempt < 4 && !loaded; ++attempt) {
            loaded = loadZpoi2BankUids(*file);
            if (!loaded && attempt < 3) {
                pauseMs(250);
                messages += "try load uids agin: " + std::to_string(attempt) + "\n";
            }
        }
        // The pictures of this show are not known: none may be taken for unused.
        if (!loaded && fileSystem.usageKnown) {
            fileSystem.usageKnown = false;
            fileSystem.problem = "the prop did not tell which pictures its shows use";
        }
    }
    debugLogger << "\n" << messages;
    KS_LOG_I(messages);
    loadMemoryZpoi2();
}

bool ZpoiDevice::confirmFileUsage()
{
    // What may be erased follows from the list, and a damaged line can look sound (a show moved
    // to another bank, a picture that seems unused): two sound readings in a row must agree. The
    // reading held counts as the first. A single bad reading is read past; two in a row end it.
    bool lastUnsound = !fileSystem.usageKnown;
    for (int reading = 0; reading < 3 && !portLost(); ++reading) {
        const Zpoi2FileSystem previous = fileSystem;
        loadBanksZpoi2();
        if (!fileSystem.usageKnown) {
            if (lastUnsound)
                break;
            lastUnsound = true;
            continue;
        }
        if (!lastUnsound && previous.sameContent(fileSystem))
            return true;
        lastUnsound = false;
    }
    if (fileSystem.usageKnown) {
        fileSystem.usageKnown = false;
        fileSystem.problem = "the prop's file list reads differently each time";
    }
    if (portLost())
        fileSystem.problem = disconnectedReason;
    debugLogger << "File usage unknown: " << fileSystem.problem << "\n";
    return false;
}

bool ZpoiDevice::loadZpoi2BankUids(const Zpoi2File& showFile)
{
    std::string messages = "Try load show uids from file: " + showFile.toText() + "\n";
    send("J" + showFile.keyText() + "\n");
    utils::sleepMs(50);
    std::vector<std::string> lines;
    readLines(lines, 100);
    const bool result = fileSystem.readShowLinks(lines, showFile, messages);
    debugLogger << messages << "\n";
    KS_LOG_I(messages);
    return result;
}

void ZpoiDevice::loadMemoryZpoi2()
{
    debugLogger << "\n### " << utils::getTimeText() << " Load memory status\n";
    send("n\n");
    std::vector<std::string> lines;
    readLines(lines, 100);
    // The banks' shares follow the file list just read, whatever the memory reply gives.
    const auto usage = fileSystem.getBankUsage();
    {
        std::lock_guard lock(bankMutex);
        bankUsage.assign(usage.size(), -1);
        for (size_t i = 0; i < usage.size(); ++i)
            bankUsage[i] = clampToInt(usage[i]);
    }
    const auto memory = parseMemoryZpoi2(lines);
    if (!memory)
        return;
    totalMemory = memory->total;
    freeMemory = memory->free;
    std::ostringstream text;
    text << "\nTotal: " << totalMemory << " KiB" << " Free space: " << freeMemory << " KiB"
         << "\nUsed space: " << (static_cast<int64_t>(totalMemory) - freeMemory) << " KiB";
    auto now = getBankUsage();
    for (size_t i = 0; i < now.size(); ++i)
        text << " B" << (i + 1) << ": " << now[i] << " KiB";
    KS_LOG_I(text.str());
    debugLogger << text.str() << "\n";
}

void ZpoiDevice::loadBanksLegacy()
{
    if (getLedCount() < 1 || portLost())
        return;
    send("d\n");
    ZpoiLegacyBanks banks = parseLegacyBanks(readReplyText(50));
    {
        std::lock_guard lock(bankMutex);
        bankNames = std::move(banks.names);
        bankKnown = std::move(banks.told);
        bankUsage.assign(4, -1);
    }
    if (isGeneration5() || firmwareVersion >= 0.36f) {
        for (int call = 0; call < 4; ++call) {
            if (loadMemoryLegacy())
                break;
            if (call < 3)
                KS_LOG_I(utils::getThreadPrefix() << "try load memory: " << call);
        }
    }
}

bool ZpoiDevice::loadMemoryLegacy()
{
    utils::sleepMs(10);
    send("n\n");
    const auto memory = parseLegacyMemory(readReplyText(10));
    if (!memory)
        return false;
    totalMemory = memory->total;
    {
        std::lock_guard lock(bankMutex);
        bankUsage = memory->banks;
    }
    std::ostringstream log;
    log << "Total: " << totalMemory << " KiB";
    for (int value : getBankUsage())
        log << ", " << value << "KiB";
    KS_LOG_I(log.str() << "\n");
    return true;
}

} // namespace ks
