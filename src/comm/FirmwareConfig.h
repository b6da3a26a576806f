#pragma once
// The firmware library: the folder "firmware" in the data folder with its description
// "firmware.cfg". Per device family it holds the recommended (stable) and newest (latest)
// firmware version, the bootloader version the devices need and the file-name prefixes by which
// the images are found in the folder. It compares nothing itself: the devices and the update list
// compare what a device reports with these values; the rules that pick a radio prop's image by
// its CPU id and bootloader are its own.
//
// The folder is filled from the shipped "firmware.cfg" and "firmware.zip" assets, and replaced
// whole by a dropped firmware package. Packages come from outside: only entries with a plain file
// name are written, and a package with a damaged entry, one too large or one whose "firmware.cfg"
// does not parse leaves the library as it is.
//
// Threads: made by the device list on the main thread before any device exists; imports run on
// the main thread. Every file lookup lists the folder at the time of the call.
#include "comm/FirmwareKinds.h"
#include "fw/JsonTree.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ks {

// Major, minor and patch of the stage light's STM chip; -1.-1.-1 when missing or unreadable.
struct DeviceInfoVersion {
    std::array<int, 3> numbers{-1, -1, -1};

    DeviceInfoVersion() = default;
    DeviceInfoVersion(int major, int minor, int patch) : numbers{major, minor, patch} {}
    // "1.2.3" (a final dot is allowed); anything else gives -1.-1.-1.
    static DeviceInfoVersion fromText(const std::string& text);
    std::string toText() const;
    bool operator==(const DeviceInfoVersion&) const = default;
};

// Stable and latest version of one family; T is int (a date yyyymmdd), float (pixel props) or
// DeviceInfoVersion.
template <typename T>
struct VersionPair {
    T stable{};
    T latest{};

    VersionPair() = default;
    VersionPair(T stable, T latest) : stable(stable), latest(latest) {}
    // `key` sets stable (the current one as default), `key` + "-New" sets latest (the new stable
    // as default). Keys match regardless of case.
    void load(const fw::JsonTree& doc, const std::string& key);
    // "Stable: 20210205 Latest: 20210205"
    std::string toText() const;
};

class FirmwareConfig {
public:
    // Built-in values; then the library folder is installed from the shipped assets when missing,
    // without a description or older than the shipped one, and its description is read.
    FirmwareConfig();

    // Fills the library folder from the shipped "firmware.cfg" and "firmware.zip": unpacked
    // beside it and swapped in whole; on any fault the library stays as it was (logged).
    void installDefaultLibrary();
    // Replaces the library with the package's entries and reads its description again. Nothing
    // happens (no message) when the file does not exist; otherwise the message for the user: the
    // new stamp, or why the library stayed as it was.
    std::optional<std::string> importFirmware(const std::filesystem::path& package);

    // Reads every key of the description into the fields, the current values as defaults, and
    // logs the result as one block. A missing "timestamp" gives 0.
    void loadFirmwareData(const fw::JsonTree& doc);
    // The whole file parsed; a missing or invalid file gives an empty object (and a log line).
    static fw::JsonTree readConfigFile(const std::filesystem::path& path);
    // The same; nothing when the file is missing, unreadable or not a JSON object.
    static std::optional<fw::JsonTree> parseConfigFile(const std::filesystem::path& path);

    // The image whose file name contains `prefix` (case-sensitive); among several the last in
    // name order. Empty when the prefix is empty or nothing matches.
    std::filesystem::path findFirmwareFile(const std::string& prefix) const;
    // File name of the match, or "firmware not found".
    std::string getFirmwareFileName(const std::string& prefix) const;
    // Whole content of the match, or empty text.
    std::string getFirmwareFileData(const std::string& prefix) const;
    // Some image's file name contains `prefix`.
    bool hasFirmwareFile(const std::string& prefix) const { return !findFirmwareFile(prefix).empty(); }

