// The rules that pick a radio prop's firmware: does its CPU id fit the selected kind, does its
// bootloader need a boot updater ("zizovi") first, and which image of the library goes out.
#include "comm/FirmwareConfig.h"

#include "fw/Log.h"

#include <iomanip>
#include <sstream>

namespace fs = std::filesystem;

namespace ks {
namespace {

// The part and revision fields of the ARM CPUID of a Cortex-M0 and a Cortex-M4; the top byte
// carries the product code, or ARM's own 0x41 on props without one.
constexpr uint32_t cortexM0 = 0x0CC200;
constexpr uint32_t cortexM4 = 0x0FC241;
constexpr uint32_t noProductCode = 0x41;

// Puts the product code in the top byte: cpuId(0x01, cortexM4) is 0x010FC241. `core` must keep its
// own top byte clear, as both constants do, or the OR would blend two codes.
constexpr uint32_t cpuId(uint32_t product, uint32_t core)
{
    return (product << 24) | core;
}

} // namespace

// `kind` goes in as the selected kind and may come back changed: a general selection is narrowed
// to the variant the chip's id names. On false it is left as it was, so the caller still has the
// original selection.
bool FirmwareConfig::cpuIdMatchesWithSelection(uint32_t id, int& kind) const
{
    std::ostringstream hex;
    hex << std::hex << std::setw(8) << std::setfill('0') << id;
    KS_LOG_I("CPUID: " << hex.str());

    // Stores the narrower kind and returns true, so a case can switch and accept in one statement.
    auto take = [&kind](int newKind) {
        kind = newKind;
        return true;
    };
    switch (kind) {
    case fwkind::rq1:
        // The exact id and the one without a product code both keep the selection. The further ids
        // below belong to variants: rq1 with 0x010FC241 returns true and leaves `kind` at
        // rq1nRF52.
        if (id == cpuId(0x01, cortexM0) || id == cpuId(noProductCode, cortexM0))
            return true;
        if (id == cpuId(0x01, cortexM4))
            return take(fwkind::rq1nRF52);
        if (id == cpuId(0x04, cortexM0))
            return take(fwkind::rq1Cube);
        if (id == cpuId(0x07, cortexM4))
            return take(fwkind::rq1Light);
        return false;
    case fwkind::rq1nRF52:
        return id == cpuId(0x01, cortexM4);
    case fwkind::rq1Cube:
        // An M0 without a product code fits rq1, rq1Cube and rqZpoi alike; the id cannot tell them
        // apart, so the selection decides. Narrowing goes one way: rq1Cube selected with an rq1 id
        // is refused, not switched.
        return id == cpuId(0x04, cortexM0) || id == cpuId(noProductCode, cortexM0);
    case fwkind::rq1Light:
        return id == cpuId(0x07, cortexM4);
    case fwkind::rq2:
        return id == cpuId(0x03, cortexM4);
    case fwkind::zpoi:
        return true;
    case fwkind::rqZpoi:
        if (id == cpuId(0x02, cortexM0) || id == cpuId(noProductCode, cortexM0))
            return true;
        if (id == cpuId(0x08, cortexM4))
            return take(fwkind::rqZpoi5);
        return false;
    case fwkind::rqZpoi5:
        return id == cpuId(0x08, cortexM4);
    default:
        // The remotes and "no selection" have no radio chip to check.
        return true;
    }
}

// True just for the id 0x410CC200 together with one of the three M0 kinds, the same kinds for
// which oldZizoviFilePrefix has a file. Keep the two lists in step.
bool FirmwareConfig::needOldZizovi(uint32_t id, int kind) const
{
    return id == cpuId(noProductCode, cortexM0) &&
           (kind == fwkind::rq1 || kind == fwkind::rq1Cube || kind == fwkind::rqZpoi);
}

// Compares the prop's bootloader with the one the library lists for this kind. Pass the kind as
// cpuIdMatchesWithSelection left it, since each variant has its own bootloader number.
bool FirmwareConfig::needZizovi(uint32_t bootloader, int kind) const
{
    uint32_t library = 0;
    switch (kind) {
    case fwkind::rq1: library = rq1Bootloader; break;
    case fwkind::rq1nRF52: library = rq1nRF52Bootloader; break;
    case fwkind::rq1Cube: library = rq1CubeBootloader; break;
    case fwkind::rq1Light: library = rq1LightBootloader; break;
    case fwkind::rq2: library = rq2Bootloader; break;
    case fwkind::rqZpoi: library = rqZpoiBootloader; break;
    case fwkind::rqZpoi5: library = rqZpoi5Bootloader; break;
    default: return false;
    }
    // Strictly newer: with 0x2A24 in the library, a prop at 0x2A23 needs the updater, while one at
    // 0x2A24 or above does not.
    return library > bootloader;
}

// Gives the name part that findFirmwareFile searches for, not a complete file name; empty for a
// kind without a radio prop image.
std::string FirmwareConfig::appFilePrefix(int kind) const
{
    switch (kind) {
    case fwkind::rq1: return rq1AppFile;
    case fwkind::rq1nRF52: return rq1nRF52AppFile;
    case fwkind::rq1Cube: return rq1CubeAppFile;
    case fwkind::rq1Light: return rq1LightAppFile;
    case fwkind::rq2: return rq2AppFile;
    case fwkind::rqZpoi: return rqZpoiAppFile;
    case fwkind::rqZpoi5: return rqZpoi5AppFile;
    default: return {};
    }
}

std::string FirmwareConfig::zizoviFilePrefix(uint32_t bootloader, int kind) const
{
    // From the threshold on, the props' bootloader takes the "10k" updater.
    const bool tenK = bootloader >= bootUpdaterThreshold;
    // The M4 kinds have one updater whatever the bootloader; the M0 kinds choose between two by
    // `tenK`. A bootloader equal to the threshold already takes the "10k" file.
    switch (kind) {
    case fwkind::rq1nRF52: return rq1nRF52ZizoviFile;
    case fwkind::rq1Light: return rq1LightZizoviFile;
    case fwkind::rq2: return rq2ZizoviFile;
    case fwkind::rqZpoi5: return rqZpoi5ZizoviFile;
    case fwkind::rq1: return tenK ? rq1Zizovi10kFile : rq1ZizoviNewFile;
    case fwkind::rq1Cube: return tenK ? rq1CubeZizovi10kFile : rq1CubeZizoviNewFile;
    case fwkind::rqZpoi: return tenK ? rqZpoiZizovi10kFile : rqZpoiZizoviNewFile;
    default: return {};
    }
}

std::string FirmwareConfig::oldZizoviFilePrefix(int kind) const
{
    switch (kind) {
    case fwkind::rq1: return rq1ZizoviOldFile;
    case fwkind::rq1Cube: return rq1CubeZizoviOldFile;
    case fwkind::rqZpoi: return rqZpoiZizoviOldFile;
    default: return {};
    }
}

// Empty text means the kind has no image at all; "firmware not found" means it has one but the
// library folder lacks the file.
std::string FirmwareConfig::getAppFileName(int kind) const
{
    const std::string prefix = appFilePrefix(kind);
    return prefix.empty() ? std::string() : getFirmwareFileName(prefix);
}

bool FirmwareConfig::hasAppFile(int kind) const
{
    const std::string prefix = appFilePrefix(kind);
    return !prefix.empty() && hasFirmwareFile(prefix);
}

// Kinds that are not radio props give 0 for both the stable and the latest version.
VersionPair<int> FirmwareConfig::radioPropFirmware(int kind) const
{
    switch (kind) {
    case fwkind::rq1: return rq1Firmware;
    case fwkind::rq1nRF52: return rq1nRF52Firmware;
    case fwkind::rq1Cube: return rq1CubeFirmware;
    case fwkind::rq1Light: return rq1LightFirmware;
    case fwkind::rq2: return rq2Firmware;
    case fwkind::rqZpoi: return rqZpoiFirmware;
    case fwkind::rqZpoi5: return rqZpoi5Firmware;
    default: return {0, 0};
    }
}

std::string FirmwareConfig::getAppFileData(int kind) const
{
    const std::string prefix = appFilePrefix(kind);
    return prefix.empty() ? std::string() : getFirmwareFileData(prefix);
}

// An empty path results both for a kind without an updater and for a file the library lacks.
fs::path FirmwareConfig::getZizoviFilePath(uint32_t bootloader, int kind) const
{
    return findFirmwareFile(zizoviFilePrefix(bootloader, kind));
}

// No check for an empty prefix here, so a kind without an updater reads "firmware not found",
// where getAppFileName and getOldZizoviFileName give empty text.
std::string FirmwareConfig::getZizoviFileName(uint32_t bootloader, int kind) const
{
    return getFirmwareFileName(zizoviFilePrefix(bootloader, kind));
}

std::string FirmwareConfig::getZizoviFileData(uint32_t bootloader, int kind) const
{
    return getFirmwareFileData(zizoviFilePrefix(bootloader, kind));
}

std::string FirmwareConfig::getOldZizoviFileName(int kind) const
{
    const std::string prefix = oldZizoviFilePrefix(kind);
    return prefix.empty() ? std::string() : getFirmwareFileName(prefix);
}

std::string FirmwareConfig::getOldZizoviFileData(int kind) const
{
    const std::string prefix = oldZizoviFilePrefix(kind);
    return prefix.empty() ? std::string() : getFirmwareFileData(prefix);
}

} // namespace ks
