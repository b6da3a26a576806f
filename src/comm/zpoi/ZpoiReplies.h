#pragma once
// Reading the pixel prop's answers, apart from the port: the device's workers hand each reply
// here as the port gave it, and the fuzz targets feed the same functions arbitrary bytes.
// (The file list "d" and the show links "J" are read by Zpoi2FileSystem.)
#include <optional>
#include <string>
#include <vector>

namespace ks {

// Identity from the answer to "v", as "ZPOI5A_160_v0.52_x".
struct ZpoiIdentity {
    // The prop keeps its shows as files ("ZPOI5A" anywhere in the answer).
    bool fileSystem = false;
    // 0..9 from the digit after "ZPOI"; -1 when the answer is no pixel prop's.
    int generation = -1;
    int ledCount = -1;
    // 0 when missing, unreadable or beyond any real version.
    float firmwareVersion = 0.0f;
};

// Versions at or above this are damaged replies; the props count from 0.01.
inline constexpr float zpoiMaxFirmwareVersion = 100.0f;

ZpoiIdentity parseZpoiIdentity(const std::string& text);

// Adds one line the port gave (its line end dropped) to a reply; true when it is the closing
// line "OK" or "E1".."E9", which is kept as the reply's last line.
bool addReplyLine(std::vector<std::string>& lines, std::string line);

enum class ZpoiConfirm { Ok, Refused, NotYet };
// A line waited for after a command the prop confirms: containing "OK" confirms, "E8" refuses,
// anything else (other codes, nothing yet) means not yet.
ZpoiConfirm readConfirmLine(const std::string& line);

struct ZpoiMemory {
    // KiB; any 32-bit value the prop sends, -1 when unreadable.
    int total = -1;
    int free = -1;
};
// File-system props: "MEM[kB]: total,free" from the reply to "n"; nothing when the first line
// carrying "MEM[kB]: " does not hold exactly two values.
std::optional<ZpoiMemory> parseMemoryZpoi2(const std::vector<std::string>& lines);

// Older props: the four bank names of the answer to "d", one "<bank>:<name>" line per bank (an
// empty name for an empty bank). A bank counts as told only by a whole line, one a line end
// follows: the answer may stop anywhere when the prop stops answering.
struct ZpoiLegacyBanks {
    std::vector<std::string> names = std::vector<std::string>(4);
    std::vector<bool> told = std::vector<bool>(4, false);
};
ZpoiLegacyBanks parseLegacyBanks(const std::string& text);

struct ZpoiLegacyMemory {
    int total = -1;
    // KiB used by banks 1..4, -1 for a bank the reply leaves out.
    std::vector<int> banks = std::vector<int>(4, -1);
};
// Older props: "MEM[kB]: total,b1,b2,b3,b4" anywhere in the answer to "n"; nothing without it.
std::optional<ZpoiLegacyMemory> parseLegacyMemory(const std::string& text);

// The user's name for the prop from the answer to "i": its last line; nothing when the answer
// is empty or the prop does not know the command.
std::optional<std::string> parseDeviceName(const std::string& text);

} // namespace ks
