// The firmware library's folder: installed from the shipped assets, kept, rebuilt when the
// application ships a newer one, and replaced by a dropped firmware package.
#include "comm/FirmwareConfig.h"

#include "fw/Assets.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"
#include "utils/SafeGet.h"
#include "utils/SerialUtils.h"
#include "zip/ZipReader.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <system_error>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {
namespace {

// Entries are written straight into the library folder: a name that could reach another folder
// ("sub/x", "..\x", "/etc/x", "C:x") or cut a path short (NUL) is not one of its files.
bool isPlainEntryName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    return !(name.size() >= 2 && name[1] == ':');
}

std::string shown(const std::string& name)
{
    return utils::printableExcerpt(name, 120);
}

// A new folder beside `near` (or in the system's temporary folder) that nobody else uses.
fs::path makeFreshFolder(const fs::path& parent, const std::string& stem)
{
    std::error_code ec;
    fs::create_directories(parent, ec);
    std::string pattern = (parent / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void removeQuietly(const fs::path& path)
{
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        KS_LOG_W("Cannot remove " << path.string() << ": " << ec.message());
}

} // namespace

std::optional<fw::JsonTree> FirmwareConfig::loadShippedConfig()
{
    std::string text;
    try {
        text = fw::loadAsset(configAsset)->text();
    } catch (const std::exception& e) {
        KS_LOG_W("The shipped firmware library description is missing: " << e.what());
        return std::nullopt;
    }
    try {
        fw::JsonTree doc = fw::JsonTree::parse(text);
        if (doc.isObject())
            return doc;
    } catch (const std::exception& e) {
        KS_LOG_W("The shipped firmware library description is not valid JSON, what: " << e.what());
        return std::nullopt;
    }
    KS_LOG_W("The shipped firmware library description is not a JSON object");
    return std::nullopt;
}

void FirmwareConfig::prepareLibrary()
{
    const std::optional<fw::JsonTree> shipped = loadShippedConfig();
    // Without the shipped library there is nothing to install or rebuild from: whatever is
    // installed serves better than an empty folder.
    auto installFresh = [&] {
        if (!shipped) {
            KS_LOG_W("The firmware library stays as it is");
            return;
        }
        installDefaultLibrary();
    };
    std::error_code ec;
    if (!fs::exists(libraryDir, ec)) {
        KS_LOG_I("Firmware lib not exists");
        installFresh();
        return;
    }
    if (!fs::is_directory(libraryDir, ec) || !fs::exists(configFile, ec)) {
        KS_LOG_I("File firmware.cfg not exists");
        installFresh();
        return;
    }
    const std::optional<fw::JsonTree> installed = parseConfigFile(configFile);
    if (!installed) {
        KS_LOG_W("Installed firmware.cfg is not valid, the firmware library is installed again");
        installFresh();
        return;
    }
    if (shipped && stampOf(*shipped) > stampOf(*installed)) {
        installFresh();
        KS_LOG_I("Instaled firmware library is old");
        return;
    }
    KS_LOG_I("Instaled firmware library is newer or up to date");
}

void FirmwareConfig::installDefaultLibrary()
{
    // Built beside the library and swapped in whole, as an import is: a package that stops at a
    // damaged entry leaves the library as it was, and the next start tries again.
    const fs::path fresh = makeFreshFolder(libraryDir.parent_path(), "firmware-shipped");
    if (fresh.empty()) {
        KS_LOG_E("Cannot create a folder beside the firmware library " << libraryDir.string());
        return;
    }
    try {
        const std::string text = fw::loadAsset(configAsset)->text();
        if (!fw::writeFileSafely(fresh / "firmware.cfg", text))
            KS_LOG_E("Cannot write the shipped firmware.cfg");
    } catch (const std::exception& e) {
        KS_LOG_W("The shipped firmware library description is missing: " << e.what());
    }
    std::string problem;
    try {
        const fw::DataSourceRef package = fw::loadAsset(packageAsset);
        // The reader opens archives by path; the run's temporary folder is not made this early.
        std::error_code ec;
        const fs::path scratch = makeFreshFolder(fs::temp_directory_path(ec), "ks-firmware");
        if (scratch.empty()) {
            problem = "no temporary folder for it";
        } else {
            const fs::path archive = scratch / packageAsset;
            if (fw::writeFileSafely(archive, std::string_view(reinterpret_cast<const char*>(package->bytes.data()),
                                                              package->bytes.size())))
                problem = unpackFlat(archive, fresh);
            else
                problem = "it could not be copied to " + archive.string();
            removeQuietly(scratch);
        }
    } catch (const std::exception& e) {
        KS_LOG_W("The shipped firmware package is missing: " << e.what());
        problem = "it is missing";
    }
    if (problem.empty() && !parseConfigFile(fresh / "firmware.cfg"))
        problem = "it holds no valid firmware.cfg";
    if (!problem.empty()) {
        KS_LOG_E("The shipped firmware package is not installed, " << problem);
        removeQuietly(fresh);
        return;
    }
    if (!swapInLibrary(fresh))
        KS_LOG_E("The shipped firmware package is not installed");
}

bool FirmwareConfig::swapInLibrary(const fs::path& fresh)
{
    std::error_code ec;
    // One step where the file system can: an update thread never finds the library half there.
    if (fs::exists(libraryDir, ec) &&
        ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, libraryDir.c_str(), RENAME_EXCHANGE) == 0) {
        removeQuietly(fresh);
        return true;
    }
    const fs::path previous =
        fs::exists(libraryDir, ec) ? makeFreshFolder(libraryDir.parent_path(), "firmware-old") : fs::path();
    if (!previous.empty()) {
        // mkdtemp made the folder; the rename needs the name free.
        fs::remove(previous, ec);
        fs::rename(libraryDir, previous, ec);
        if (ec) {
            KS_LOG_E("Cannot move the firmware library aside: " << ec.message());
            removeQuietly(fresh);
            return false;
        }
    }
    fs::rename(fresh, libraryDir, ec);
    if (ec) {
        KS_LOG_E("Cannot install the firmware library: " << ec.message());
        std::error_code back;
        if (!previous.empty())
            fs::rename(previous, libraryDir, back);
        removeQuietly(fresh);
        return false;
    }
    removeQuietly(previous);
    return true;
}

