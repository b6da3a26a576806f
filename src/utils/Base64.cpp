/*
 * Turns raw bytes into Base64 text and back, and packs decoded bytes into 32-bit words. Decoding
 * runs in stages: characters become six-bit values, four of them become three bytes, and four
 * bytes become one word, which is logged on the way. Bad input raises no error; decoding ends
 * there and keeps what it has.
 */
#include "utils/Base64.h"

#include "fw/Log.h"

#include <array>
#include <cstdio>

namespace ks::utils {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The -1 for a character outside the alphabet, "=" included, is what ends decoding.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string encodeBase64(const std::string& bytes, bool pad)
{
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Through uint8_t first: where char is signed, a byte of 0x80 or more would otherwise spread
    // ones over the neighbouring bytes.
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Bytes 1, 2, 3 make 0x010203, which splits into 0, 16, 8, 3 and gives "AQID".
        uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    // One byte fills two characters, the second ending in four zero bits: 1 gives "AQ", or "AQ=="
    // with pad.
    if (rest == 1) {
        uint32_t n = byte(i) << 16;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
    } else if (rest == 2) {
        uint32_t n = byte(i) << 16 | byte(i + 1) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
    }
    if (pad)
        while (out.size() % 4 != 0)
            out += '=';
    return out;
}

std::vector<uint8_t> decodeBase64ToUint8(const std::string& text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::array<int, 4> group{};
    size_t filled = 0;
    for (char c : text) {
        int v = sextet(c);
        if (v < 0)
            break;
        group[filled++] = v;
        if (filled == 4) {
            // The cast drops bits already used: for "AQID" the second byte is 16 << 4 | 8 >> 2 =
            // 258, cut to 2.
            out.push_back(static_cast<uint8_t>(group[0] << 2 | group[1] >> 4));
            out.push_back(static_cast<uint8_t>(group[1] << 4 | group[2] >> 2));
            out.push_back(static_cast<uint8_t>(group[2] << 6 | group[3]));
            filled = 0;
        }
    }
    // A single leftover character holds just six bits, too few for a byte, and is dropped.
    if (filled >= 2)
        out.push_back(static_cast<uint8_t>(group[0] << 2 | group[1] >> 4));
    if (filled == 3)
        out.push_back(static_cast<uint8_t>(group[1] << 4 | group[2] >> 2));
    return out;
}

std::vector<uint32_t> joinUint8toUint32(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    words.reserve(bytes.size() / 4);
    std::string text;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t w = static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16
                     | static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
        words.push_back(w);
        char buf[16];
        std::snprintf(buf, sizeof buf, "|%08x", static_cast<unsigned>(w));
        text += buf;
    }
    KS_LOG_I(text << "|");
    return words;
}

std::vector<uint32_t> decodeBase64ToUint32(const std::string& text)
{
    return joinUint8toUint32(decodeBase64ToUint8(text));
}

void printDecryptedShowName(const std::string& base64Text)
{
    std::string name;
    for (uint32_t w : decodeBase64ToUint32(base64Text)) {
        // Reads the low byte first although the words were joined high byte first, so every four
        // bytes come out reversed: "DCBA" shows as "ABCD".
        for (int shift = 0; shift < 32; shift += 8) {
            char c = static_cast<char>(w >> shift & 0xFF);
            name += c == '\0' ? '*' : c;
        }
    }
    KS_LOG_I("Decrypt show name: " << name);
}

} // namespace ks::utils
