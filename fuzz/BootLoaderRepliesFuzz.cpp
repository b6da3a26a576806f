// Feeds arbitrary bytes, as a port could deliver them in pieces, to what the firmware updates read
// from the boot loaders, and an arbitrary file to the cutting of firmware lines. A pixel prop's
// answer read in pieces means the same as read whole; a remote's confirmations and boot lines are
// exactly the fixed ones; firmware lines are never empty and hold no line end; a radio id that
// passes can carry no further command.
#include "FuzzSupport.h"

#include "comm/BootLoaderReplies.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Reads end where the first byte's bits say; the answers add up to the whole one.
    boot::ZpoiReply pieces;
    size_t start = 0;
    for (int bit = 0; bit < 8 && start < bytes.size(); ++bit) {
        const size_t end = (data[0] >> bit & 1) ? std::min(bytes.size(), start + bytes.size() / 8 + 1) : start;
        const auto reply = boot::scanZpoiReply(bytes.substr(start, end - start));
        pieces.confirmed = pieces.confirmed || reply.confirmed;
        pieces.errors += reply.errors;
        start = end;
    }
    const auto rest = boot::scanZpoiReply(bytes.substr(start));
    pieces.confirmed = pieces.confirmed || rest.confirmed;
    pieces.errors += rest.errors;
    const auto whole = boot::scanZpoiReply(bytes);
    check(whole.confirmed == pieces.confirmed && whole.errors == pieces.errors, "an answer read in pieces means the same");
    check(whole.confirmed == (bytes.find('O') != std::string::npos), "only an O confirms a line");
    check(whole.errors == static_cast<int>(std::count(bytes.begin(), bytes.end(), 'E')), "every E counts");

    if (boot::isRemoteLineConfirmed(bytes))
        check(bytes == "OK\r\n", "only OK with its line end confirms a remote's line");
    if (boot::isRemoteBootLine(bytes))
        check(bytes.size() == 4 && bytes.substr(2) == "\r\n", "a boot line is one short line");

    size_t kept = 0;
    for (const auto& line : boot::splitFirmwareLines(bytes)) {
        check(!line.empty(), "no empty firmware line is sent");
        check(line.find_first_of("\r\n") == std::string::npos, "a firmware line holds no line end");
        kept += line.size();
    }
    check(kept == bytes.size() - static_cast<size_t>(std::count_if(bytes.begin(), bytes.end(),
                                                                   [](char c) { return c == '\r' || c == '\n'; })),
          "cutting the file drops only line ends");

    if (boot::isPlainHexId(bytes))
        check(std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }),
              "a radio id that passes holds letters and digits only");
    return 0;
}
