// Imports arbitrary bytes as a firmware package (".qfw") into an installed firmware library. The
// library afterwards holds only files with plain names, directly in its folder; a package that
// installs has a description that parses and every file is its entry whole; one that does not
// install leaves the library exactly as it was; nothing is left beside the library.
#include "FuzzSupport.h"

#include "comm/FirmwareConfig.h"
#include "core/ViewState.h"
#include "fw/Assets.h"
#include "zip/ZipReader.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

using namespace ks;
using ks::fuzz::check;
namespace fs = std::filesystem;

namespace {

const std::string installedConfig = R"({"timestamp": 3, "remoteFile": "ctrl-app-v"})";

std::map<std::string, std::string> folderContent(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        check(it->is_regular_file(), "the library holds files only");
        files[it->path().filename().string()] = fuzz::readFile(it->path());
    }
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No shipped library: the one installed here stays as it is at construction.
    fw::setAssetsRoot(fuzz::scratchDir() / "no-assets");
    appDataDir = fuzz::scratchDir() / "data";
    fs::remove_all(appDataDir);
    fs::create_directories(appDataDir / "firmware");
    fuzz::writeScratch("data/firmware/firmware.cfg", reinterpret_cast<const uint8_t*>(installedConfig.data()),
                       installedConfig.size());
    fuzz::writeScratch("data/firmware/ctrl-app-v1.hex", reinterpret_cast<const uint8_t*>(":00\n"), 4);
    const fs::path package = fuzz::writeScratch("package.qfw", data, size);

    FirmwareConfig config;
    const auto before = folderContent(config.libraryDir);
    const auto message = config.importFirmware(package);
    check(message.has_value(), "an existing package always gets an answer");
    const auto after = folderContent(config.libraryDir);
    const bool installed = message->rfind("Firmware package has been updated.", 0) == 0;
    if (installed) {
        check(FirmwareConfig::parseConfigFile(config.configFile).has_value(), "an installed package has a description");
        check(*message == "Firmware package has been updated.\n\nTimestamp: " + std::to_string(config.timestamp),
              "the message tells the loaded stamp");
        // Only whole entries go in: each file is its entry as the archive holds it, checksum and all.
        ZipReader zip;
        check(zip.open(package.string()), "an installed package opens");
        uint64_t total = 0;
        for (const auto& [name, content] : after) {
            std::ostringstream entry;
            check(zip.openEntry(name.c_str()), "each file comes from an entry of its name");
            zip.readEntry(entry);
            check(!zip.readFailed() && entry.str() == content, "each file is its entry whole");
            total += content.size();
        }
        check(total <= FirmwareConfig::maxPackageBytes, "an installed package stays within the size limit");
    } else {
        check(after == before, "a package that does not install leaves the library");
        check(config.timestamp == 3, "and its description loaded");
    }
    for (const auto& [name, content] : after)
        check(name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." && name != "..",
              "only plain names are written");
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(appDataDir)) {
        (void)entry;
        ++entries;
    }
    check(entries == 1, "nothing is left beside the library");
    return 0;
}
