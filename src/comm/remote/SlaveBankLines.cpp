// Lines of a radio prop's bank list: "<bank>:<uid> <size> <n> [<name>]" and "M:<total> <free>".
#include "comm/remote/SlaveDevice.h"
#include "fw/Log.h"
#include "utils/SerialUtils.h"
#include "utils/Text.h"

namespace ks {
namespace {

int decimal(const std::string& text, int defaultValue)
{
    return utils::safeStoi(text, defaultValue);
}

// Runs when a memory line arrives and counts the banks parsed so far, so it relies on the bank
// lines coming first. Only named banks are summed: with a total of 1000, 600 free and one named
// bank of 300, 100 is left as other use. Without both figures the old value stays.
void recomputeOther(BankListParse& parse)
{
    if (parse.totalMemory < 0 || parse.freeMemory < 0)
        return;
    int64_t inBanks = 0;
    for (const auto& bank : parse.banks)
        if (!bank.name.empty())
            inBanks += bank.size;
    parse.otherUsedMemory = static_cast<int>(int64_t(parse.totalMemory) - parse.freeMemory - inBanks);
}

} // namespace

void SlaveDevice::parseBankLine(const std::string& line, BankListParse& parse)
{
    const auto parts = utils::split(line, ":");
    if (parts.empty())
        return;
    // An empty first part reads as the terminating zero here, which fails both the 'M' test and
    // the '1' to '4' test below, so the line is ignored.
    const char first = parts[0][0];
    if (first == 'M') {
        KS_LOG_I("Loading memory!");
        if (parts.size() != 2)
            return;
        const auto words = utils::split(parts[1], " ");
        if (words.size() != 2)
            return;
        KS_LOG_I("MEMORY " << words[0] << "  " << words[1]);
        parse.totalMemory = decimal(words[0], 0);
        parse.freeMemory = decimal(words[1], 0);
        parse.memorySeen = true;
        recomputeOther(parse);
        return;
    }
    if (first < '1' || first > '4')
        return;
    auto& bank = parse.banks[static_cast<size_t>(first - '1')];
    if (parts.size() != 2)
        return;
    const auto pieces = utils::split(parts[1], "[]");
    if (pieces.size() != 2)
        return;
    const auto words = utils::split(pieces[0], " ");
    if (words.size() != 3)
        return;
    // All shape checks come before this first write, so a rejected line leaves the slot as the
    // caller filled it.
    bank.name = utils::replaceNonAscii(pieces[1], '?');
    bank.uid = words[0];
    bank.size = decimal(words[1], 0);
    bank.fourthNumber = decimal(words[2], 0);
}

} // namespace ks
