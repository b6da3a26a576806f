// The texts of the remote's information replies that carry its kind and its firmware dates.
#include "comm/remote/RemoteDevice.h"
#include "utils/SerialUtils.h"

namespace ks {

// A text with neither mark leaves the kind as it was, so an empty reply does not reset a remote
// already recognised.
void RemoteDevice::detectRemoteKind(RqFirmware& firmware, const std::string& hardwareText)
{
    if (hardwareText.find("radu-") != std::string::npos)
        firmware.remoteKind = RemoteType::Pro;
    else if (hardwareText.find("KSC-") != std::string::npos)
        firmware.remoteKind = RemoteType::New;
}

// Takes the eight date digits from either layout: "20210803120000" (14 characters) and
// "ab1_20210803_1200" (the part after the first underscore) both give 20210803. Other lengths give
// -1.
int RemoteDevice::parseFirmwareDate(const std::string& text)
{
    std::string date;
    if (text.size() == 14) {
        date = text.substr(0, 8);
    } else if (text.size() >= 16) {
        const size_t underscore = text.find('_');
        if (underscore == std::string::npos || text.size() - underscore - 1 < 8)
            return -1;
        date = text.substr(underscore + 1, 8);
    } else {
        return -1;
    }
    return utils::safeStoi(date, 0);
}

void RemoteDevice::parseBuildDate(RqFirmware& firmware, const std::string& text)
{
    const auto words = utils::split(text, " ");
    if (words.empty())
        return;
    const auto parts = utils::split(words.front(), "/");
    if (parts.size() != 3)
        return;
    // Day, month and year are joined in reverse: "03/08/2021 10:15" becomes 20210803, comparable
    // with other firmware dates.
    firmware.secondChipDate = utils::safeStoi(parts[2] + parts[1] + parts[0], 0);
}

} // namespace ks
