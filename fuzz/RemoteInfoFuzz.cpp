// Feeds arbitrary bytes to the remote's information texts: the hardware text that may change the
// remote's kind, the firmware date of "DT" and the second chip's build date of "BDT". They must
// never crash, and a date is either left alone or one read from at most eight characters.
#include "comm/remote/RemoteDevice.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ks::RqFirmware firmware(ks::RemoteType::Classic);
    ks::RemoteDevice::detectRemoteKind(firmware, text);
    const auto kind = firmware.remoteKind.load();
    check(kind == ks::RemoteType::Classic || text.find("radu-") != std::string::npos ||
          text.find("KSC-") != std::string::npos);

    const int date = ks::RemoteDevice::parseFirmwareDate(text);
    check(date >= -9999999 && date <= 99999999);
    check(date == -1 || text.size() == 14 || text.size() >= 16);

    ks::RemoteDevice::parseBuildDate(firmware, text);
    check(firmware.secondChipDate == -1 || text.find('/') != std::string::npos);
    return 0;
}
