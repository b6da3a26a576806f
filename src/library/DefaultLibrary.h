#pragma once
// The default image library: a folder in the application data folder filled from the archive
// "defaultLib.zip" that ships as an application asset. Completing it brings back the shipped
// files the user deleted and keeps everything else; creating it writes every shipped file.
// The archive comes from outside the folder it fills, so an entry that would land outside it (an
// absolute name, "..", a backslash) is refused. Main thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

class DefaultLibrary {
public:
    // The folder exists: missing folders and files come back from the archive, nothing is
    // overwritten.
    static void addMissingImages(const std::filesystem::path& folder);
    // The folder is missing: it is made and filled, shipped files replacing what is there.
    static void create(const std::filesystem::path& folder);

    // Unpacks `archive` into `folder`; with `replace` existing files are overwritten. The logs
    // of completing ("Image Library Update: << ") or of creating ("Filename: ") are written.
    static void unpack(const std::filesystem::path& archive, const std::filesystem::path& folder, bool replace);
    // An entry name that stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const std::string& name);

private:
    // The archive's bytes, loaded once per run; empty when the asset is missing (logged).
    static const std::vector<std::uint8_t>& archiveBytes();
    // Writes the bytes to the run's temporary folder (`always`, or only when missing there);
    // empty path when it cannot.
    static std::filesystem::path temporaryCopy(const std::vector<std::uint8_t>& bytes, bool always);
};

} // namespace ks
