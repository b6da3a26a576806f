// Feeds arbitrary bytes to the readers of what a radio prop sends through the remote: with the
// first byte even, the rest is a bank list (one line per line feed); odd, it is the Base64 text
// of an older prop's configuration records. Neither may crash, and what they store must be
// consistent with what they read.
#include "comm/remote/RemoteFactorySettings.h"
#include "comm/remote/SlaveDevice.h"
#include "utils/SerialUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void bankLines(const std::string& text)
{
    ks::BankListParse parse;
    for (const auto& line : ks::utils::split(text, "\n"))
        ks::SlaveDevice::parseBankLine(line, parse);
    for (const auto& bank : parse.banks) {
        // A bank is either cleared or holds all of a well-formed line.
        check(bank.name.empty() == bank.uid.empty());
        check(!bank.name.empty() || (bank.size == -1 && bank.fourthNumber == -1));
        check(bank.name.find_first_of(":[]") == std::string::npos);
    }
    if (!parse.memorySeen)
        check(parse.totalMemory == -1 && parse.freeMemory == -1 && parse.otherUsedMemory == -1);
}

void legacyRecords(const std::string& text)
{
    const auto records = ks::RemoteFactorySettings::parseLegacyRecords(text);
    for (const auto& record : records)
        check(record.data.size() == 4);
    const auto params = ks::RemoteFactorySettings::legacyParams(records);
    check(params.size() <= 2);
    for (const auto& [key, value] : params) {
        check(key == "ustr" || key == "vmin" || key == "vmax");
        if (key == "ustr")
            check(value.size() < 32 && value.find('\0') == std::string::npos);
        else
            check(!value.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        legacyRecords(text);
    else
        bankLines(text);
    return 0;
}
