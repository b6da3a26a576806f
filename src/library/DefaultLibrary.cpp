/*
 * Fills a library folder from the shipped archive by way of a copy on disk, because the zip reader
 * opens a path and not bytes in memory. Completing reuses the cached bytes and a copy already made
 * in this run; creating loads the asset afresh and rewrites the copy. Both then go through unpack,
 * where the replace flag decides whether existing files are overwritten and which log lines
 * appear. Failures are not returned to the caller: they end the work or skip one entry.
 */
#include "library/DefaultLibrary.h"

#include "core/ViewState.h"
#include "zip/ZipReader.h"

#include "fw/Assets.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <sstream>
#include <string_view>

namespace ks {

namespace fs = std::filesystem;

namespace {

const std::string archiveName = "defaultLib.zip";

} // namespace

bool DefaultLibrary::isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    const fs::path path(name);
    // A root name is tested separately because on Windows "C:x" has a drive yet is not absolute,
    // and joining it to the folder could drop the folder.
    if (path.is_absolute() || path.has_root_name())
        return false;
    // Compares whole path components: "a/../b" is refused, while "a..b" passes.
    for (const auto& part : path)
        if (part == "..")
            return false;
    return true;
}

const std::vector<std::uint8_t>& DefaultLibrary::archiveBytes()
{
    // A failed load is kept too: the empty result stays for the rest of the run, and temporaryCopy
    // answers it with an empty path.
    static const std::vector<std::uint8_t> bytes = [] {
        try {
            return fw::loadAsset(archiveName)->bytes;
        } catch (const std::exception& e) {
            KS_LOG_E("Could not load " << archiveName << ": " << e.what());
            return std::vector<std::uint8_t>();
        }
    }();
    return bytes;
}

fs::path DefaultLibrary::temporaryCopy(const std::vector<std::uint8_t>& bytes, bool always)
{
    // Only the run's own private folder: a shared one could hand us someone else's archive.
    if (globTmpDir.empty() || bytes.empty())
        return {};
    const fs::path copy = globTmpDir / archiveName;
    std::error_code ec;
    // With the error code given, a failed check reads as "not there" and the copy is written again
    // instead of an exception being thrown.
    if (!always && fs::exists(copy, ec))
        return copy;
    if (!always)
        KS_LOG_I("Save defaultLib.zip from app to tmp");
    // The error is not looked at here; a folder that could not be made shows up as a failed write
    // below.
    fs::create_directories(globTmpDir, ec);
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!fw::writeFileSafely(copy, data)) {
        KS_LOG_E("Could not write " << copy.string());
        return {};
    }
    return copy;
}

void DefaultLibrary::addMissingImages(const fs::path& folder)
{
    const fs::path copy = temporaryCopy(archiveBytes(), false);
    if (!copy.empty())
        unpack(copy, folder, false);
}

void DefaultLibrary::create(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Read again each time: a missing folder is rare, and the copy must be the shipped one.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = fw::loadAsset(archiveName)->bytes;
    } catch (const std::exception& e) {
        KS_LOG_E("Could not load " << archiveName << ": " << e.what());
        return;
    }
    const fs::path copy = temporaryCopy(bytes, true);
    if (!copy.empty())
        unpack(copy, folder, true);
}

void DefaultLibrary::unpack(const fs::path& archive, const fs::path& folder, bool replace)
{
    ZipReader zip;
    if (!zip.open(archive.string())) {
        KS_LOG_E("Could not open " << archive.string());
        return;
    }
    std::error_code ec;
    // Folders go first and on their own, so that ones holding no files are made as well.
    for (const std::string& name : zip.folders()) {
        if (!isSafeEntryName(name)) {
            KS_LOG_E("Default library entry refused: " << name);
            continue;
        }
        // parent_path strips only the trailing slash of a folder entry: "a/b/" gives "a/b". A name
        // without that slash would lose its last part.
        const fs::path path = folder / fs::path(name).parent_path();
        if (replace) {
            KS_LOG_I("Folder: " << name);
            KS_LOG_I("Folder path: " << path.string());
        }
        if (fs::exists(path, ec))
            continue;
        fs::create_directories(path, ec);
        if (!replace)
            KS_LOG_I("Image Library Update Folder: << " << name);
    }
    for (const std::string& name : zip.files()) {
        if (!isSafeEntryName(name)) {
            KS_LOG_E("Default library entry refused: " << name);
            continue;
        }
        const fs::path path = folder / name;
        if (replace)
            KS_LOG_I("Filename: " << name);
        else if (fs::exists(path, ec))
            continue;
        if (!zip.openEntry(name.c_str()))
            continue;
        std::ostringstream bytes;
        zip.readEntry(bytes);
        zip.closeEntry();
        // Tested before anything is written, so an entry that breaks off midway leaves no partial
        // file, and an existing one keeps its content.
        if (zip.readFailed())
            continue;
        // Left out silently on failure: the next showing of the library tries again.
        fs::create_directories(path.parent_path(), ec);
        if (fw::writeFileSafely(path, bytes.str()) && !replace)
            KS_LOG_I("Image Library Update: << " << name);
    }
    zip.close();
}

} // namespace ks
