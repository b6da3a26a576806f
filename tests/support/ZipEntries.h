#pragma once
// Zip archives as lists of (entry name, bytes), written and read with the project's own zip
// wrapper, for tests that make the archives a user might meet: whole, cut, with names no save
// writes, with an entry given twice.
#include "support/ReadFile.h"

#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// The writer drops leading '/' and '\' from names; such a name goes in with a stand-in first
// byte that is then put right in both places the archive keeps the name.
inline bool writeZipEntries(const std::filesystem::path& file, const ZipEntries& entries)
{
    constexpr char standIn = '\x01';
    std::vector<std::pair<std::string, std::string>> patches;
    {
        ZipWriter zip;
        if (!zip.open(file.string()))
            return false;
        for (const auto& [name, bytes] : entries) {
            std::string stored = name;
            if (!stored.empty() && (stored[0] == '/' || stored[0] == '\\')) {
                stored[0] = standIn;
                patches.emplace_back(stored, name);
            }
            std::istringstream in(bytes);
            if (!zip.addEntry(stored.c_str()))
                return false;
            zip.writeEntry(in);
        }
        zip.close();
        if (zip.failed())
            return false;
    }
    if (patches.empty())
        return true;
    std::string bytes = readFileBytes(file);
    for (const auto& [from, to] : patches)
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
            bytes.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

// Every file entry in directory order; an archive that does not open gives none.
inline ZipEntries readZipEntries(const std::filesystem::path& file)
{
    ZipEntries out;
    ZipReader zip;
    if (!zip.open(file.string()))
        return out;
    for (const std::string& name : zip.files()) {
        std::ostringstream bytes;
        if (zip.openEntry(name.c_str()))
            zip.readEntry(bytes);
        out.emplace_back(name, bytes.str());
    }
    return out;
}

// Flips one byte in the middle of the stored data of the first entry called `name`, as a bad
// download or disk would: the archive still opens and lists it. False when there is no such entry.
inline bool damageZipEntry(const std::filesystem::path& file, const std::string& name)
{
    std::string bytes = readFileBytes(file);
    const auto le16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
    const auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    // Local headers: signature, then the compressed size at 18, name and extra lengths at 26, 28.
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos && at + 30 <= bytes.size();
         at = bytes.find("PK\x03\x04", at + 4)) {
        const size_t nameLength = le16(at + 26);
        if (bytes.compare(at + 30, nameLength, name) != 0)
            continue;
        const size_t data = at + 30 + nameLength + le16(at + 28);
        const size_t size = le32(at + 18);
        if (size == 0 || data + size > bytes.size())
            return false;
        bytes[data + size / 2] = static_cast<char>(bytes[data + size / 2] ^ 0x5A);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return true;
    }
    return false;
}

inline const std::string* findZipEntry(const ZipEntries& entries, const std::string& name)
{
    for (const auto& [entry, bytes] : entries)
        if (entry == name)
            return &bytes;
    return nullptr;
}

} // namespace ks::test
