// Feeds arbitrary bytes (after a first byte kept for older seeds) to what the firmware updates read
// from the boot loaders, and an arbitrary file to the cutting of firmware lines. A pixel prop's
// answers are judged each whole, between its line ends; a remote's confirmations and boot lines are
// exactly the fixed ones; firmware lines are never empty and hold no line end; a radio id that
// passes can carry no further command.
#include "FuzzSupport.h"

#include "comm/BootLoaderReplies.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

using namespace ks;
using ks::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The pixel prop's answers, read byte by byte and ended by silence at the close: one per
    // piece between line ends; "O" alone confirms, a piece holding an "E" refuses, nothing else
    // counts.
    boot::ZpoiAnswerReader reader;
    std::vector<boot::ZpoiAnswer> answers;
    for (char c : bytes)
        if (const auto answer = reader.take(c); answer != boot::ZpoiAnswer::None)
            answers.push_back(answer);
    if (const auto last = reader.end(); last != boot::ZpoiAnswer::None)
        answers.push_back(last);
    check(!reader.isOpen(), "an ended answer leaves nothing open");
    std::vector<boot::ZpoiAnswer> expected;
    size_t from = 0;
    while (from <= bytes.size()) {
        const size_t cut = std::min(bytes.find_first_of("\r\n", from), bytes.size());
        const std::string piece = bytes.substr(from, cut - from);
        if (piece.find('E') != std::string::npos)
            expected.push_back(boot::ZpoiAnswer::Refused);
        else if (piece == "O")
            expected.push_back(boot::ZpoiAnswer::Confirmed);
        from = cut + 1;
    }
    check(answers == expected, "each answer is judged whole, as its own piece");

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
