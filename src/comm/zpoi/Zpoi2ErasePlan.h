#pragma once
// What goes from a file-system prop when one of its banks is overwritten or erased, worked out
// from the file table alone: the upload and the bank erase share it, and it needs no port.
#include "comm/zpoi/Zpoi2FileSystem.h"
#include "images/ImageKey.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

namespace ks {

struct Zpoi2ErasePlan {
    // The bank's show file first, when it has one, then the pictures to go, in key order.
    std::vector<Zpoi2FileRef> files;
    // The pictures that stay, with their file uid.
    std::map<ImageKey, uint32_t> kept;
    // Bytes on the prop the erases free.
    uint64_t freedBytes = 0;
};

// The plan for bank `bank` (1..4): its show file and every picture that neither another bank's
// show nor `reused` (the pictures of a new show) names. While the table does not say which
// pictures the shows use, nothing goes. The debug log, when given, gets a line per decision.
Zpoi2ErasePlan planZpoi2Erase(const Zpoi2FileSystem& fileSystem, int bank, const std::set<ImageKey>& reused,
                              std::ostream* debug);

} // namespace ks
