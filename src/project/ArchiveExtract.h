#pragma once
// Unpacks a project archive from outside into a folder of ours. An entry is written only when its
// name is a plain file name or "images/" and one, so nothing lands beside or above the folder.
#include <filesystem>
#include <functional>
#include <string>

namespace ks {

class ZipReader;

// Valid UTF-8, "name" or "images/name", where name is neither "." nor ".." and holds no '/',
// '\', ':' drive prefix or NUL.
bool isSafeEntryName(const std::string& name);

// Writes every safe entry of the archive into `folder` (whose "images" folder must exist when
// pictures are wanted), logging "Extracting: " per entry and a line per skipped one. An archive
// that does not open extracts nothing. Returns the number of entries written. Something that
// fails on the way (memory for a large entry) is thrown here, once no entry is being written.
// `beforeEntry` runs on the unpacking thread before each entry (tests hold or fail it there).
using EntryHook = std::function<void(const std::string&)>;
int extractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                   const EntryHook& beforeEntry = {});

// The file `name` of the archive lands at inside `folder`; empty when the name is unsafe.
std::filesystem::path safeEntryTarget(const std::string& name, const std::filesystem::path& folder);

// Writes the entry `name` of an open archive to `target`; false, with nothing left, when it failed.
bool extractEntry(ZipReader& zip, const std::string& name, const std::filesystem::path& target);

} // namespace ks