    std::string getRemoteFileName() const { return getFirmwareFileName(remoteFile); }
    std::string getRemoteFileData() const { return getFirmwareFileData(remoteFile); }
    std::string getNewRemoteFileName() const { return getFirmwareFileName(newRemoteFile); }
    std::string getNewRemoteFileData() const { return getFirmwareFileData(newRemoteFile); }
    std::string getRemoteProNordicFileName() const { return getFirmwareFileName(remoteProNordicFile); }
    std::string getRemoteProNordicFileData() const { return getFirmwareFileData(remoteProNordicFile); }
    std::string getRemoteProCypressFileName() const { return getFirmwareFileName(remoteProCypressFile); }
    std::filesystem::path getRemoteProCypressFilePath() const { return findFirmwareFile(remoteProCypressFile); }
    std::string getZpoiFileName() const { return getFirmwareFileName(zpoiFile); }
    std::string getZpoiFileData() const { return getFirmwareFileData(zpoiFile); }
    std::string getZpoi5FileName() const { return getFirmwareFileName(zpoi5File); }
    std::string getZpoi5FileData() const { return getFirmwareFileData(zpoi5File); }
    std::string getZpoi3FileData() const { return getFirmwareFileData(zpoi3File); }
    std::string getRq1LightStmFileName() const { return getFirmwareFileName(rq1LightStmFile); }
    std::string getRq1LightStmFileData() const { return getFirmwareFileData(rq1LightStmFile); }

    // Display form of a pixel-prop version: 0.37 is "v0.37", 1.5 is "v1.50".
    static std::string getVersionText(float version);

    // Choice rules of a radio prop's update. The CPU id fits the selected kind; a prop selected as
    // an RQ radio prop turns out an nRF52, Cube or Light variant, a pixel prop's radio chip the
    // generation-5 one (`kind` changes only then). Logs "CPUID: " and the id.
    bool cpuIdMatchesWithSelection(uint32_t cpuId, int& kind) const;
    // A prop without product code in its CPU id takes the old boot updater first.
    bool needOldZizovi(uint32_t cpuId, int kind) const;
    // The library's bootloader of the kind's family is newer than the prop's.
    bool needZizovi(uint32_t bootloader, int kind) const;
    std::string getAppFileName(int kind) const;
    bool hasAppFile(int kind) const;
    // The stable and latest application of the kind's family; 0 / 0 for other kinds.
    VersionPair<int> radioPropFirmware(int kind) const;
    std::string getAppFileData(int kind) const;
    // The boot updater for the prop's bootloader; empty path for kinds without one.
    std::filesystem::path getZizoviFilePath(uint32_t bootloader, int kind) const;
    std::string getZizoviFileName(uint32_t bootloader, int kind) const;
    std::string getZizoviFileData(uint32_t bootloader, int kind) const;
    std::string getOldZizoviFileName(int kind) const;
    std::string getOldZizoviFileData(int kind) const;

    // Shipped asset names.
    static constexpr const char* configAsset = "firmware.cfg";
    static constexpr const char* packageAsset = "firmware.zip";
    // A package that unpacks to more than this is refused before anything is written: a whole
    // library of images is a few megabytes.
    static constexpr uint64_t maxPackageBytes = 64ull * 1024 * 1024;

    // From this bootloader version on, radio props take the "10k" boot updater.
    uint32_t bootUpdaterThreshold = 0x2C92;
    int timestamp = 0;

    VersionPair<int> rq2Firmware{20210205, 20210205};
    uint32_t rq2Bootloader = 0x2A24;
    std::string rq2AppFile = "rq2_slave-app-v";
    std::string rq2ZizoviFile = "rq2_slave-zizovi-v";

    VersionPair<int> rq1nRF52Firmware{20221108, 20221108};
    uint32_t rq1nRF52Bootloader = 0x2CA1;
    std::string rq1nRF52AppFile = "rq1nRF52-app-v";
    std::string rq1nRF52ZizoviFile = "rq1nRF52-zizovi-v";

    VersionPair<int> rq1LightFirmware{20221108, 20221108};
    uint32_t rq1LightBootloader = 0x2CA1;
    std::string rq1LightAppFile = "rq1light-app-v";
    std::string rq1LightZizoviFile = "rq1light-zizovi-v";

    VersionPair<DeviceInfoVersion> rq1LightStmFirmware{{0, 5, 1}, {0, 5, 1}};
    std::string rq1LightStmFile = "rq1light-stm-";

