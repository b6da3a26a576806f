// Feeds arbitrary bytes as "firmware.cfg" to the firmware library: the description is read at
// construction and must never crash it; the pixel-prop versions are ones a prop can report and
// show as "v<whole>.<hundredths>", and an unreadable description leaves the built-in values.
#include "FuzzSupport.h"

#include "comm/FirmwareConfig.h"
#include "comm/zpoi/ZpoiReplies.h"
#include "core/ViewState.h"
#include "fw/Assets.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

void checkShown(float version)
{
    check(std::isfinite(version) && version >= 0.0f && version < zpoiMaxFirmwareVersion,
          "a pixel-prop version is one a prop reports");
    const std::string text = FirmwareConfig::getVersionText(version);
    const size_t dot = text.find('.');
    check(text.size() >= 5 && text[0] == 'v' && dot != std::string::npos && text.size() - dot == 3,
          "a pixel-prop version shows as v<whole>.<two digits>");
}

void checkVersion(const DeviceInfoVersion& version)
{
    const DeviceInfoVersion again = DeviceInfoVersion::fromText(version.toText());
    check(again == version || version == DeviceInfoVersion(), "a chip version reads back from its text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // No shipped library: the description under test is what is loaded.
    fw::setAssetsRoot(fuzz::scratchDir() / "no-assets");
    appDataDir = fuzz::scratchDir();
    std::filesystem::create_directories(appDataDir / "firmware");
    fuzz::writeScratch("firmware/firmware.cfg", data, size);

    const FirmwareConfig config;
    for (float v : {config.zpoiFirmware.stable, config.zpoiFirmware.latest, config.zpoi5Firmware.stable,
                    config.zpoi5Firmware.latest})
        checkShown(v);
    checkVersion(config.rq1LightStmFirmware.stable);
    checkVersion(config.rq1LightStmFirmware.latest);
    config.rq2Firmware.toText();
    config.zpoiFirmware.toText();
    config.rq1LightStmFirmware.toText();

    const fw::JsonTree doc = FirmwareConfig::readConfigFile(config.configFile);
    if (!doc.hasChildren()) {
        static const FirmwareConfig builtIn = [] {
            appDataDir = fuzz::scratchDir() / "none";
            return FirmwareConfig();
        }();
        check(config.zpoiFirmware.stable == builtIn.zpoiFirmware.stable && config.rq2Firmware.latest ==
                  builtIn.rq2Firmware.latest && config.rq2Bootloader == builtIn.rq2Bootloader &&
                  config.zpoiFile == builtIn.zpoiFile && config.timestamp == 0,
              "an empty or unreadable description leaves the built-in values");
    }
    return 0;
}
