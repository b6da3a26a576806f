// The USB serial number in a port listing's hardware id; declared with the device base.
#include "comm/SerialDevice.h"

#include <string_view>

namespace ks {

std::string usbSerialNumber(const std::string& hardwareId)
{
    static constexpr std::string_view tag = "SNR=";
    const size_t at = hardwareId.find(tag);
    if (at == std::string::npos)
        return {};
    const size_t start = at + tag.size();
    const size_t end = hardwareId.find_first_of(" \t\r\n", start);
    return hardwareId.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace ks
