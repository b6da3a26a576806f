#pragma once
// A QSF show as the radio props store it: two header records (H1: magic, command count, total
// time; H2: the first 12 bytes of the show name) followed by one 12-byte record per command.
// The remote uploader sends the list as one hex text or, for older firmware, as Base64 blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace ks {

struct QsfCommand {
    static constexpr uint32_t kMagicWord = 0x53435030; // "SCP0" read from the top byte
    enum Code : uint32_t {
        Loop = 0x01,
        SetCh = 0x02,
        Fork = 0x08,
        SetRgbB = 0x42,
        SetRgbA = 0x82,
        SetRgbAB = 0xC2,
        End = 0xFF,
    };

    uint32_t timeOffset = 0;
    // Fade time, loop length or end of a forked sequence; the checksum in the last record.
    uint32_t deltaTime = 0;
    // Code in bits 24-31, parameters in bits 0-23.
    uint32_t command = 0;

    // 16 characters: the three words, each most significant byte first, unpadded.
    std::string toBase64() const;
    // 24 lower-case hex digits: the 12 bytes in memory order (each word least significant first).
    std::string toHex() const;
    // Byte i of the record in memory order.
    uint8_t byte(int i) const;

    void print() const;
    void printH1() const;
    void printBytes() const;
    void printH2() const;

    bool operator==(const QsfCommand&) const = default;
};

class QsfCommandList {
public:
    static constexpr size_t kBlockRecords = 18;
    // Commands one list can carry: H1 holds their count in 16 bits.
    static constexpr size_t kMaxCommands = 65535;
    // What separates the tokens of a line.
    static constexpr const char* kTokenSeparators = ",:>/ \t";

    QsfCommandList() = default;
    // Compiles a QSF script; a script with a bad time token or more than kMaxCommands commands
    // gives an empty list and `error`.
    explicit QsfCommandList(const std::string& script);
    QsfCommandList(const QsfCommandList&) = default;
    QsfCommandList& operator=(const QsfCommandList&) = default;

    std::string toHex() const;
    size_t blockCount() const;
    // "<bank>,<first record>," and the Base64 texts of up to 18 records; in block 0 the last
    // magic character of H1 becomes the bank digit.
    std::string blockText(size_t block, int bank) const;
    void printHex() const;

    // A duration token in ms: "5000", "5000ms", "5s", "1m", "2h"; other units give 0. Throws
    // std::invalid_argument / std::out_of_range when the digits cannot be read.
    static uint32_t parseTime(const std::string& token);
    static uint32_t commandCode(const std::string& keyword, const std::string& output);

    // H1, H2, then the command records.
    std::vector<QsfCommand> commands;
    // The whole show name (H2 holds only its first 12 bytes).
    std::string name;
    // Why the script could not be compiled; empty on success.
    std::string error;

private:
    using Tokens = std::vector<std::string>;

    void compile(const std::string& script);
    uint32_t lineCode(const Tokens& line) const;
    uint32_t findLoopEnd(size_t loopLine) const;
    void resolveFork(size_t forkLine, QsfCommand& record) const;
    uint32_t totalTime() const;
    void checksum();

    // The name line first, then the command lines (comments and empty lines dropped).
    std::vector<Tokens> lines;
};

} // namespace ks
