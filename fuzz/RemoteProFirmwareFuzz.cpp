// Feeds arbitrary bytes as what the Zuvevu Ziv's firmware update reads from outside: a picked
// Nordic firmware text, the boot loader's check answer and the remote's lines while it applies an
// image. It must never crash; accepted firmware lines are printable and hold a ':', a progress
// value lies between 90 and 100, and a check code is one line of the answer.
#include "comm/remote/RemoteProFirmwareText.h"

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
    for (const auto& line : ks::nordicFirmwareLines(text)) {
        check(!line.empty() && line.find(':') != std::string::npos);
        for (char c : line)
            check(c >= 0x20 && c <= 0x7e);
    }
    const std::string code = ks::bootCheckCode(text);
    check(code.find_first_of("\r\n") == std::string::npos);
    check(code.empty() || text.find(code) != std::string::npos);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        if (const auto percent = ks::imageApplyProgress(line))
            check(*percent >= 90 && *percent <= 100);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}
