/*
 * Turns reply text from the device into checked values and builds the headers and blocks of a show
 * upload. A raw reply is first cut into lines, its last line decides whether it succeeded, and the
 * parsers give nothing or a fallback for text of the wrong shape. For an upload, the show id goes
 * into the header, and the data become either raw blocks with check bytes or hexadecimal text that
 * is then cut into blocks. No state is kept between calls.
 */
#include "comm/rq2/Rq2Replies.h"

#include "utils/SerialUtils.h"
#include "utils/Text.h"

#include <cctype>
#include <cstdio>

namespace ks::rq2 {

std::vector<std::string> replyLines(const std::string& text)
{
    return utils::split(text, "\r\n");
}

bool endsWithOk(const std::vector<std::string>& lines)
{
    return !lines.empty() && lines.back() == "OK";
}

// The whole line must match, so "E13", "E01" or "E1 " is no error line.
bool isErrorLine(const std::string& line)
{
    for (int code = 1; code <= 12; ++code)
        if (line == "E" + std::to_string(code))
            return true;
    return false;
}

// Goes by position: "H:1;I:2;F:20200520a" gives hardware text "1" and firmware 20200520. With
// exactly eight characters the text is set but the version stays -1, which makes uploads use
// hexadecimal text.
VersionReply parseVersionReply(const std::string& text)
{
    VersionReply reply;
    const auto pieces = utils::split(text, ":;\r\n");
    if (pieces.size() >= 5)
        reply.hardwareText = pieces[1];
    if (pieces.size() >= 6) {
        const std::string& firmware = pieces[5];
        if (firmware.size() > 8) {
            const std::string date = firmware.substr(0, 8);
            reply.firmwareText = date;
            bool digits = true;
            for (char c : date)
                digits = digits && std::isdigit(static_cast<unsigned char>(c));
            // The digit test comes first because a number parser may accept a sign or leading
            // spaces, as in "+2020052".
            reply.firmwareVersion = digits ? utils::safeStoi(date, -1) : -1;
        } else {
            reply.firmwareText = firmware;
        }
    }
    return reply;
}

// "1:0a1b 300 0[Keep]" gives index 0 with uid "0a1b", size 300, fourth number 0 and name "Keep". A
// size that cannot be read becomes 0 and does not reject the line.
std::optional<std::pair<int, BankInfo>> parseBankLine(const std::string& line)
{
    const auto pieces = utils::split(line, ":");
    if (pieces.size() != 2)
        return std::nullopt;
    const char digit = pieces[0][0];
    if (digit < '1' || digit > '4')
        return std::nullopt;
    const auto bracketed = utils::split(pieces[1], "[]");
    // Without a name the line names no show: it fills nothing.
    if (bracketed.size() < 2)
        return std::nullopt;
    const auto tokens = utils::split(bracketed[0], " ");
    if (tokens.size() != 3)
        return std::nullopt;
    BankInfo bank;
    bank.name = utils::replaceNonAscii(bracketed[1], '?');
    bank.uid = tokens[0];
    bank.size = utils::safeStoi(tokens[1], 0);
    bank.fourthNumber = utils::safeStoi(tokens[2], 0);
    return std::make_pair(digit - '1', bank);
}

std::optional<int> numberReply(const std::vector<std::string>& lines, int fallback)
{
    if (lines.size() != 2 || !endsWithOk(lines))
        return std::nullopt;
    // Only a whole number: a late answer to another command ("1:0a1b 300 0[Keep]") must not
    // pass for one.
    size_t used = 0;
    const int value = utils::safeStoi(lines[0], fallback, &used);
    // "12ab" uses 2 of 4 characters and so gives the fallback.
    return used == lines[0].size() ? value : fallback;
}

std::string deviceName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            out += c;
    }
    if (out.size() <= 32)
        return out;
    size_t cut = 32;
    // Back to the first byte of the character the cut would split.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
        --cut;
    return out.substr(0, cut);
}

std::string showId(const std::string& data)
{
    if (data.size() < 4)
        return {};
    char text[9];
    // Bytes 78 56 34 12 give "12345678". The casts keep a negative char from printing as more than
    // two digits, and the buffer holds eight digits and the terminator.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", static_cast<uint8_t>(data[3]), static_cast<uint8_t>(data[2]),
                  static_cast<uint8_t>(data[1]), static_cast<uint8_t>(data[0]));
    return text;
}

std::pair<uint8_t, uint8_t> checkBytes(const std::string& data)
{
    uint8_t a = 0;
    uint8_t b = 0;
    for (char c : data) {
        // The byte sum is updated before it is added to the other: bytes 1, 2, 3 give B = 6 and A
        // = 1 + 3 + 6 = 10, while 3, 2, 1 give A = 14, so swapped bytes show.
        b = static_cast<uint8_t>(b + static_cast<uint8_t>(c));
        a = static_cast<uint8_t>(a + b);
    }
    return {a, b};
}

std::vector<std::string> binaryBlocks(const std::string& data)
{
    std::vector<std::string> blocks;
    for (size_t at = 0; at < data.size(); at += binaryBlockBytes) {
        const std::string part = data.substr(at, binaryBlockBytes);
        const auto [a, b] = checkBytes(part);
        std::string block = "fW ";
        block += static_cast<char>(0x7F);
        // The length goes high byte first: a full part of 1015 bytes is 3 and 247. With prefix,
        // marker, check bytes and line end such a block is 1024 bytes long.
        block += static_cast<char>(part.size() / 256);
        block += static_cast<char>(part.size() % 256);
        block += part;
        block += static_cast<char>(a);
        block += static_cast<char>(b);
        block += '\n';
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::string hexText(const std::string& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (char c : data) {
        const auto byte = static_cast<uint8_t>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

std::vector<std::string> hexBlocks(const std::string& hex)
{
    std::vector<std::string> blocks;
    // The block length is even, so no byte's two digits are split between blocks; a full block
    // carries 510 bytes.
    for (size_t at = 0; at < hex.size(); at += hexBlockChars)
        blocks.push_back("fw " + hex.substr(at, hexBlockChars) + "\n");
    return blocks;
}

std::string binaryHeader(const std::string& id, int bankNumber, size_t length, const std::string& name)
{
    return "fW e " + id + " b" + std::to_string(bankNumber) + " " + std::to_string(length) + " " + name;
}

std::string hexHeader(const std::string& id, size_t hexLength, const std::string& name)
{
    return "fw e " + id + " " + std::to_string(hexLength) + " " + name;
}

} // namespace ks::rq2
