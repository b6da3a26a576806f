#pragma once
// Base64 text (standard RFC 4648 alphabet) as the device protocols carry it, and 32-bit words
// sent most significant byte first.
#include <cstdint>
#include <string>
#include <vector>

namespace ks::utils {

// `bytes` is raw data held in a string; "=" fill only with pad.
std::string encodeBase64(const std::string& bytes, bool pad);
// Stops at the first character outside the alphabet ("=", white space, anything else).
std::vector<uint8_t> decodeBase64ToUint8(const std::string& text);
// Every four bytes make one word, first byte most significant; a shorter tail is dropped.
// Logs the words.
std::vector<uint32_t> joinUint8toUint32(const std::vector<uint8_t>& bytes);
std::vector<uint32_t> decodeBase64ToUint32(const std::string& text);

// Logs the show name held by the Base64 text of a QSF H2 header record ("Decrypt show name: ...").
void printDecryptedShowName(const std::string& base64Text);

} // namespace ks::utils
