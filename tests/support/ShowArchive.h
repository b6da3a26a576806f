#pragma once
// What a saved show archive holds, read back for the application tests.
#include "support/ZipEntries.h"

#include "fw/JsonTree.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {

// The element count of each group's first track in the archive's document; none when the
// archive has no document.
inline std::vector<size_t> elementsInFile(const std::filesystem::path& file)
{
    const auto entries = readZipEntries(file);
    const auto document = findZipEntry(entries, "project.ks3");
    if (!document)
        return {};
    const fw::JsonTree root = fw::JsonTree::parse(*document);
    std::vector<size_t> out;
    for (const auto& group : root.getChild("trackGroups"))
        out.push_back(group.getChild("tracks").getChild(0).getChild("elements").getNumChildren());
    return out;
}

// The group names in the archive's document; "(no document)" when it has none.
inline std::vector<std::string> groupNamesIn(const std::filesystem::path& file)
{
    const auto entries = readZipEntries(file);
    const auto document = findZipEntry(entries, "project.ks3");
    if (!document)
        return {"(no document)"};
    const fw::JsonTree root = fw::JsonTree::parse(*document);
    std::vector<std::string> names;
    for (const auto& group : root.getChild("trackGroups"))
        names.push_back(group.getValueForKey<std::string>("name"));
    return names;
}

// The name the archive's document gives its music or video (`kind` "music" or "video"); empty for
// none. Music the document names but the archive does not hold reads "(not stored)".
inline std::string mediaNameIn(const std::filesystem::path& file, const std::string& kind)
{
    const auto entries = readZipEntries(file);
    const auto document = findZipEntry(entries, "project.ks3");
    if (!document)
        return "(no document)";
    const fw::JsonTree root = fw::JsonTree::parse(*document);
    if (!root.hasChild(kind) || !root.getChild(kind).hasChild("filename"))
        return {};
    const std::string name = root.getChild(kind).getValueForKey<std::string>("filename");
    if (kind == "music" && !findZipEntry(entries, name))
        return "(not stored)";
    return name;
}

} // namespace ks::test
