/*
 * Reads a prop's file listing into entries keyed by uid and hash, and works out from them which
 * images must stay when a bank is erased and how much storage each bank takes. parseFileList
 * replaces all entries and fills in uid, hash, size and name only. The bank links therefore have
 * to be entered after parsing and before checkFileUsage or getBankUsage is asked, as both only
 * read them.
 */
#include "comm/Zpoi2FileSystem.h"

#include "images/ImageKey.h"
#include "utils/SerialUtils.h"
#include "utils/Time.h"

#include <cmath>
#include <iomanip>

namespace ks {
namespace {

std::string hex8(uint32_t value)
{
    std::ostringstream out;
    // Padded to eight digits, so 42 reads 0000002a.
    out << std::hex << std::setw(8) << std::setfill('0') << value;
    return out.str();
}

} // namespace

// Storage is taken in whole blocks of 131072 bytes, of which 129024 carry data. A file of 200000
// bytes needs two blocks and counts as 262144; an empty file counts as 0.
uint64_t zpoi2BlockBytes(uint64_t size)
{
    // Single precision, as the prop's own accounting.
    float blocks = std::ceil(static_cast<float>(size) / 129024.0f);
    return static_cast<uint64_t>(blocks * 131072.0f);
}

std::string Zpoi2File::toText() const
{
    std::ostringstream out;
    out << "0x" << hex8(uid) << " 0x" << hex8(hash) << "  ";
    // The time shown comes from the hash for a show but from the uid for an image.
    if (isShow())
        out << "SHOW  " << utils::minutesToTimeText(hash) << "  ";
    else
        out << "IMAGE " << utils::minutesToTimeText(uid) << "  " << std::setw(10) << std::setfill(' ') << size
            << " bytes";
    out << "  # " << name;
    return out.str();
}

std::string Zpoi2File::keyText() const
{
    return "0x" + hex8(uid) + ",0x" + hex8(hash);
}

void Zpoi2FileSystem::parseFileList(const std::vector<std::string>& lines, std::ostream* debug)
{
    files.clear();
    if (debug)
        *debug << "\nSerial read lines: \n";
    for (const auto& line : lines) {
        if (debug)
            *debug << line << "\n";
        // The name is everything after the third comma, so a show name with commas reads back.
        size_t c1 = line.find(',');
        size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        // A line with fewer than two commas cannot hold uid, hash and size, so it is skipped.
        if (c2 == std::string::npos)
            continue;
        size_t c3 = line.find(',', c2 + 1);
        // For "01000002,5f,300,a, b" the pieces are "01000002", "5f" and "300", and the name is
        // "a, b". Without a third comma the size runs to the end of the line.
        std::string uidText = line.substr(0, c1);
        std::string hashText = line.substr(c1 + 1, c2 - c1 - 1);
        std::string sizeText = line.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
        if (uidText.empty() || hashText.empty() || sizeText.empty())
            continue;
        auto file = std::make_shared<Zpoi2File>();
        file->uid = static_cast<uint32_t>(utils::safeStoul(uidText, 0, nullptr, 16));
        file->hash = static_cast<uint32_t>(utils::safeStoul(hashText, 0, nullptr, 16));
        file->size = utils::safeStoul(sizeText, 0);
        file->name = c3 == std::string::npos ? std::string() : line.substr(c3 + 1);
        if (file->name.empty())
            file->name = "FILENAME NOT FOUND";
        files.emplace(Zpoi2FileKey{file->uid, file->hash}, file);
    }
    if (debug)
        *debug << "\nStored filesystem:\n" << toText();
}

std::string Zpoi2FileSystem::toText() const
{
    std::string text;
    for (const auto& [key, file] : files)
        text += file->toText() + "\n";
    return text;
}

std::set<ImageKey> Zpoi2FileSystem::checkFileUsage(int bank, std::ostream* debug) const
{
    // Holds the images that must outlive the erasing of `bank`. For bank 2, an image linked to
    // banks 1 and 2 is kept; one linked to bank 2 alone, or to none, is left out.
    std::set<ImageKey> keep;
    if (debug)
        *debug << "\nCheck file usage in device\n";
    for (const auto& [key, file] : files) {
        if (file->isShow())
            continue;
        // The key is made of hash and size, not the uid. Of two files with the same content under
        // different uids, one that must stay is enough to put their common key in the set.
        ImageKey imageKey;
        imageKey.set(file->hash, file->size);
        // While the links are unknown, an empty bank list proves nothing, so every image is kept.
        if (!usageKnown) {
            keep.insert(imageKey);
            if (debug)
                *debug << "KEEP FILE  " << file->toText() << " >>> usage unknown\n";
        } else if (file->banks.empty()) {
            if (debug)
                *debug << "ERASE FILE " << file->toText() << " >>> is unlinked\n";
        } else if (file->banks.size() == 1 && *file->banks.begin() == bank) {
            if (debug)
                *debug << "ERASE FILE " << file->toText() << " >>> linked to erased bank: " << bank << "\n";
        } else {
            keep.insert(imageKey);
            if (debug) {
                *debug << "KEEP FILE  " << file->toText() << " >>> linked to bank: ";
                for (int b : file->banks)
                    *debug << b << " ";
                *debug << "\n";
            }
        }
    }
    return keep;
}

std::vector<uint64_t> Zpoi2FileSystem::getBankUsage() const
{
    std::vector<double> usage(4, 0.0);
    for (const auto& [key, file] : files) {
        if (file->isShow() || file->banks.empty())
            continue;
        // A shared image is split evenly: one block of 131072 bytes linked to two banks adds 65536
        // to each. A bank number outside 1 to 4 still counts in the divisor, but its share is
        // added nowhere.
        double share = static_cast<double>(zpoi2BlockBytes(file->size)) / static_cast<double>(file->banks.size());
        for (int b : file->banks)
            if (b >= 1 && b <= 4)
                usage[b - 1] += share;
    }
    // The file whose uid is 0x01000000 plus the bank number counts in full for that bank; bank 3
    // looks for 0x01000003. The search stops at the first match.
    for (uint32_t i = 1; i <= 4; ++i) {
        for (const auto& [key, file] : files)
            if (file->uid == 0x01000000u + i) {
                usage[i - 1] += static_cast<double>(zpoi2BlockBytes(file->size));
                break;
            }
    }
    std::vector<uint64_t> result(4);
    for (size_t i = 0; i < 4; ++i)
        result[i] = static_cast<uint64_t>(usage[i] / 1024.0 + 0.5);
    return result;
}

} // namespace ks
