#pragma once
// Reading the replies of an RQ2 device and building what is written to it: reply lines, the
// identification reply, bank lines, number replies, names the device may store, and the show
// file's header and blocks in both transfers. Pure functions, so every reader of device input
// can be fuzzed without a port.
#include "comm/remote/RqMainVariables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ks::rq2 {

// Reply text cut at CR and LF, empty lines dropped.
std::vector<std::string> replyLines(const std::string& text);
bool endsWithOk(const std::vector<std::string>& lines);
// "E1" to "E12", without line end.
bool isErrorLine(const std::string& line);

struct VersionReply {
    // Empty with fewer than five pieces.
    std::string hardwareText;
    // Set with six pieces or more: the sixth, cut to eight characters.
    std::optional<std::string> firmwareText;
    // Only a sixth piece longer than eight characters whose first eight are digits gives one.
    int firmwareVersion = -1;
};
VersionReply parseVersionReply(const std::string& text);

// "<bank digit>:<uid> <size> <number>[<name>]"; the bank index (0..3) and its record, or nothing
// for a line of another form.
std::optional<std::pair<int, BankInfo>> parseBankLine(const std::string& line);
// The number of a reply of exactly one line and "OK"; nothing otherwise, `fallback` for a line
// that is not wholly a number.
std::optional<int> numberReply(const std::vector<std::string>& lines, int fallback);

// A name the device stores: control characters dropped, at most 32 bytes, never half a UTF-8
// character.
std::string deviceName(const std::string& name);

// The show id: the first four bytes, least significant first, as eight lower-case hexadecimal
// digits; empty for data shorter than four bytes.
std::string showId(const std::string& data);
// A = sum of the running sums, B = sum of the bytes, both modulo 256.
std::pair<uint8_t, uint8_t> checkBytes(const std::string& data);

constexpr size_t binaryBlockBytes = 1015;
constexpr size_t hexBlockChars = 1020;
constexpr int binaryTransferFirmware = 20200520;

std::vector<std::string> binaryBlocks(const std::string& data);
std::string hexText(const std::string& data);
std::vector<std::string> hexBlocks(const std::string& hex);
// "fW e <id> b<bank number> <length> <name>" and "fw e <id> <hex length> <name>".
std::string binaryHeader(const std::string& id, int bankNumber, size_t length, const std::string& name);
std::string hexHeader(const std::string& id, size_t hexLength, const std::string& name);

} // namespace ks::rq2
