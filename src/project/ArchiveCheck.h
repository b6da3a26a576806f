#pragma once
// A project archive from outside is checked before anything of the open show is given up: it
// must open as a zip archive, list every entry it declares, name no entry outside the project's
// folder or twice, and hold a project document that parses and from which a show can be read.
// What is wrong is told in one sentence that names the file.
#include "project/DocumentRecords.h"

#include "fw/JsonTree.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace ks {

// The largest project document read. A show of 80,000 elements writes about 24 MB: ten times
// that leaves room for any show a performer makes, while an archive made to unpack into
// gigabytes is refused before its document is read. Reading one takes a few times its size in
// memory.
constexpr std::uint64_t maxDocumentBytes = std::uint64_t(256) << 20;

struct ArchiveCheck {
    // Empty when the archive can be opened.
    std::string problem;
    // The parsed project document of an archive that can be opened, and its records.
    fw::JsonTree document;
    DocumentRecords records;
    // An archive that opens but whose show reads only in part: where the reading stops, in one
    // sentence that names the file. Empty when the whole show reads.
    std::string readStop;

    bool ok() const { return problem.empty(); }
};

// Reads the archive's directory and its document; the archive is not unpacked. A document that
// declares more than maxDocumentBytes is refused before it is read, and one that unpacks to more
// than it declares is not read past that. With
// `needShow` (an open) a document whose reading would end before its first track group is
// refused too, and where a later value stops the reading is told in `readStop`; an import may
// take only markers, music or colours.
ArchiveCheck checkProjectArchive(const std::filesystem::path& archive, bool needShow = true);

// What a show is called where a path that holds no regular file is refused
// (utils::notRegularFileProblem).
inline constexpr const char* showKind = "a show";

// A name with a ".." part or an absolute path ("/x", "\x", "C:x"): no archive this application
// writes holds one.
bool isEscapingEntryName(const std::string& name);

} // namespace ks
