/*
 * Loads the description of the firmware library, a JSON file, into the members and finds image
 * files in the library folder by name. The constructor sets the paths, prepares the library,
 * parses the description and hands it to loadFirmwareData. Values are read with a fallback, the
 * member's current value except for the timestamp and the "-New" versions, so an unusable
 * description does not stop the start. The lookups search the folder afresh at each call, so an
 * image added later is found without a reload.
 */
#include "comm/FirmwareConfig.h"
#include "core/FirmwarePackage.h"

#include "comm/zpoi/ZpoiReplies.h"

#include "core/ViewState.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "utils/SafeGet.h"
#include "utils/SerialUtils.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;

namespace ks {
namespace {

// The description is hand-written: its keys are found whatever the case of their letters.
template <typename T>
T readKey(const fw::JsonTree& doc, const std::string& key, T defaultValue)
{
    // A missing key is normal and returns quietly; a value of the wrong type throws, is logged and
    // gives the default too. One bad entry therefore does not stop the keys after it from loading.
    try {
        if (!doc.hasChild(key, true))
            return defaultValue;
        return doc.getChild(key, true).getValue<T>();
    } catch (const std::exception& e) {
        // Building the message can throw as well, for instance while making the excerpt; that must
        // not cost the caller its default.
        try {
            KS_LOG_E("Failed to read atribute in " << utils::jsonExcerpt(doc) << ", exception type: "
                                                   << utils::demangle(typeid(e).name()) << ", what: " << e.what());
        } catch (...) {
        }
        return defaultValue;
    }
}

template <typename T>
T readVersion(const fw::JsonTree& doc, const std::string& key, T defaultValue)
{
    return readKey<T>(doc, key, defaultValue);
}

// A pixel-prop version no prop reports (they count from 0.01 to below 100) keeps the current one:
// it would show as nonsense and make every prop look out of date.
template <>
float readVersion(const fw::JsonTree& doc, const std::string& key, float defaultValue)
{
    // A missing key arrives here as `defaultValue` and passes through the same range check; either
    // way the result is `defaultValue`.
    const float version = readKey<float>(doc, key, defaultValue);
    if (std::isfinite(version) && version >= 0.0f && version < zpoiMaxFirmwareVersion)
        return version;
    KS_LOG_W("Ignoring firmware version " << key << " = " << version << ", keeping " << defaultValue);
    return defaultValue;
}

// This version is stored as text such as "1.2.3", so it is read as a string and parsed, not
// converted by getValue<T>. The specialisations must stand before VersionPair::load first uses
// them.
template <>
DeviceInfoVersion readVersion(const fw::JsonTree& doc, const std::string& key, DeviceInfoVersion defaultValue)
{
    try {
        if (!doc.hasChild(key, true))
            return defaultValue;
        return DeviceInfoVersion::fromText(doc.getChild(key, true).getValue());
    } catch (...) {
        return defaultValue;
    }
}

template <typename T>
std::string versionText(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

template <>
std::string versionText(const DeviceInfoVersion& value)
{
    return value.toText();
}

// Lower case and without "0x": 0x2A24 gives "2a24", which readBootloader can read back in base 16.
std::string toHexText(uint32_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// A bootloader key holds hexadecimal text ("2A24", "0x2a24"); text that does not read keeps the
// current value.
uint32_t readBootloader(const fw::JsonTree& doc, const std::string& key, uint32_t current)
{
    // The default is the current value written as hexadecimal, so a missing key takes the same
    // path as a present one and parses back to the same number.
    std::string text = readKey<std::string>(doc, key, toHexText(current));
    uint64_t value = utils::safeStoul(text, current, nullptr, 16);
    // A value beyond 32 bits keeps the current one; a bare cast would cut 0x100002A24 down to a
    // plausible 0x2A24.
    return value > 0xFFFFFFFFull ? current : static_cast<uint32_t>(value);
}

// Reads one key after another into the members and gathers a line for each, showing the value in
// force afterwards, not the raw text of the file. It keeps a reference to the document, which must
// outlive it.
class LoadLog {
public:
    explicit LoadLog(const fw::JsonTree& doc) : doc(doc) {}

    template <typename T>
    void version(const std::string& key, VersionPair<T>& pair)
    {
        pair.load(doc, key);
        text << key << ": " << pair.toText() << "\n";
    }
    void bootloader(const std::string& key, uint32_t& value)
    {
        value = readBootloader(doc, key, value);
        text << key << ": " << toHexText(value) << "\n";
    }
    void file(const std::string& key, std::string& value)
    {
        value = readKey<std::string>(doc, key, value);
        text << key << ": " << value << "\n";
    }

    const fw::JsonTree& doc;
    std::ostringstream text;
};

} // namespace

DeviceInfoVersion DeviceInfoVersion::fromText(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Text that ends in a dot leaves an empty last piece; only that one is dropped, so "1..3"
    // keeps its empty middle piece and fails below.
    if (!pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    if (pieces.size() != 3)
        return {};
    DeviceInfoVersion v;
    for (size_t i = 0; i < 3; ++i) {
        size_t used = 0;
        int n = utils::safeStoi(pieces[i], 0, &used, 10);
        // `used` tells a real 0 from a piece with no number in it, since both come back as 0.
        if (used == 0)
            return {};
        v.numbers[i] = n;
    }
    return v;
}

std::string DeviceInfoVersion::toText() const
{
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

// The order matters: `latest` falls back on the `stable` just read, not on its own earlier value.
// With "rq1firmware" at 12 and no "rq1firmware-New", both become 12.
template <typename T>
void VersionPair<T>::load(const fw::JsonTree& doc, const std::string& key)
{
    stable = readVersion<T>(doc, key, stable);
    latest = readVersion<T>(doc, key + "-New", stable);
}

template <typename T>
std::string VersionPair<T>::toText() const
{
    return "Stable: " + versionText(stable) + " Latest: " + versionText(latest);
}

// The member templates are defined in this source file, so other files can link only to the types
// instantiated here; a new version type needs its own line.
template struct VersionPair<int>;
template struct VersionPair<float>;
template struct VersionPair<DeviceInfoVersion>;

// The paths come first because the later steps use them, and the library is prepared before its
// description is read. The members' built-in values must already be set, as loading uses them as
// defaults.
FirmwareConfig::FirmwareConfig()
{
    libraryDir = appDataDir / "firmware";
    configFile = libraryDir / "firmware.cfg";
    // Without a data folder there is nowhere to install to; the built-in values stay.
    if (!appDataDir.empty())
        prepareLibrary();
    loadFirmwareData(readConfigFile(configFile));
}

// Returns nothing when the file is missing, unreadable, not JSON or not an object; each case logs
// its own warning and none throws for a parse error derived from std::exception.
std::optional<fw::JsonTree> FirmwareConfig::parseConfigFile(const fs::path& path)
{
    std::string text;
    std::string error;
    // Only a regular file is read: a FIFO there would hold the start forever.
    const fw::ReadOutcome outcome = fw::readRegularFile(path, text, error);
    if (outcome == fw::ReadOutcome::Missing) {
        KS_LOG_W("Firmware library description not found, built-in values stay: " << path.string());
        return std::nullopt;
    }
    if (outcome != fw::ReadOutcome::Read) {
        KS_LOG_W("Firmware library description cannot be read, built-in values stay: " << path.string() << ": "
                                                                                       << error);
        return std::nullopt;
    }
    try {
        fw::JsonTree doc = fw::JsonTree::parse(text);
        // Valid JSON may also be an array or a bare number, which has no keys to look up.
        if (doc.isObject())
            return doc;
        KS_LOG_W("Firmware library description is not a JSON object, built-in values stay: " << path.string());
    } catch (const std::exception& e) {
        KS_LOG_W("Firmware library description is not valid JSON, built-in values stay: " << path.string()
                                                                                          << ", what: " << e.what());
    }
    return std::nullopt;
}

// Reads the timestamp without loading anything else; 0 when it is absent or not a number.
int FirmwareConfig::stampOf(const fw::JsonTree& doc)
{
    return readKey<int>(doc, "timestamp", 0);
}

// An empty object stands in for an unusable file: every key is then missing, so loadFirmwareData
// needs no separate failure path.
fw::JsonTree FirmwareConfig::readConfigFile(const fs::path& path)
{
    std::optional<fw::JsonTree> doc = parseConfigFile(path);
    return doc ? std::move(*doc) : fw::JsonTree::makeObject();
}

// Overwrites the members from the document. The keys are the file's format and do not always match
// the member names, so renaming a member must not change its key.
void FirmwareConfig::loadFirmwareData(const fw::JsonTree& doc)
{
    LoadLog log(doc);
    log.text << "\n- - ----> Load firmware config <---- - -\n";
    // Falls back on 0, not on the current value: a description without a timestamp counts as
    // package 0.
    timestamp = readKey<int>(doc, "timestamp", 0);
    firmwarePackageText = "Firmware package: " + std::to_string(timestamp);
    log.text << "timestamp: " << timestamp << "\n";

    log.version("rq2firmware", rq2Firmware);
    log.bootloader("rq2bootloader", rq2Bootloader);
    log.file("rq2AppFile", rq2AppFile);
    log.file("rq2ZizoviFile", rq2ZizoviFile);

    log.version("rq1nRF52Firmware", rq1nRF52Firmware);
    log.bootloader("rq1nRF52Bootloader", rq1nRF52Bootloader);
    log.file("rq1nRF52AppFile", rq1nRF52AppFile);
    log.file("rq1nRF52ZizoviFile", rq1nRF52ZizoviFile);

    log.version("rq1LightFirmware", rq1LightFirmware);
    log.bootloader("rq1LightBootloader", rq1LightBootloader);
    log.file("rq1LightAppFile", rq1LightAppFile);
    log.file("rq1LightZizoviFile", rq1LightZizoviFile);

    log.version("rq1LightStmFirmware", rq1LightStmFirmware);
    log.file("rq1LightStmFile", rq1LightStmFile);

    log.version("rq1firmware", rq1Firmware);
    log.bootloader("rq1bootloader", rq1Bootloader);
    log.file("rq1AppFile", rq1AppFile);
    log.file("rq1Zizovi10kFile", rq1Zizovi10kFile);
    log.file("rq1ZizoviNewFile", rq1ZizoviNewFile);
    log.file("rq1ZizoviOldFile", rq1ZizoviOldFile);

    log.version("rq1CubeFirmware", rq1CubeFirmware);
    log.bootloader("rq1CubeBootloader", rq1CubeBootloader);
    log.file("rq1CubeAppFile", rq1CubeAppFile);
    log.file("rq1CubeZizovi10kFile", rq1CubeZizovi10kFile);
    log.file("rq1CubeZizoviNewFile", rq1CubeZizoviNewFile);
    log.file("rq1CubeZizoviOldFile", rq1CubeZizoviOldFile);

    log.version("rqZpoiFirmware", rqZpoiFirmware);
    // The key has no "rq" here, nor in "zpoi5Bootloader" below, although both fill the rqZpoi
    // members.
    log.bootloader("zpoiBootloader", rqZpoiBootloader);
    log.file("rqZpoiAppFile", rqZpoiAppFile);
    log.file("rqZpoiZizovi10kFile", rqZpoiZizovi10kFile);
    log.file("rqZpoiZizoviNewFile", rqZpoiZizoviNewFile);
    log.file("rqZpoiZizoviOldFile", rqZpoiZizoviOldFile);

    log.version("rqZpoi5Firmware", rqZpoi5Firmware);
    log.bootloader("zpoi5Bootloader", rqZpoi5Bootloader);
    log.file("rqZpoi5AppFile", rqZpoi5AppFile);
    log.file("rqZpoi5ZizoviFile", rqZpoi5ZizoviFile);

    log.version("remoteFirmware", remoteFirmware);
    log.file("remoteFile", remoteFile);
    log.version("newRemoteFirmware", newRemoteFirmware);
    log.file("newRemoteFile", newRemoteFile);
    log.version("remoteProNordicFirmware", remoteProNordicFirmware);
    log.file("remoteProNordicFile", remoteProNordicFile);
    log.version("remoteProCypressFirmware", remoteProCypressFirmware);
    log.file("remoteProCypressFile", remoteProCypressFile);
    log.version("zpoiFirmware", zpoiFirmware);
    log.file("zpoiFile", zpoiFile);
    log.version("zpoi5Firmware", zpoi5Firmware);
    log.file("zpoi5File", zpoi5File);

    // Written as one log entry once all keys are read, so the listing stays together.
    KS_LOG_I(log.text.str());
}

// The text may stand anywhere in the file name, not just at its start, so it must be distinctive
// enough not to occur in another product's image names. Subfolders are not searched.
fs::path FirmwareConfig::findFirmwareFile(const std::string& prefix) const
{
    std::error_code ec;
    // Empty text would be found in every name and return an unrelated image, so it is refused
    // first.
    if (prefix.empty() || !fs::is_directory(libraryDir, ec))
        return {};
    // Directory order is arbitrary: the last in name order wins, so a newer image named with a
    // higher version is the one found.
    fs::path found;
    // The error_code forms keep a folder that fails midway from throwing; the loop ends and the
    // best match so far is returned.
    for (fs::directory_iterator it(libraryDir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error variable: a failed check skips this entry, whereas an error in `ec`
        // would end the whole loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (name.find(prefix) == std::string::npos)
            continue;
        if (found.empty() || found.filename().string() < name)
            found = it->path();
    }
    return found;
}

// The result is meant for display: when nothing matches it is a message, not an empty string, so
// it must not be used to build a path.
std::string FirmwareConfig::getFirmwareFileName(const std::string& prefix) const
{
    fs::path path = findFirmwareFile(prefix);
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return "firmware not found";
    return path.filename().string();
}

// Empty text covers both no match and a failed read; only the failed read is logged.
std::string FirmwareConfig::getFirmwareFileData(const std::string& prefix) const
{
    fs::path path = findFirmwareFile(prefix);
    if (path.empty())
        return {};
    std::string text;
    std::string error;
    if (fw::readRegularFile(path, text, error) != fw::ReadOutcome::Read) {
        KS_LOG_E("Cannot read the firmware file " << path.string() << ": " << error);
        return {};
    }
    return text;
}

std::string FirmwareConfig::getVersionText(float version)
{
    // Single precision throughout, so 0.37 shows as v0.37 and not v0.36.
    float whole = std::floor(version);
    float hundredths = (version - whole) * 100.0f;
    std::ostringstream out;
    // The width holds only for the next number written, so it is set right before the hundredths:
    // 0.05 shows as v0.05, not v0.5. The cast prints the whole part as a plain integer.
    out << "v" << static_cast<long long>(whole) << "." << std::setw(2) << std::setfill('0')
        << static_cast<int>(hundredths);
    return out.str();
}

} // namespace ks