    VersionPair<int> rq1Firmware{20210205, 20210205};
    uint32_t rq1Bootloader = 0x2A24;
    std::string rq1AppFile = "rq1_slave-app-v";
    std::string rq1Zizovi10kFile = "rq1_slave-zizovi-10kboot-v";
    std::string rq1ZizoviNewFile = "rq1_slave-zizovi-newboot-v";
    std::string rq1ZizoviOldFile = "rq1_slave-zizovi-oldboot-v";

    VersionPair<int> rq1CubeFirmware{20210205, 20210205};
    uint32_t rq1CubeBootloader = 0x2A24;
    std::string rq1CubeAppFile = "rq1-twin_slave-app-v";
    std::string rq1CubeZizovi10kFile = "rq1-twin_slave-zizovi-10kboot-v";
    std::string rq1CubeZizoviNewFile = "rq1-twin_slave-zizovi-newboot-v";
    std::string rq1CubeZizoviOldFile = "rq1-twin_slave-zizovi-oldboot-v";

    // Radio chip of the pixel prop.
    VersionPair<int> rqZpoiFirmware{20190329, 20190329};
    uint32_t rqZpoiBootloader = 0;
    std::string rqZpoiAppFile = "rq1-zpoi_slave-app_";
    std::string rqZpoiZizovi10kFile = "rq1-zpoi_slave-zizovi-10kboot";
    std::string rqZpoiZizoviNewFile = "rq1-zpoi_slave-zizovi-newboot";
    std::string rqZpoiZizoviOldFile = "rq1-zpoi_slave-zizovi-oldboot";

    // Radio chip of the generation-5 pixel prop.
    VersionPair<int> rqZpoi5Firmware{20231128, 20231128};
    uint32_t rqZpoi5Bootloader = 0x2F4C;
    std::string rqZpoi5AppFile = "zpoi5-app_";
    std::string rqZpoi5ZizoviFile = "zpoi5-zizovi_";

    // The classic RQ remote.
    VersionPair<int> remoteFirmware{20210205, 20210205};
    std::string remoteFile = "ctrl-app-v";

    VersionPair<int> newRemoteFirmware{20221024, 20221024};
    std::string newRemoteFile = "ctrl2-app-v";

    // Zuvevu Ziv main and second chip.
    VersionPair<int> remoteProNordicFirmware{20220111, 20220111};
    std::string remoteProNordicFile = "lorvane-app-v";
    VersionPair<int> remoteProCypressFirmware{20220125, 20220125};
    std::string remoteProCypressFile = "rqremotepro_";

    // Pixel props of generation 4 and 5.
    VersionPair<float> zpoiFirmware{0.37f, 0.37f};
    std::string zpoiFile = "zav-poi4-";
    VersionPair<float> zpoi5Firmware{0.08f, 0.08f};
    std::string zpoi5File = "zav-poi5-";

    // Generation 3 has one fixed image.
    std::string zpoi3File = "zav-poi-0.38.hex";

    std::filesystem::path libraryDir;
    std::filesystem::path configFile;

private:
    // Construction rules 1 to 3: the installed library is kept, installed or rebuilt.
    void prepareLibrary();
    // `fresh`, a complete library beside the library folder, takes its place in one step where
    // the file system can; false (and `fresh` removed, the library as it was) when it cannot.
    bool swapInLibrary(const std::filesystem::path& fresh);
    // "timestamp" of a description, 0 when missing.
    static int stampOf(const fw::JsonTree& doc);
    // The shipped description; empty when it is missing or does not parse (logged).
    static std::optional<fw::JsonTree> loadShippedConfig();
    // Writes the archive's entries with plain names into `folder`, each checked whole before it is
    // written. Empty when every entry was written; otherwise why the package cannot be used (the
    // first damaged entry, a size past maxPackageBytes, an archive that does not open), and the
    // entries after that one are not written.
    static std::string unpackFlat(const std::filesystem::path& archive, const std::filesystem::path& folder);
    // The prefix of the kind's application image; empty for kinds without one.
    std::string appFilePrefix(int kind) const;
    std::string zizoviFilePrefix(uint32_t bootloader, int kind) const;
    std::string oldZizoviFilePrefix(int kind) const;
};

using FirmwareConfigRef = std::shared_ptr<FirmwareConfig>;

} // namespace ks
