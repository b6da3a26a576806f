#pragma once
// What a radio prop's boot loader says through the remote during a firmware update, read from the
// text after "UFW>" of a reply: hexadecimal words (uid, CPU id, bootloader version, address,
// capability), and the codes of a failed step. Pure functions: the fuzz target feeds them any
// text a reply could carry.
#include "utils/HexUint.h"

#include <cstdint>
#include <string>

namespace ks::propboot {

// Hexadecimal with or without "0x", as far as it reads; 0 when it does not.
uint64_t readWord(const std::string& rest);
// The uid of a prop the search found: it reads, is not 0 and lies below the reserved top range.
bool isUsableUid(const utils::HexUint& uid);
// " - bad app size" and the like for the first listed code anywhere in `rest`; empty for none.
std::string errorText(const std::string& rest);
// Lower-case hexadecimal without "0x", as the update commands write numbers.
std::string hexText(uint64_t value);
// "\nUpload exited with code:\n", the rest and its description.
std::string exitText(const std::string& rest);

} // namespace ks::propboot
