// Bank list and memory figures of a radio prop, as the remote relays them.
#include "comm/RqProductCodes.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include <algorithm>

namespace ks {
namespace {

// Prop lines whose bank list the remote relays as "DCR" lines.
bool usesDcrLines(const std::string& product)
{
    return isRq1ProductCode(product) || isZpoiLineCode(product);
}

int decimal(const std::string& text, int defaultValue)
{
    return utils::safeStoi(text, defaultValue);
}

} // namespace

// Asks only for a prop that is in the group and whose product code is known, since the code
// decides how parseBanksDcmdSd reads the reply. Once loaded, the list is not asked for again
// unless a bank is marked unknown or a failed reply has reset banksLoaded.
void SlaveDevice::loadBanks()
{
    // A bank left unknown by a write that failed is asked for again, once the prop is there.
    const auto banks = mainVariables->getBanks();
    const bool unknown = std::any_of(banks.begin(), banks.end(), [](const BankInfo& bank) { return bank.unknown; });
    if (!isInGroup() || (banksLoaded && !unknown) || mainVariables->getProductId().empty() || !queue)
        return;
    // parseBanks picks its parser by the same date test, so the two must change together. An
    // unknown date of -1 falls on the "slist" side in both places.
    const std::string command =
        remoteDate() < 20180814 ? "slist " + getCmdAddress() : "dcmd " + getCmdAddress() + ",sd";
    queue->addUniqueWithCallback(command, weakly(&SlaveDevice::parseBanks), 1);
}

void SlaveDevice::loadMemory()
{
    if (!queue)
        return;
    const bool dcr = usesDcrLines(mainVariables->getProductId());
    const std::string prefix = "dcmd " + getCmdAddress() + (dcr ? ",fsi" : ",fse");
    // The total is asked for only while it is unknown, the free figure on each call. An unreadable
    // answer stores -1 again, so the next loadMemory repeats the question.
    if (mainVariables->totalMemory == -1)
        queue->addUniqueWithCallback(prefix + "m", weakly(&SlaveDevice::onTotalMemory), 1);
    queue->addUniqueWithCallback(prefix, weakly(&SlaveDevice::onFreeMemory), 1);
}

void SlaveDevice::onTotalMemory(const RemoteCmdList& reply)
{
    mainVariables->totalMemory = decimal(reply.getLine("DCR").rest, -1);
}

void SlaveDevice::onFreeMemory(const RemoteCmdList& reply)
{
    mainVariables->storeFreeMemory(decimal(reply.getLine("DCR").rest, -1));
}

void SlaveDevice::parseBanks(const RemoteCmdList& reply)
{
    KS_LOG_I("Slave device: " << mainVariables->getName() << "- load banks");
    // A failed reply leaves the stored banks and any armed check as they are. Clearing banksLoaded
    // lets loadBanks ask again.
    if (!reply.ok) {
        banksLoaded = false;
        KS_LOG_I("cmd error " << reply.error);
        return;
    }
    KS_LOG_I("cmd list is ok");
    BankListParse parse;
    parse.totalMemory = mainVariables->totalMemory;
    if (remoteDate() < 20180814)
        parseBanksSlist(reply, parse);
    else
        parseBanksDcmdSd(reply, parse);
    storeBankList(parse);
    banksLoaded = true;

    std::lock_guard lock(*guard);
    // After an erase the bank should have no name, after an upload it should have one. With
    // checkEraseBank at 1 and a name still in banks[1], the message is "Bank 2 not erased". Each
    // check is set back to -1, so it judges a single list.
    if (checkEraseBank != -1) {
        if (checkEraseBank >= 0 && checkEraseBank < 4 &&
            !parse.banks[static_cast<size_t>(checkEraseBank)].name.empty())
            lastMessage = {"Bank " + std::to_string(checkEraseBank + 1) + " not erased", false};
        checkEraseBank = -1;
    }
    if (checkUploadBank != -1) {
        if (checkUploadBank >= 0 && checkUploadBank < 4 &&
            parse.banks[static_cast<size_t>(checkUploadBank)].name.empty())
            lastMessage = {uploadFailText, false};
        checkUploadBank = -1;
        uploadFailText.clear();
    }
}

void SlaveDevice::storeBankList(const BankListParse& parse)
{
    // All four in one step: the interface never shows half a list.
    mainVariables->setBanks(parse.banks);
    // Without a memory line the earlier figures stay, so a reply with banks only does not wipe
    // them.
    if (parse.memorySeen) {
        mainVariables->totalMemory = parse.totalMemory;
        mainVariables->freeMemory = parse.freeMemory;
        if (parse.totalMemory >= 0 && parse.freeMemory >= 0)
            mainVariables->otherUsedMemory = parse.otherUsedMemory;
    }
}

void SlaveDevice::parseBanksSlist(const RemoteCmdList& reply, BankListParse& parse)
{
    for (const auto& line : reply.lines) {
        const auto index = utils::safeStoul(line.getValue("I"), 0);
        if (index > 3)
            continue;
        // The name arrives within quotes: a value of six characters, "Show" with its quotes, is
        // cut from position 1 for 4 characters.
        const std::string quoted = line.getValue("N");
        auto& bank = parse.banks[static_cast<size_t>(index)];
        // Too short to hold its quotes: no name.
        bank.name = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string();
        bank.uid.clear();
    }
}

void SlaveDevice::parseBanksDcmdSd(const RemoteCmdList& reply, BankListParse& parse)
{
    // Here the lines tagged "DCR" carry the bank text in `rest`. In the other case each raw line
    // is tried, and those that are no bank or memory line are dropped by parseBankLine.
    if (usesDcrLines(mainVariables->getProductId()) || remoteDate() > 20210802) {
        for (const auto& line : reply.getLines("DCR"))
            parseBankLine(line.rest, parse);
        return;
    }
    int count = 0;
    for (const auto& line : reply.lines) {
        std::string text = line.raw;
        // The four characters of the tag are cut off, so "DCR>2:" and what follows is parsed from
        // the "2". A line holding nothing more becomes empty and is ignored.
        if (text.find("DCR>") != std::string::npos)
            text = text.size() > 4 ? text.substr(4) : std::string();
        KS_LOG_I("LINE " << count << ":" << line.raw);
        parseBankLine(text, parse);
        ++count;
    }
}

void SlaveDevice::parseBankLine(const std::string& line)
{
    BankListParse parse;
    const auto banks = mainVariables->getBanks();
    // Starts from the stored banks because storeBankList replaces all four at once; with an empty
    // parse, one line would erase the other three. It also gives a lone memory line the bank sizes
    // it needs for the other use.
    parse.banks = banks;
    parse.totalMemory = mainVariables->totalMemory;
    parseBankLine(line, parse);
    storeBankList(parse);
}

} // namespace ks
