#pragma once
// The files stored on a pixel prop that keeps its shows as one description file per bank plus
// picture files shared between banks, as the prop listed them with "d" and linked them with "J".
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ks {

struct ImageKey;

struct Zpoi2File {
    // Top byte 1: a show file, 0x01000000 + bank; else a picture file made at that minute.
    uint32_t uid = 0;
    // Picture: content hash; show: the minute it was written.
    uint32_t hash = 0;
    uint64_t size = 0;
    std::string name;
    // Banks 1..4 whose show uses the file.
    std::set<int> banks;

    bool isShow() const { return (uid >> 24) == 1; }
    // "0x0001a2b3 0x5a1b2c3d  IMAGE 2025-03-01 12:00      300000 bytes  # img1.bin"
    std::string toText() const;
    // "0x<uid>,0x<hash>", the argument of "J" and "e".
    std::string keyText() const;
};

using Zpoi2FileRef = std::shared_ptr<Zpoi2File>;
using Zpoi2FileKey = std::pair<uint32_t, uint32_t>;

// Bytes a file takes on the prop: whole blocks of 128 KiB that carry 126 KiB each.
uint64_t zpoi2BlockBytes(uint64_t size);

// A size no file on a prop comes near; a larger one is a damaged line.
constexpr uint64_t zpoi2MaxFileSize = 0xFFFFFFFFull;

class Zpoi2FileSystem {
public:
    // Rebuilds `files` from the reply to "d"; the debug text collects what was read. A reply
    // without its closing "OK", with a line that does not read, or with a show file of no bank
    // 1..4 may hide a show: `usageKnown` is then false and `problem` says why.
    void parseFileList(const std::vector<std::string>& lines, std::ostream* debug);
    // Links the pictures the reply to "J" names ("UID=<uid>,<hash>" lines, each maybe followed by
    // "," and a note) to the bank of `showFile`. True when the reply was read completely: it ended
    // with its closing line ("OK" or an error code "E1".."E9") and every other line named a file
    // (empty lines aside). `messages` collects what was read.
    bool readShowLinks(std::vector<std::string> lines, const Zpoi2File& showFile, std::string& messages);
    // Same files, sizes, names and bank links.
    bool sameContent(const Zpoi2FileSystem& other) const;
    // One toText line per file, each ended by a newline.
    std::string toText() const;
    // Keys of the picture files that must stay when bank `bank` is overwritten or erased.
    std::set<ImageKey> checkFileUsage(int bank, std::ostream* debug) const;
    // KiB taken by banks 1..4.
    std::vector<uint64_t> getBankUsage() const;

    std::map<Zpoi2FileKey, Zpoi2FileRef> files;
    // Banks 1..4 whose content the last list told for sure: all four when it was sound, else
    // those whose show line came whole (a list without its closing line may end inside its last
    // line). A bank not told may hold a show all the same.
    std::array<bool, 4> banksTold{};
    // False while the list was damaged or some show's "J" reply was not read completely: which
    // pictures the shows use is unknown, so no picture may count as unused.
    bool usageKnown = true;
    // Why the usage is unknown, for the user.
    std::string problem;
};

} // namespace ks
