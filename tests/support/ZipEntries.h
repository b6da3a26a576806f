#pragma once
// Zip archives as lists of (entry name, bytes), written and read with the project's own zip
// wrapper, for tests that make the archives a user might meet: whole, cut, with names no save
// writes, with an entry given twice.
#include "support/ReadFile.h"

#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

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

inline const std::string* findZipEntry(const ZipEntries& entries, const std::string& name)
{
    for (const auto& [entry, bytes] : entries)
        if (entry == name)
            return &bytes;
    return nullptr;
}

} // namespace ks::test
