#pragma once
// A parsed reply of the remote controller and its lines. The remote answers a command with the
// echo of the command, data lines ("INF>HW:x;DT:y") and a final prompt line ("CMD>OK",
// "CMD>Error 1", "CFG>...", "HRQ>..."), every line ended by CR LF. Parsing never fails: a
// malformed reply only ends in another combination of the flags. Plain values: the serial thread
// parses, and every reply callback gets its own copy.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ks {

// One reply line: a name, ">", then key:value pairs joined by ";".
class RemoteCmdLine {
public:
    RemoteCmdLine() = default;
    explicit RemoteCmdLine(const std::string& line);

    // Value of the first pair with this key; empty when there is none.
    std::string getValue(const std::string& key) const;
    // Decimal as utils::safeStoi reads it (sign and leading blanks allowed, trailing letters
    // ignored); `defaultValue` when the key is missing or no digit comes first.
    int getValueInt(const std::string& key, int defaultValue) const;
    // 0 when the key is missing or the value does not start with a number.
    float getValueFloat(const std::string& key) const;
    // Hexadecimal with an optional "0x"; 0 when the key is missing or not a number.
    uint64_t getValueHex(const std::string& key) const;
    // Logs "name - | key : value | ...".
    void print() const;

    // Text before the first ">" (the whole line without one).
    std::string name;
    // Text after the first ">".
    std::string rest;
    std::string raw;
    // The pairs of `rest` in order; a key may come twice, a pair without ":" has an empty value.
    std::vector<std::pair<std::string, std::string>> params;
    // `rest` of a line named "CFG", kept whole (such a line has no pairs).
    std::string cfg;
};

// The reply to one command.
class RemoteCmdList {
public:
    RemoteCmdList() = default;
    // Parses `reply`, the text the reader collected for `command`: the echo first unless
    // `noEcho`, the final line last.
    RemoteCmdList(const std::string& command, const std::string& reply, bool noEcho);

    // Copies of kept lines; an empty line (all texts empty) when none matches.
    RemoteCmdLine getFirstLine() const;
    RemoteCmdLine getLine(const std::string& lineName) const;
    std::vector<RemoteCmdLine> getLines(const std::string& lineName) const;
    // The lines whose "R" is "slave" or "s": the radio props of a group reply.
    std::vector<RemoteCmdLine> getLinesBySlaveRole() const;
    // `command` contains `text` (an empty text always).
    bool isCommand(const std::string& text) const;

    // Status of a "CMD" line that is not "OK", or the whole final line of another prompt.
    std::string error;
    // The text as received.
    std::string reply;
    // The command as the remote echoed it (a partial echo shortens it).
    std::string command;
    // A final line was parsed, whatever its prompt.
    bool returned = false;
    std::vector<RemoteCmdLine> lines;
    // "CMD>OK", or a "CFG" dump.
    bool ok = false;
    // Nothing usable came: no text, or a single line where an echo and a final line belong.
    // Never set together with `returned`; a reply may have neither (an echo that does not match).
    bool noResponse = false;
};

} // namespace ks