std::string FirmwareConfig::unpackFlat(const fs::path& archive, const fs::path& folder)
{
    ZipReader zip;
    if (!zip.open(archive.string()))
        return "it is not a readable archive";
    if (!zip.listComplete())
        return "its list of files is damaged";
    std::vector<std::string> names;
    for (const std::string& name : zip.files()) {
        if (isPlainEntryName(name))
            names.push_back(name);
        else
            KS_LOG_W("Firmware package entry skipped, not a plain file name: " << shown(name));
    }
    // Every size is known before anything is written: a small package may unpack to gigabytes.
    uint64_t total = 0;
    for (const std::string& name : names) {
        if (!zip.openEntry(name.c_str()))
            return "the file \"" + shown(name) + "\" in it is damaged";
        total += zip.entrySize();
        zip.closeEntry();
    }
    if (total > maxPackageBytes)
        return "it unpacks to more than " + std::to_string(maxPackageBytes / (1024 * 1024)) + " MB";
    // Each entry is read whole and its checksum checked before it is written.
    for (const std::string& name : names) {
        if (!zip.openEntry(name.c_str()))
            return "the file \"" + shown(name) + "\" in it is damaged";
        std::ostringstream data;
        zip.readEntry(data);
        const bool failed = zip.readFailed();
        const std::string error = zip.readError();
        zip.closeEntry();
        if (failed) {
            KS_LOG_W("Firmware package entry " << shown(name) << " is damaged: " << error);
            return "the file \"" + shown(name) + "\" in it is damaged";
        }
        if (!fw::writeFileSafely(folder / name, data.str()))
            return "the file \"" + shown(name) + "\" could not be written";
    }
    return {};
}

std::optional<std::string> FirmwareConfig::importFirmware(const fs::path& package)
{
    std::error_code ec;
    if (package.empty() || !fs::exists(package, ec))
        return std::nullopt;
    const std::string name = package.filename().string();
    const std::string notInstalled =
        "The firmware package " + name + " could not be installed.\n\nThe firmware library was not changed.";

    // Unpacked beside the library, so that the finished folder takes its place in one rename.
    const fs::path fresh = makeFreshFolder(libraryDir.parent_path(), "firmware-import");
    if (fresh.empty()) {
        KS_LOG_E("No folder to unpack the firmware package " << shown(name) << " into");
        return notInstalled;
    }
    // Unpacked whole or not at all: the library is touched only once every file is whole.
    std::string problem;
    try {
        problem = unpackFlat(package, fresh);
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to decompress firmware " << ", exception type: " << utils::demangle(typeid(e).name())
                                                  << ", what: " << e.what());
        problem = "it could not be unpacked";
    }
    if (problem.empty() && !parseConfigFile(fresh / "firmware.cfg"))
        problem = "it holds no valid firmware.cfg";
    if (!problem.empty()) {
        removeQuietly(fresh);
        KS_LOG_W("Firmware package " << shown(name) << " not installed, " << problem);
        return "The firmware package " + name + " cannot be used: " + problem +
               ".\n\nThe firmware library was not changed.";
    }

    if (!swapInLibrary(fresh))
        return notInstalled;

    loadFirmwareData(readConfigFile(configFile));
    KS_LOG_I("Firmware package " << name << " loaded");
    return "Firmware package has been updated.\n\nTimestamp: " + std::to_string(timestamp);
}

} // namespace ks
